#!/usr/bin/env bash
# Installs what is missing, builds the main search program vrkapp and the
# star-chart program vrkmap it starts (and the libraries they link and the
# chart's plug-ins, not the tests), and starts vrkapp with the given
# arguments (image files, at most one search project file
# "<root>/Search/<ID>/<ID>.qpx"; "/Q" first leaves out the splash).
# Without a display the program runs on a virtual one (Xvfb, installed when
# missing).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh --target vrkapp --target vrkmap
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
# The program's texts are Japanese: a font for them, when none is there.
if command -v fc-list >/dev/null 2>&1 && [ -z "$(fc-list :lang=ja 2>/dev/null)" ]; then
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends fonts-ipafont-gothic
fi
# The program runs in a Japanese locale (install-deps.sh makes ja_JP.UTF-8
# where the machine has none), so what Qt's own dialogs take from the locale
# (the file dialogs' file types and dates) is Japanese like the rest.
# Numbers are read and written in the C locale whatever the locale is.
case "${LC_ALL:-${LANG:-}}" in
  ja_*) ;;
  *) export LANG=ja_JP.UTF-8; unset LC_ALL ;;
esac
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${QT_QPA_PLATFORM:-}" ]; then
  exec build/bin/vrkapp "$@"
fi
if ! command -v xvfb-run >/dev/null 2>&1; then
  "${sudo_cmd[@]}" apt-get install -y --no-install-recommends xvfb xauth
fi
exec xvfb-run -a -s "-screen 0 1280x900x24" build/bin/vrkapp "$@"
