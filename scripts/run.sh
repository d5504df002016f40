#!/usr/bin/env bash
# Installs what is missing, builds, and starts the designer. Arguments are
# passed to the designer (for example a project path).
set -euo pipefail
cd "$(dirname "$0")/.."
# The designer shows windows: without a display it could only fail after the
# build, deep in the windowing toolkit. Say so before anything is built.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    cat >&2 <<'TEXT'
run.sh: the designer needs a display, and none is set (neither DISPLAY nor WAYLAND_DISPLAY).
  Start it from a desktop session (or over ssh -X), or for a look without one
  run it under a virtual display:  xvfb-run -a ./scripts/run.sh
TEXT
    exit 2
fi
./scripts/install-deps.sh
# Only what the designer needs: the engine, its plug-ins, the simulated
# devices and the designer (./scripts/test.sh builds the rest).
SKRV_BUILD_TARGETS=designer_all ./scripts/build.sh
BUILD_DIR=${SKRV_BUILD_DIR:-build}
# The simulated devices that the default settings select write their log
# and the pictures of what was marked here.
export SKRV_SIM_DIR=${SKRV_SIM_DIR:-$HOME/skrivane-sim}
mkdir -p "$SKRV_SIM_DIR"
echo "Marked pictures and the device log go to $SKRV_SIM_DIR"
exec "$BUILD_DIR/bin/skrivane" "$@"
