#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Window tests run on a
# private Xvfb server; the MQTT tests start their own mosquitto broker.
# Extra arguments go to ctest (for example -R drvx).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh --tests
./scripts/build.sh
BUILD_DIR=${SKRV_BUILD_DIR:-build}
cd "$BUILD_DIR"
ctest --output-on-failure -j "$(nproc)" "$@"
