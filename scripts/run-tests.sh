#!/usr/bin/env bash
# Builds dvdemo and runs every test. Usage: scripts/run-tests.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=${1:-build}
# The web player too (-DDV_WEB=ON): install-deps.sh brings Emscripten.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDV_WERROR=ON -DDV_WEB=ON \
  ${DV_CMAKE_ARGS:-}
cmake --build "$build"
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" ${DV_CTEST_ARGS:-}
