#!/usr/bin/env bash
# Writes tests/build/files-alone-keys.txt again from a build: the keys of
# the files that compile alone without a word, so that the test
# BuildTest.EachCombinedFileCompilesAlone compiles again only the files
# whose text, headers, command or compiler changed since.
#
#   bash scripts/files-alone-keys.sh [BUILD_FOLDER] [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 tests/build/test_files_alone.py --write "${1:-build}" ${2:+"$2"}
