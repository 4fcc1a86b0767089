# Shared by the web measuring scripts (sourced): serves build-web/site on a free port of
# 127.0.0.1 in the background for as long as the script runs, in a scratch folder $work that
# goes when the script ends. Sets $site, $work, $port and $sandbox (Chromium's --no-sandbox,
# which it needs when run as root).
site=${DV_WEB_SITE:-build-web/site}
[ -e "$site/index.html" ] || { echo "$0: $site is missing: run scripts/build-web.sh" >&2; exit 1; }
work=$(mktemp -d /tmp/web-measure.XXXXXX)
server=
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
python3 scripts/web-server.py "$site" "$port" >/dev/null 2>&1 &
server=$!
sleep 0.5
sandbox=()
if [ "$(id -u)" = 0 ]; then sandbox=(--no-sandbox); fi
