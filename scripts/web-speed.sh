#!/usr/bin/env bash
# Times the sample show on the virtual clock in headless Chromium: from the player's first
# picture to the end of the show, as the page measures it, once per run. The native figure to
# set beside it is the whole headless process on the same keys and time of day:
#   (cd build/sample && dvdemo --frontend headless --clock virtual --keys keys.txt --time 10:00:00)
# Usage: scripts/web-speed.sh [RUNS] [SECONDS]   (defaults 1 and 60, the bound on each run);
# prints each run's milliseconds, a line each.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-1}
seconds=${2:-60}
. scripts/web-measure-common.sh

for ((i = 1; i <= runs; ++i)); do
  rm -rf "$work/profile"
  : >"$work/chromium.log"
  setsid chromium --headless "${sandbox[@]}" --disable-gpu --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$work/profile" --enable-logging=stderr --v=0 \
    "http://127.0.0.1:$port/index.html?clock=virtual&keys=sample/keys.txt&time=10:00:00" \
    2>"$work/chromium.log" >/dev/null &
  leader=$!
  for ((t = 0; t < seconds * 20; ++t)); do
    grep -q 'the show has ended' "$work/chromium.log" && break
    sleep 0.05
  done
  kill -- -"$leader" 2>/dev/null || true
  wait "$leader" 2>/dev/null || true
  python3 - "$work/chromium.log" <<'EOF'
import re, sys
log = open(sys.argv[1], errors="replace").read()
first = re.search(r"first picture ([0-9.]+) ms", log)
end = re.search(r"the show has ended with status (-?\d+) at ([0-9.]+) ms", log)
if not first or not end:
    sys.exit("web-speed: the show did not end within the run: give more seconds")
if end.group(1) != "0":
    sys.exit(f"web-speed: the show ended with status {end.group(1)}")
print(f"{float(end.group(2)) - float(first.group(1)):.1f}")
EOF
done
