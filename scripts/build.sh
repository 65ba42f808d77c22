#!/usr/bin/env bash
# Configures and builds the suite in ./build (Release with debug information).
# "--target NAME" (repeatable) builds only those targets and what they link;
# without it everything is built, the tests included. Other arguments go to
# the configure step.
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
cmake --build build --parallel "$(nproc)" "${targets[@]}"
