#!/usr/bin/env bash
# Streams a 60 KB Markdown answer from the stand-in server into the real chat page (headless
# Chromium) with the three-zone split and with a baseline build that parses the whole answer on
# every delta, and opens a 1 000-message conversation.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export BUILD_DIR="${BUILD_DIR:-$here/../../build}"
if [ ! -x "$BUILD_DIR/server/vesk-demo" ] || [ ! -f "$BUILD_DIR/web/index.html" ]; then
  echo "stream-render: needs $BUILD_DIR/server/vesk-demo and $BUILD_DIR/web (build the web and vesk-demo targets)"
  exit 1
fi
# The baseline is a separate build of the interface whose answers are parsed whole on every
# delta; the product build carries no switch for it.
export WHOLE_RENDER_ROOT="${WHOLE_RENDER_ROOT:-$BUILD_DIR/web-whole-render}"
if [ ! -f "$WHOLE_RENDER_ROOT/index.html" ]; then
  node "$here/build-whole-render.mjs" "$WHOLE_RENDER_ROOT"
fi
exec node "$here/stream-render.mjs"
