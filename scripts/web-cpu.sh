#!/usr/bin/env bash
# The CPU that headless Chromium spends on the sample show on the real clock, against an empty
# page, summed over all of Chromium's processes (browser, renderer, GPU and utility processes)
# just before the run is stopped: Chromium does not wait for its children when it is stopped,
# so a timer that counts only the processes waited for misses the renderer.
# Usage: scripts/web-cpu.sh [SECONDS] [RUNS]   (defaults 20 and 3); prints each run and the
# medians, and the show's share of a core (show minus empty page, over the seconds).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
runs=${2:-3}
. scripts/web-measure-common.sh
ticks=$(getconf CLK_TCK)

# Runs Chromium on $1 in a session of its own and prints the CPU seconds of every process in
# that session a moment before the end.
cpu_of() {
  rm -rf "$work/profile"
  setsid chromium --headless "${sandbox[@]}" --disable-gpu --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$work/profile" "$1" >/dev/null 2>&1 &
  local leader=$!
  sleep "$seconds"
  local total=0 pid
  for pid in $(ps -s "$leader" -o pid=); do
    if [ -r "/proc/$pid/stat" ]; then
      # Fields 14 and 15 (user and system ticks) after the command's name in brackets.
      total=$((total + $(sed 's/.*) //' "/proc/$pid/stat" | awk '{print $12 + $13}')))
    fi
  done
  kill -- -"$leader" 2>/dev/null || true
  wait "$leader" 2>/dev/null || true
  awk -v t="$total" -v k="$ticks" 'BEGIN { printf "%.2f\n", t / k }'
}

show=() blank=()
for ((i = 1; i <= runs; ++i)); do
  show+=("$(cpu_of "http://127.0.0.1:$port/index.html?poster=0")")
  blank+=("$(cpu_of about:blank)")
  echo "run $i: show ${show[-1]} s, empty page ${blank[-1]} s of CPU in ${seconds} s"
done
python3 - "$seconds" "${show[*]}" "${blank[*]}" <<'EOF'
import statistics, sys
seconds = float(sys.argv[1])
show = statistics.median(map(float, sys.argv[2].split()))
blank = statistics.median(map(float, sys.argv[3].split()))
print(f"median: show {show:.2f} s, empty page {blank:.2f} s; the show's share of a core "
      f"{100 * (show - blank) / seconds:.1f} % (the whole browser with the show: "
      f"{100 * show / seconds:.1f} %)")
EOF
