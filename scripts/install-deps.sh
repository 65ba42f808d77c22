#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only those missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-multimedia-dev
  libqt6svg6 qt6-translations-l10n adwaita-icon-theme
  libcfitsio-dev libtiff-dev libjpeg-dev zlib1g-dev
  libfftw3-dev liberfa-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev nlohmann-json3-dev kstars-data casacore-data-jpl-de405
  libfluidsynth-dev fluid-soundfont-gm libwmf-bin fonts-urw-base35
  python3 python3-numpy python3-astropy python3-erfa python3-sgp4
  locales
  xvfb xauth fonts-ipafont-gothic
)
# With --measuring: what the measuring tools read besides (the real-arc tool
# reads the Minor Planet Center's lines that python3-astroquery ships as test
# data; the tests need only the fixture taken from them).
if [ "${1:-}" = "--measuring" ]; then
  packages+=(python3-astroquery)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The tests check that numbers are written with a decimal point even when the
# process runs in a locale that writes decimal commas.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
# The main program runs in a Japanese locale (scripts/run.sh): its file
# dialogs show file types and dates as a Japanese desktop does.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  $SUDO localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi
