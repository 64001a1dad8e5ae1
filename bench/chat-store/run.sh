#!/usr/bin/env bash
# Per-delta cost of the chat store and the stream splitter at 1, 10 and 100 KB answers.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
cd "$here/../../web"
npx vitest bench --run --config "$here/vitest.config.mjs" 2>&1 | grep -v '^$'
