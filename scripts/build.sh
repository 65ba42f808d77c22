#!/usr/bin/env bash
# Configures and builds the suite in ./build (Release with debug information).
# "--target NAME" (repeatable) builds only those targets and what they link;
# without it everything is built, the tests included. Other arguments go to
# the configure step. The build runs CMAKE_BUILD_PARALLEL_LEVEL jobs when that
# is set, else one per processor.
set -euo pipefail
cd "$(dirname "$0")/.."
targets=()
configure=()
while [ $# -gt 0 ]; do
  case "$1" in
    --target)
      targets+=(--target "$2")
      shift 2
      ;;
    *)
      configure+=("$1")
      shift
      ;;
  esac
done
generator=()
if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${configure[@]}"
else
  cmake -S . -B build "${configure[@]}" >/dev/null
fi
# cmake --build takes the job count from CMAKE_BUILD_PARALLEL_LEVEL itself; a
# --parallel given here would override it.
jobs=()
if [ -z "${CMAKE_BUILD_PARALLEL_LEVEL:-}" ]; then jobs=(--parallel "$(nproc)"); fi
cmake --build build "${jobs[@]}" "${targets[@]}"
