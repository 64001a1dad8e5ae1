#!/usr/bin/env bash
# Per-delta cost of the chat store and the stream splitter at 1, 10 and 100 KB answers, the
# sidebar list layout, and (when the stand-in server is built) the sidebar with 5 000 rows.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here/../../web"
npx vitest bench --run --config "$here/vitest.config.mjs" 2>&1 | grep -v '^$'
if [ -x "${BUILD_DIR:-$here/../../build}/server/vesk-demo" ]; then
  node "$here/sidebar-5000.mjs"
fi
