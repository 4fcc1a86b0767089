#!/usr/bin/env bash
# Builds the player alone (no tests, benchmarks or fuzzing) into build-player/ and plays the
# sample show in the best front-end this machine has: a window when there is a display, else the
# terminal, else a headless run that records its pages.
# Usage: scripts/run-sample.sh [--voiced] [dvdemo options...]
set -euo pipefail
cd "$(dirname "$0")/.."
voiced=""
if [ "${1:-}" = "--voiced" ]; then
  shift
  voiced="--voiced"
fi
scripts/install-deps.sh --player $voiced
cmake -S . -B build-player -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDV_PLAYER_ONLY=ON >/dev/null
cmake --build build-player
show=build-player/sample
if [ -n "$voiced" ]; then show=build-player/sample-voiced; fi
if [ ! -f "$show/DVScr.dat" ]; then
  echo "The sample show was not built: $show/DVScr.dat is missing." >&2
  exit 1
fi
cd "$show"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && ! { [ -t 0 ] && [ -t 1 ]; }; then
  rm -rf ../sample-run
  echo "No display and no terminal: running headless; pages go to build-player/sample-run/screens/."
  exec ../bin/dvdemo --frontend headless --keys keys.txt --record ../sample-run "$@"
fi
exec ../bin/dvdemo "$@"
