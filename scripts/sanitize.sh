#!/usr/bin/env bash
# Builds the suite with AddressSanitizer and UndefinedBehaviorSanitizer in
# ./build-sanitize and runs its tests under them: a use after free, a read
# outside a buffer, a signed overflow or another undefined operation fails
# the test that caused it.
#
#   bash scripts/sanitize.sh          every test (for developers)
#   bash scripts/sanitize.sh --ci     the part CI runs (see CI_PROGRAMS)
#
# After --ci (or alone), --build-only stops after the build and --test-only
# runs the tests of a build made before (scripts/time-ci.sh times the two
# apart). Further arguments go to the cmake configure, e.g.
# -DCMAKE_CXX_COMPILER_LAUNCHER=ccache.
set -euo pipefail
cd "$(dirname "$0")/.."

ci=0
build=1
test=1
while [ $# -gt 0 ]; do
  case "$1" in
    --ci) ci=1 ;;
    --build-only) test=0 ;;
    --test-only) build=0 ;;
    *) break ;;
  esac
  shift
done

# What CI builds and runs under the sanitizers, to stay within its time: the
# libraries that read outside input (INI and settings files, image files,
# star catalogues, project and result files), the search steps with the
# whole search chain on generated fields (the per-thread image windows, the
# detector's defects, one thread against many), the main window, whose
# close path runs in its frame tests (the demo project opened and left
# through the file menu among them), the roads of the demo project through
# the wizard and the step dialogs, every window answered in its own loop,
# and the chart program left through its file menu.
CI_PROGRAMS=(test_win32 test_registry test_qpxfmt test_qpxios test_qpxiom test_vrkapp_frame test_vrkapp_road test_vrkmap_program)

# Left out of every run here: BuildTest configures a project of its own
# (no sanitizer in it).
EXCLUDE='^BuildTest\.'

# Without optimisation and with line tables only: the sanitizers' checks
# are the same, and the test programs build in a quarter of the time. The
# libraries the search chain spends its time in are optimised all the same
# (cmake/Sanitize.cmake): at -O0 one chain takes minutes.
# float-cast-overflow (a floating-point value outside the range of the
# integer it is converted to) is not part of gcc's "undefined" group: it is
# named on its own.
sanitizers="address,undefined,float-cast-overflow"
flags="-fsanitize=$sanitizers -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer -O0 -g1"
# Configured on every run (quick when nothing changed), so a build folder
# made before the flags changed takes the present ones.
generator=()
if [ ! -f build-sanitize/CMakeCache.txt ] && command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
if [ "$build" = 1 ]; then
  cmake -S . -B build-sanitize "${generator[@]}" -DCMAKE_BUILD_TYPE=Sanitize \
    "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
    "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=$sanitizers" \
    "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=$sanitizers" "$@"
fi

export QT_QPA_PLATFORM=offscreen
# Leaks are not looked for: the framework's libraries keep memory until the
# program ends. An allocation too large for memory fails as it does without
# the sanitizer (std::bad_alloc), which the image tests rely on.
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:allocator_may_return_null=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

if [ "$ci" = 1 ]; then
  if [ "$build" = 1 ]; then
    cmake --build build-sanitize --parallel "$(nproc)" --target "${CI_PROGRAMS[@]}"
  fi
  if [ "$test" = 1 ]; then
    labels=$(IFS='|'; echo "^(${CI_PROGRAMS[*]})\$")
    ctest --test-dir build-sanitize --output-on-failure --parallel "$(nproc)" --timeout 900 \
      -L "$labels" -E "$EXCLUDE"
  fi
else
  if [ "$build" = 1 ]; then
    cmake --build build-sanitize --parallel "$(nproc)"
  fi
  if [ "$test" = 1 ]; then
    ctest --test-dir build-sanitize --output-on-failure --parallel "$(nproc)" --timeout 1800 -E "$EXCLUDE"
  fi
fi
