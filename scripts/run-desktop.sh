#!/usr/bin/env bash
# Starts the demo workspace server on 127.0.0.1:8000 with its demo data, then the desktop app.
# Closing the app stops the server.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
: "${VESK_DEMO_ADMIN_PASSWORD:=demo-admin-pass}"
: "${VESK_DEMO_USER_PASSWORD:=demo-user-pass}"
export VESK_DEMO_ADMIN_PASSWORD VESK_DEMO_USER_PASSWORD

server_pid=""
if [ -x "$BUILD_DIR/server/vesk-demo" ]; then
  "$BUILD_DIR/server/vesk-demo" --host 127.0.0.1 --port 8000 --seed demo --web-root "$BUILD_DIR/web" &
  server_pid=$!
  trap 'kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true' EXIT INT TERM
  echo "Demo server at http://127.0.0.1:8000 — sign in as admin / $VESK_DEMO_ADMIN_PASSWORD or analyst / $VESK_DEMO_USER_PASSWORD"
fi
"$BUILD_DIR/shell/brivan-demo"
