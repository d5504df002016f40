#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Safe to run again:
# packages already present are skipped, so a warm machine spends no time here.
# With --tests it also installs the tools only the tests drive (a broker
# client, a key sender, valgrind); the run command does without them.
# With --bench, what the benchmarks need besides.
set -euo pipefail

# librsvg2-common: the toolkit's theme draws some marks from SVG pictures; without
# the SVG loader every start of the designer prints a warning.
PKGS=(
  build-essential cmake ninja-build ccache mold pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev clang-format
  libwxgtk3.2-dev libepoxy-dev libglu1-mesa-dev libgl1-mesa-dri
  libboost-dev libpolyclipping-dev libopencv-dev libassimp-dev
  libmosquitto-dev mosquitto libssl-dev openssl zlib1g-dev
  libfreetype-dev fonts-dejavu-core libzint-dev libexpat1-dev libjpeg-dev
  xvfb xauth locales libx11-dev
  librsvg2-common
)
if [ "${1:-}" = "--tests" ]; then
  PKGS+=(mosquitto-clients xdotool valgrind)
fi
# With --bench also what the benchmarks write their inputs with and measure
# against (the DXF drawing and its yardstick reader, the STL yardstick reader).
if [ "${1:-}" = "--bench" ]; then
  PKGS+=(python3-ezdxf python3-stl)
fi

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
else
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The number-parsing tests run under a German locale (decimal comma).
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "install-deps: could not generate de_DE.UTF-8"
fi
