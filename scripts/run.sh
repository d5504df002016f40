#!/usr/bin/env bash
# Installs what is missing, builds, and starts the designer. Arguments are
# passed to the designer (for example a project path).
set -euo pipefail
cd "$(dirname "$0")/.."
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
