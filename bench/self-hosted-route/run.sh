#!/usr/bin/env bash
# What answering the demo endpoint in the process saves over answering it through its own /v1 interface:
# K concurrent chats with the scripted model, routed in the process ("inproc") or over a loopback
# connection ("http"), at three sizes; wall time and the server's CPU time, median of three runs.
# Loopback only; every loop is bounded. Pin it: taskset -c X,Y bench/self-hosted-route/run.sh
set -euo pipefail
cd "$(dirname "$0")"
. ../lib/demo-server.sh
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
for mode in inproc http; do
  VESK_STREAM_DELAY_MS=${VESK_STREAM_DELAY_MS:-2} start_demo_server
  node route.mjs "$demo_url" "$demo_pid" "$mode" || true
  stop_demo_server
done
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
