# Sourced by the benchmarks: a demo server on a free loopback port with an in-memory database (or the file
# DEMO_DB names), started in
# the background and waited for until it says where it listens (at most 10 s).
#   start_demo_server [command prefix ...]   e.g. start_demo_server taskset -c 2,3
# sets demo_pid and demo_url; variables set before the call (VESK_STREAM_DELAY_MS=…) reach the server.
# stop_demo_server ends it. Source it from the benchmark's own folder.
BUILD_DIR=${BUILD_DIR:-../../build}
BIN="$BUILD_DIR/server/vesk-demo"
[ -x "$BIN" ] || { echo "missing $BIN (build the vesk-demo target first)"; exit 1; }

start_demo_server() {
  demo_out=$(mktemp)
  "$@" "$BIN" --port 0 --db "${DEMO_DB:-:memory:}" --seed demo >"$demo_out" 2>/dev/null &
  demo_pid=$!
  for _ in $(seq 1 200); do grep -q "listening on" "$demo_out" && break; sleep 0.05; done
  demo_url=$(grep -o 'http://[^ ]*' "$demo_out" | head -1)
  [ -n "$demo_url" ] || { echo "server did not start"; kill "$demo_pid" 2>/dev/null; exit 1; }
}

stop_demo_server() {
  kill "$demo_pid" 2>/dev/null || true
  wait "$demo_pid" 2>/dev/null || true
  rm -f "$demo_out"
}
