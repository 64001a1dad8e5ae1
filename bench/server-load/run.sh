#!/usr/bin/env bash
# Load benchmark of the stand-in server: 50 concurrent chat streams and 200 requests/s of small JSON,
# first apart, then together. Loopback only; every loop is bounded.
set -euo pipefail
cd "$(dirname "$0")"
BUILD_DIR=${BUILD_DIR:-../../build}
BIN="$BUILD_DIR/server/vesk-demo"
[ -x "$BIN" ] || { echo "missing $BIN (build the vesk-demo target first)"; exit 1; }
out=$(mktemp)
VESK_STREAM_DELAY_MS=${VESK_STREAM_DELAY_MS:-10} "$BIN" --port 0 --db :memory: --seed demo >"$out" 2>/dev/null &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -f "$out"' EXIT
for _ in $(seq 1 100); do grep -q "listening on" "$out" && break; sleep 0.05; done
url=$(grep -o 'http://[^ ]*' "$out" | head -1)
[ -n "$url" ] || { echo "server did not start"; exit 1; }
node load.mjs "$url"
