#!/usr/bin/env bash
# The chat benchmarks in the desktop app: the 60 KB answer streamed into the WebKitGTK window of
# brivan-demo under Xvfb, and a 1 000-message conversation opened there; three runs of each.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export BUILD_DIR="${BUILD_DIR:-$here/../../build}"
if [ ! -x "$BUILD_DIR/shell/brivan-demo" ] || [ ! -x "$BUILD_DIR/server/vesk-demo" ]; then
  echo "stream-render desktop: needs $BUILD_DIR/shell/brivan-demo and $BUILD_DIR/server/vesk-demo"
  exit 1
fi
exec xvfb-run -a -s "-screen 0 1920x1080x24" node "$here/desktop.mjs"
