#!/usr/bin/env bash
# Builds dvdemo and plays the sample show in the best front-end this machine has: a window when
# there is a display, else the terminal, else a headless run that records its pages.
# Usage: scripts/run-sample.sh [--voiced] [dvdemo options...]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
show=build/sample
if [ "${1:-}" = "--voiced" ]; then
  shift
  show=build/sample-voiced
fi
if [ ! -f "$show/DVScr.dat" ]; then
  echo "The sample show was not built: $show/DVScr.dat is missing." >&2
  exit 1
fi
cd "$show"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && ! { [ -t 0 ] && [ -t 1 ]; }; then
  rm -rf ../sample-run
  echo "No display and no terminal: running headless; pages go to build/sample-run/screens/."
  exec ../bin/dvdemo --frontend headless --keys keys.txt --record ../sample-run "$@"
fi
exec ../bin/dvdemo "$@"
