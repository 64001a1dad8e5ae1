#!/usr/bin/env bash
# Streams a 60 KB Markdown answer from the stand-in server into the real chat page (headless
# Chromium) with and without the three-zone split, and opens a 1 000-message conversation.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export BUILD_DIR="${BUILD_DIR:-$here/../../build}"
if [ ! -x "$BUILD_DIR/server/vesk-demo" ] || [ ! -f "$BUILD_DIR/web/index.html" ]; then
  echo "stream-render: needs $BUILD_DIR/server/vesk-demo and $BUILD_DIR/web (build the web and vesk-demo targets)"
  exit 1
fi
exec node "$here/stream-render.mjs"
