#!/usr/bin/env bash
# The knowledge-base tree at 5 000, 20 000 and 50 000 documents (BENCH_SIZES) in 300 folders, every
# folder expanded, in the real base page (headless Chromium): time to draw it, rows in the page, a
# folder toggle, and scrolling; BENCH_PROFILE=<dir> adds a CPU profile of the toggle.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
export BUILD_DIR="${BUILD_DIR:-$here/../../build}"
if [ ! -x "$BUILD_DIR/server/vesk-demo" ] || [ ! -f "$BUILD_DIR/web/index.html" ]; then
  echo "kb-tree: needs $BUILD_DIR/server/vesk-demo and $BUILD_DIR/web (build the web and vesk-demo targets)"
  exit 1
fi
exec node "$here/kb-tree.mjs"
