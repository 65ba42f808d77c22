#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in ./build-fuzz and runs each for
# a given time (seconds, default 60) on its own corpus in ./fuzz-corpus/<target>
# (kept between runs). A finding stops that target and leaves its input as
# ./fuzz-corpus/crash-<target>-*; the script ends with status 1 when any
# target found something.
#
#   bash scripts/fuzz.sh            every target, 60 s each
#   bash scripts/fuzz.sh 300 fuzz_usno fuzz_ini
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fuzz_ini fuzz_fits fuzz_fits_header fuzz_sbig fuzz_tiff fuzz_jpeg fuzz_mutoh fuzz_bitran
           fuzz_gscact fuzz_usno fuzz_star_list fuzz_project fuzz_result fuzz_journal fuzz_camera_list fuzz_chart
           fuzz_update_http fuzz_update_control fuzz_update_install fuzz_metafile
           fuzz_observations fuzz_obscodes fuzz_element_file fuzz_chart_project fuzz_tle)
fi

bash scripts/install-deps.sh
for tool in clang clang++; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    SUDO=""; if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
    $SUDO apt-get install -y --no-install-recommends clang libclang-rt-dev
    break
  fi
done

generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
if [ ! -f build-fuzz/CMakeCache.txt ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVARKOLIN_FUZZ=ON
fi
cmake --build build-fuzz --parallel "$(nproc)" --target "${targets[@]}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=detect_leaks=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
found=0
for target in "${targets[@]}"; do
  corpus="fuzz-corpus/$target"
  mkdir -p "$corpus"
  # The metafile player starts from the test fixtures' metafiles.
  if [ "$target" = fuzz_metafile ]; then cp -n tests/fixtures/comutil/*.wmf "$corpus"/ 2>/dev/null || true; fi
  echo "== $target, ${seconds} s"
  # A target with a dictionary of its words (tests/fuzz/<name>.dict) gets it.
  dict=()
  if [ -f "tests/fuzz/${target#fuzz_}.dict" ]; then dict=(-dict="tests/fuzz/${target#fuzz_}.dict"); fi
  if ! "build-fuzz/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 "${dict[@]}" \
      -artifact_prefix="fuzz-corpus/crash-$target-" "$corpus" 2>"fuzz-corpus/$target.log"; then
    echo "   found a fault: see fuzz-corpus/$target.log and fuzz-corpus/crash-$target-*"
    found=1
  fi
  tail -n 1 "fuzz-corpus/$target.log"
done
exit "$found"
