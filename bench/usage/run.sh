#!/usr/bin/env bash
# The usage table at 10 000, 100 000 and 1 000 000 usage rows (BENCH_USAGE_SIZES): its API answers, the usage
# page's longest main-thread task after its answer, and the overview page's 5-second redraws (headless Chromium).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export BUILD_DIR="${BUILD_DIR:-$here/../../build}"
if [ ! -x "$BUILD_DIR/server/vesk-demo" ] || [ ! -f "$BUILD_DIR/web/index.html" ]; then
  echo "usage: needs $BUILD_DIR/server/vesk-demo and $BUILD_DIR/web (build the web and vesk-demo targets)"
  exit 1
fi
exec node "$here/usage.mjs"
