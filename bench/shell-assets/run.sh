#!/usr/bin/env bash
# Median time to serve each embedded asset (lookup + Brotli decompression), with stored and served sizes.
set -euo pipefail
BUILD_DIR=${BUILD_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/build}
cmake --build "$BUILD_DIR" --target brivan-bench-assets -j2 >/dev/null
"$BUILD_DIR/shell/brivan-bench-assets"
