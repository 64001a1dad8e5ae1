#!/usr/bin/env bash
# Starvation benchmark of the stand-in server: while 50 chat streams run and 20 slow or lying clients
# hold connections, how long does a small JSON request take? Target: p95 under 100 ms. Three runs, each
# against a fresh server; prints each run, the median of the three and the machine's load average.
set -euo pipefail
cd "$(dirname "$0")"
. ../lib/demo-server.sh
results=()
for run in 1 2 3; do
  VESK_STREAM_DELAY_MS=${VESK_STREAM_DELAY_MS:-20} start_demo_server
  line=$(node starve.mjs "$demo_url")
  stop_demo_server
  echo "run $run: $line"
  results+=("$(echo "$line" | grep -o 'p95 [0-9.]*' | head -1 | cut -d' ' -f2)")
done
median=$(printf '%s\n' "${results[@]}" | sort -n | sed -n 2p)
echo "small JSON p95, median of 3 runs: ${median} ms (target < 100 ms); load average: $(cut -d' ' -f1-3 /proc/loadavg)"
