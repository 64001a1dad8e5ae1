#!/usr/bin/env bash
# Ingestion benchmark of the stand-in server: a generated tree of 2 000 small text files and a few PDFs
# uploaded the way the interface's upload runner sends them, indexed to "ready", then searched.
set -euo pipefail
cd "$(dirname "$0")"
BUILD_DIR=${BUILD_DIR:-../../build}
BIN="$BUILD_DIR/server/vesk-demo"
[ -x "$BIN" ] || { echo "missing $BIN (build the vesk-demo target first)"; exit 1; }
node ingest.mjs "$(realpath "$BIN")" "${RUNS:-3}"
