#!/usr/bin/env bash
# Installs what is missing, builds, and starts the designer. Arguments are
# passed to the designer (for example a project path).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
./scripts/build.sh
BUILD_DIR=${SKRV_BUILD_DIR:-build}
exec "$BUILD_DIR/bin/skrivane" "$@"
