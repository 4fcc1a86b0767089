#!/usr/bin/env bash
# Installs the Debian packages dvdemo needs, when any is missing.
# Usage: scripts/install-deps.sh [--player] [--voiced]
#   (nothing)  everything: to build, run and test (tests, benchmarks, fuzzing, the voiced sample)
#   --player   only what the player, its tools and the sample show need to build and run
#   --voiced   with --player: also the espeak-ng library, with which dvscript build speaks a
#              voiced show's narration (the voiced sample's too) and dvdemo --speak the show's
#              lines, and libspeechd, with which --speak uses a running speech-dispatcher
set -euo pipefail

player=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libpng-dev libjpeg62-turbo-dev libfreetype-dev libcli11-dev libncurses-dev
  fonts-pc
  # --export (optional: without them dvdemo builds and says it cannot export)
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
)
voiced=(
  libespeak-ng-dev  # also dvdemo --speak
  # dvdemo --speak through the user's speech-dispatcher when it runs (optional: without it
  # --speak always speaks with espeak-ng)
  libspeechd-dev
)
everything=(
  "${player[@]}" "${voiced[@]}" git
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libsdl2-image-dev
  # the benchmarks' peers: ffmpeg's own command line (bench_export), PIL (bench_kit)
  ffmpeg python3-pil
  tmux xvfb xauth groff-base man-db dpkg-dev file python3
  # the speech server a test of --speak runs on a socket of its own
  speech-dispatcher
  clang libclang-rt-14-dev clang-format
  emscripten node-acorn chromium
)

packages=("${everything[@]}")
if [ "${1:-}" = "--player" ]; then
  packages=("${player[@]}")
  if [ "${2:-}" = "--voiced" ]; then packages+=("${voiced[@]}"); fi
elif [ $# -gt 0 ]; then
  echo "Usage: scripts/install-deps.sh [--player [--voiced]]" >&2
  exit 2
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
