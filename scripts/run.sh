#!/usr/bin/env bash
# Installs what is missing, builds, and starts the main search program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
if [ -x build/bin/vrkapp ]; then
  exec build/bin/vrkapp "$@"
fi
echo "The build is complete. The main program (vrkapp) is not part of the build yet:"
echo "so far the suite builds its libraries and their tests (run scripts/test.sh)."
