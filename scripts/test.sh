#!/usr/bin/env bash
# Installs what is missing, builds everything (the tests included), and runs
# every test (headless); then builds the libraries that read outside input
# and the main window with the sanitizers and runs their tests under them
# (scripts/sanitize.sh --ci).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
ctest --test-dir build --output-on-failure --parallel "$(nproc)" --timeout 600
bash scripts/sanitize.sh --ci
