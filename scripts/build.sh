#!/usr/bin/env bash
# Configures and builds the suite into ./build (or $SKRV_BUILD_DIR).
# Extra arguments go to cmake's configure step, e.g. -DSKRV_SANITIZE=ON.
# SKRV_BUILD_TARGETS names the targets to build (blank-separated); without
# it everything is built, test programs and benchmarks included.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${SKRV_BUILD_DIR:-build}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${SKRV_BUILD_TYPE:-RelWithDebInfo} "$@"
targets=()
for t in ${SKRV_BUILD_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$BUILD_DIR" -j "${SKRV_BUILD_JOBS:-$(nproc)}" "${targets[@]}"
