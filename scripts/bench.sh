#!/usr/bin/env bash
# Runs every benchmark under bench/ (each prints its own figures).
set -uo pipefail
cd "$(dirname "$0")/.."
export BUILD_DIR=$(realpath "${1:-build}")
for b in bench/*/run.sh; do
  [ -x "$b" ] || continue
  echo "== $b"
  "$b" || echo "benchmark failed: $b"
done
