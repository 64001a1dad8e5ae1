#!/usr/bin/env bash
# Streams a 60 KB Markdown answer from the stand-in server into the real chat page (headless
# Chromium) and opens and scrolls back a 1 000-message conversation, each three times; profiles
# the longest main-thread task of each. See stream-render.mjs for the switches (BENCH_*).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export BUILD_DIR="${BUILD_DIR:-$here/../../build}"
if [ ! -x "$BUILD_DIR/server/vesk-demo" ] || [ ! -f "$BUILD_DIR/web/index.html" ]; then
  echo "stream-render: needs $BUILD_DIR/server/vesk-demo and $BUILD_DIR/web (build the web and vesk-demo targets)"
  exit 1
fi
# The CPU hog of BENCH_HOG=1 is Debian's stress-ng, installed here when missing (it is no build or
# test dependency).
if [ "${BENCH_HOG:-0}" = 1 ] && ! command -v stress-ng >/dev/null; then
  SUDO=""; if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO apt-get install -y -qq --no-install-recommends stress-ng >/dev/null
fi
# The page is the product's interface built again with source maps, so profiles name the source
# files; the baseline is a build whose answers are parsed whole on every delta. Both are built
# afresh from the current sources unless BENCH_REUSE_BUILDS=1.
export BENCH_WEB_ROOT="${BENCH_WEB_ROOT:-$BUILD_DIR/web-bench}"
export WHOLE_RENDER_ROOT="${WHOLE_RENDER_ROOT:-$BUILD_DIR/web-whole-render}"
if [ "${BENCH_REUSE_BUILDS:-0}" != 1 ] || [ ! -f "$BENCH_WEB_ROOT/index.html" ]; then
  node "$here/build-bench-web.mjs" "$BENCH_WEB_ROOT"
fi
if [ "${BENCH_BASELINE:-0}" = 1 ] && { [ "${BENCH_REUSE_BUILDS:-0}" != 1 ] || [ ! -f "$WHOLE_RENDER_ROOT/index.html" ]; }; then
  node "$here/build-bench-web.mjs" --whole-render "$WHOLE_RENDER_ROOT"
fi
# The page without the Network domain talks to Chromium over a WebSocket of its own.
exec node --experimental-websocket --no-warnings=ExperimentalWarning "$here/stream-render.mjs"
