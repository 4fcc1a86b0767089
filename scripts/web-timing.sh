#!/usr/bin/env bash
# Times the sample show's opening pages on the real clock in headless Chromium and in the native
# headless front-end, and prints when each page ended in both, measured from the end of page
# FIRST, and the difference in %.
# Usage: scripts/web-timing.sh [SECONDS] [FIRST] [LAST]   (defaults 25, 2 and 4)
# Needs the player (scripts/build-web.sh) and the native build in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-25}
first=${2:-2}
last=${3:-4}
dvdemo=$PWD/build/bin/dvdemo
[ -e "$dvdemo" ] || { echo "web-timing: $dvdemo is missing: build it first" >&2; exit 1; }
. scripts/web-measure-common.sh

# The native run keeps each page as a file in screens/ at the moment the screen changes: the
# file's modification time is when the page ended.
(cd "$site/sample" && timeout "$seconds" "$dvdemo" --frontend headless --clock real \
  --record "$work/native" >/dev/null 2>&1 || true) &
native=$!

# The page logs each clear and mode change with ?timing=1.
timeout "$seconds" chromium --headless "${sandbox[@]}" --disable-gpu --no-first-run \
  --disable-background-networking --disable-component-update --disable-sync \
  --user-data-dir="$work/profile" --enable-logging=stderr --v=0 \
  "http://127.0.0.1:$port/index.html?timing=1&mute=1&poster=0" 2>"$work/chromium.log" >/dev/null || true
wait "$native" || true

python3 - "$work" "$first" "$last" <<'EOF'
import pathlib, re, sys
work, first, last = pathlib.Path(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3])
web = {}
for line in (work / "chromium.log").read_text(errors="replace").splitlines():
    m = re.search(r"screen change after page (\d+) at ([0-9.]+) ms", line)
    if m:
        web.setdefault(int(m.group(1)), float(m.group(2)) / 1000)
native = {int(p.stem): p.stat().st_mtime for p in (work / "native" / "screens").glob("*.txt")}
missing = [n for n in range(first, last + 1) if n not in web or n not in native]
if missing:
    sys.exit(f"web-timing: page(s) {missing} did not end within the run (web saw {sorted(web)}, "
             f"native {sorted(native)}): give more seconds")
print(f"{'page':>4} {'native s':>10} {'web s':>10} {'diff %':>8}")
for n in range(first + 1, last + 1):
    a, b = native[n] - native[first], web[n] - web[first]
    print(f"{n:>4} {a:>10.3f} {b:>10.3f} {100 * (b - a) / a:>+8.2f}")
EOF
