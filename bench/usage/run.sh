#!/usr/bin/env bash
# The usage table with 1 000 000 usage rows (30 days grouped four ways, through the API), and the
# overview page's 5-second redraws in headless Chromium (longest task while it refreshes).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export BUILD_DIR="${BUILD_DIR:-$here/../../build}"
if [ ! -x "$BUILD_DIR/server/vesk-demo" ] || [ ! -f "$BUILD_DIR/web/index.html" ]; then
  echo "usage: needs $BUILD_DIR/server/vesk-demo and $BUILD_DIR/web (build the web and vesk-demo targets)"
  exit 1
fi
exec node "$here/usage.mjs"
