#!/usr/bin/env bash
# Serves the web player on 127.0.0.1 and prints its address. Usage: scripts/serve-web.sh [DIR] [PORT]
# DIR defaults to build-web/site (made by scripts/build-web.sh), PORT to a free one. The files go
# out gzipped where build-web.sh left a .gz beside them (see scripts/web-server.py).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-web/site}
if [ ! -f "$dir/index.html" ]; then
  echo "serve-web: $dir/index.html is missing: build the player with scripts/build-web.sh first" >&2
  exit 1
fi
port=${2:-$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')}
echo "The show plays at http://127.0.0.1:$port/ (Ctrl+C stops the server)"
exec python3 scripts/web-server.py "$dir" "$port"
