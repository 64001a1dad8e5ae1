#!/usr/bin/env bash
# Load benchmark of the stand-in server: a burst of chat streams, all started at once, while 200 small
# JSON requests a second go on. For each size (BENCH_LOAD_SIZES, default "10 50 200" streams) three runs,
# each against a fresh server; prints every run, then the median and spread (min–max) of the three.
# The server is pinned to the two cores of BENCH_CPUS (default 2,3); the load generator to BENCH_GEN_CPUS,
# by default the same cores. A real server's clients are other machines: give the generator cores of its own
# (BENCH_GEN_CPUS=6,7) to measure the server alone, leave it beside the server to measure both together.
# Targets at 200 streams: stream first byte p95 < 100 ms, small request p95 < 20 ms, no 503 below the
# server's stream cap (--max-streams, default 256). Loopback only; every loop is bounded.
set -euo pipefail
cd "$(dirname "$0")"
SIZES=${BENCH_LOAD_SIZES:-10 50 200}
CPUS=${BENCH_CPUS:-2,3}
GEN_CPUS=${BENCH_GEN_CPUS:-$CPUS}
RUNS=${BENCH_LOAD_RUNS:-3}
. ../lib/demo-server.sh
# BENCH_LOAD_DB=file runs each server on a fresh database file (WAL, with its read-only connections) instead of
# the in-memory database (one connection).
DB_KIND=${BENCH_LOAD_DB:-memory}

# The kernel's count of connections dropped because a listening socket's backlog was full.
listen_overflows() {
  awk '/^TcpExt:/ { if (!names) { for (i = 1; i <= NF; i++) col[$i] = i; names = 1 } else print $col["ListenOverflows"] }' /proc/net/netstat
}

if [ "$GEN_CPUS" = "$CPUS" ]; then pinned="server and load generator on cores $CPUS"
else pinned="server on cores $CPUS, load generator on cores $GEN_CPUS"; fi
echo "database: $DB_KIND; pinned: $pinned (taskset); load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
overflows_before=$(listen_overflows)
status=0
for size in $SIZES; do
  lines=()
  for run in $(seq 1 "$RUNS"); do
    db=:memory:
    dbdir=
    if [ "$DB_KIND" = file ]; then dbdir=$(mktemp -d); db="$dbdir/bench.db"; fi
    VESK_STREAM_DELAY_MS=${VESK_STREAM_DELAY_MS:-10} DEMO_DB=$db start_demo_server taskset -c "$CPUS"
    before=$(listen_overflows)
    line=$(taskset -c "$GEN_CPUS" node load.mjs "$demo_url" "$size") || status=1
    after=$(listen_overflows)
    stop_demo_server
    [ -z "$dbdir" ] || rm -rf "$dbdir"
    echo "  run $run: $line listen_overflows=+$((after - before))"
    lines+=("$line")
  done
  printf '%s\n' "${lines[@]}" | node -e '
    const runs = require("fs").readFileSync(0, "utf8").trim().split("\n")
      .map((l) => Object.fromEntries(l.split(" ").map((kv) => kv.split("="))));
    const stat = (k) => {
      const v = runs.map((r) => Number(r[k])).sort((a, b) => a - b);
      return `${v[Math.floor(v.length / 2)].toFixed(1)} ms (${v[0].toFixed(1)}–${v[v.length - 1].toFixed(1)})`;
    };
    const sum = (k) => runs.reduce((a, r) => a + Number(r[k]), 0);
    console.log(`${runs[0].streams} streams, median (min–max) of ${runs.length}: first byte p95 ${stat("first_p95")}, ` +
      `small p95 ${stat("small_p95")}, small p99 ${stat("small_p99")}; refused ${sum("refused")}, failed ${sum("failed")}, ` +
      `small errors ${sum("small_errors")}`);
    process.exit(sum("refused") + sum("failed") + sum("small_errors") === 0 ? 0 : 1);
  ' || status=1
done
overflows_after=$(listen_overflows)
echo "TcpExtListenOverflows: $overflows_before before, $overflows_after after (+$((overflows_after - overflows_before)), whole machine)"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit $status
