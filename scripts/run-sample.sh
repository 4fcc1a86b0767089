#!/usr/bin/env bash
# Builds the player alone (no tests, benchmarks or fuzzing) into build-player/ and plays the
# sample show in the best front-end this machine has: a window when there is a display, else the
# terminal (the text-layout variant, sample-text), else a headless run that records its pages.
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
# The front-end and adapter the show will use: as given, else as dvdemo chooses them.
frontend=""
adapter=""
prev=""
for arg in "$@"; do
  case "$arg" in
    --frontend=*) frontend=${arg#--frontend=} ;;
    --adapter=*) adapter=${arg#--adapter=} ;;
  esac
  if [ "$prev" = "--frontend" ]; then frontend=$arg; fi
  if [ "$prev" = "--adapter" ]; then adapter=$arg; fi
  prev=$arg
done
chosen=$frontend
if [ -z "$chosen" ]; then
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    chosen=window
  elif [ -t 0 ] && [ -t 1 ]; then
    chosen=terminal
  else
    chosen=headless
  fi
fi
# The terminal shows the text layout (the CGA adapter), whose gallery shows CGA pictures as
# drawn: it plays the text-layout variant, whose pictures are CGA pictures.
show=build-player/sample
if [ -n "$voiced" ]; then
  show=build-player/sample-voiced
elif [ "$chosen" = terminal ] && { [ -z "$adapter" ] || [ "$adapter" = cga ]; }; then
  show=build-player/sample-text
fi
if [ ! -f "$show/DVScr.dat" ]; then
  echo "The sample show was not built: $show/DVScr.dat is missing." >&2
  exit 1
fi
cd "$show"
if [ -z "$frontend" ] && [ "$chosen" = headless ]; then
  rm -rf ../sample-run
  echo "No display and no terminal: running headless; pages go to build-player/sample-run/screens/."
  exec ../bin/dvdemo --frontend headless --keys keys.txt --record ../sample-run "$@"
fi
exec ../bin/dvdemo "$@"
