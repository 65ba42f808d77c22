#!/usr/bin/env bash
# Writes the list of the costlier tests that a fresh build folder starts
# from (tests/CMakeLists.txt), so that ctest starts them first: the seconds
# of each test that took at least MIN (default 2) in the last run of every
# test in BUILD (BUILD/Testing/Temporary/CTestCostData.txt, which ctest
# keeps), costliest first. A folder of the sanitizers' build
# (scripts/sanitize.sh) writes tests/test-costs-sanitize.txt, any other
# tests/test-costs.txt.
#
#   bash scripts/test-costs.sh [BUILD [MIN]]
#
# Run it after a run of all the tests (ctest, or scripts/sanitize.sh --ci for
# the sanitizers' part) when tests were added or their times changed much.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
min=${2:-2}
data="$build/Testing/Temporary/CTestCostData.txt"
if [ ! -f "$data" ]; then
  echo "no times in $data: run the tests in $build first" >&2
  exit 1
fi
list=tests/test-costs.txt
if grep -q '^CMAKE_BUILD_TYPE:[A-Z]*=Sanitize$' "$build/CMakeCache.txt" 2>/dev/null; then
  list=tests/test-costs-sanitize.txt
fi
{
  echo "# Seconds per test, for the order of a fresh build folder's first run"
  echo "# (tests/CMakeLists.txt); made by scripts/test-costs.sh from a run."
  awk -v min="$min" '$0 == "---" { exit } NF == 3 && $3 + 0 >= min { printf "%s %.1f\n", $1, $3 }' "$data" |
    sort -k2,2gr -k1,1
} >"$list"
echo "$(grep -vc '^#' "$list") tests in $list"
