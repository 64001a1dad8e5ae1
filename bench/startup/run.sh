#!/usr/bin/env bash
# Start-up of the desktop app beside the floor of its web view (a one-window WebKitGTK program
# with one HTML sign-in form), under Xvfb with a fresh home per run: median marks, ratios to the
# floor, scripts each first screen loaded (Brotli bytes) and memory (PSS) after signing in; then
# the interface in headless Chromium on three networks: script before the sign-in form and the
# time to the chat. RUNS=5 by default; PART=desktop or PART=browser runs one half.
set -euo pipefail
BUILD_DIR=${BUILD_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/build}
export BUILD_DIR
cmake --build "$BUILD_DIR" --target brivan-startup-floor brivan-shell -j2 >/dev/null
xvfb-run -a -s "-screen 0 1920x1080x24" node "$(dirname "$0")/startup.mjs"
