#!/usr/bin/env bash
# Builds the web player into OUT (default build-web/site/): index.html, zip.js, player.js and
# player.css, dvdemo.js and dvdemo.wasm, the fonts as pcfonts.bin, and the sample show in
# OUT/sample/ with its keys.txt. The native build (build/, made when missing) renders the fonts
# and makes the sample show.
# Usage: scripts/build-web.sh [OUT]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=${1:-build-web/site}
native=${DV_NATIVE_BUILD:-build}
wasm=${DV_WASM_BUILD:-build-web/wasm}

# DV_SKIP_INSTALL=1 (the browser test) builds with what is installed.
if [ -z "${DV_SKIP_INSTALL:-}" ]; then scripts/install-deps.sh; fi

# Emscripten's optimiser needs Debian's acorn module.
acorn=$(dpkg -L node-acorn 2>/dev/null | grep -m1 '/nodejs/acorn$' || true)
if [ -z "$acorn" ]; then
  echo "build-web: node-acorn's module folder not found (install the Debian package node-acorn)" >&2
  exit 1
fi
export NODE_PATH=${acorn%/acorn}${NODE_PATH:+:$NODE_PATH}

if [ ! -f "$native/build.ninja" ]; then
  cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
jobs=${DV_JOBS:-6}
cmake --build "$native" -j "$jobs" --target dvfonts sample

emcmake cmake -S web -B "$wasm" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$wasm" -j "$jobs"

mkdir -p "$out/sample"
cp web/index.html web/zip.js web/player.js web/player.css "$wasm/dvdemo.js" "$wasm/dvdemo.wasm" "$out/"
"$native/bin/dvfonts" "$out/pcfonts.bin" --force
cp "$native/sample/DVScr.dat" "$native/sample/DemoLib.pcl" "$native/sample/keys.txt" "$out/sample/"
if [ -f "$native/sample-voiced/DVScr.dat" ]; then
  mkdir -p "$out/sample-voiced"
  cp "$native"/sample-voiced/{DVScr.dat,DemoLib.pcl} "$native"/sample-voiced/*.vox \
    "$native"/sample-voiced/*.txt \
    "$out/sample-voiced/"
fi
# Each file also gzipped beside it, which scripts/web-server.py sends to a browser that takes gzip
# (the player and the sample are a third of their size that way).
find "$out" -type f ! -name '*.gz' -exec gzip -9 -k -n -f {} +
size=$(($(stat -c %s "$out/dvdemo.wasm") + $(stat -c %s "$out/dvdemo.js")))
echo "The web player is in $out ($((size / 1024)) KiB of .wasm and .js); serve it with scripts/serve-web.sh $out"
