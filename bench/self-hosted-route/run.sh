#!/usr/bin/env bash
# What answering the demo endpoint in the process saves over answering it through its own /v1 interface:
# K concurrent chats with the scripted model, routed in the process ("inproc") or over a loopback
# connection ("http"), at three sizes; wall time and the server's CPU time, median of three runs.
# Loopback only; every loop is bounded. Pin it: taskset -c X,Y bench/self-hosted-route/run.sh
set -euo pipefail
cd "$(dirname "$0")"
BUILD_DIR=${BUILD_DIR:-../../build}
BIN="$BUILD_DIR/server/vesk-demo"
[ -x "$BIN" ] || { echo "missing $BIN (build the vesk-demo target first)"; exit 1; }
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for mode in inproc http; do
  out=$(mktemp)
  VESK_STREAM_DELAY_MS=${VESK_STREAM_DELAY_MS:-2} "$BIN" --port 0 --db :memory: --seed demo >"$out" 2>/dev/null &
  pid=$!
  for _ in $(seq 1 200); do grep -q "listening on" "$out" && break; sleep 0.05; done
  url=$(grep -o 'http://[^ ]*' "$out" | head -1)
  [ -n "$url" ] || { echo "server did not start"; kill "$pid"; exit 1; }
  node route.mjs "$url" "$pid" "$mode" || true
  kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -f "$out"
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
