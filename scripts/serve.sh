#!/usr/bin/env bash
# Serves the built interface to an ordinary browser at http://127.0.0.1:8000 with the demo data.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${1:-build}
: "${VESK_DEMO_ADMIN_PASSWORD:=demo-admin-pass}"
: "${VESK_DEMO_USER_PASSWORD:=demo-user-pass}"
export VESK_DEMO_ADMIN_PASSWORD VESK_DEMO_USER_PASSWORD
echo "Open http://127.0.0.1:8000 — sign in as admin / $VESK_DEMO_ADMIN_PASSWORD or analyst / $VESK_DEMO_USER_PASSWORD"
exec "$BUILD_DIR/server/vesk-demo" --host 127.0.0.1 --port 8000 --seed demo --web-root "$BUILD_DIR/web"
