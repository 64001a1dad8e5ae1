#!/usr/bin/env bash
# Frame regularity of the desktop shell under Xvfb: three runs of the diagnostics harness in
# scroll mode (idle, then the 300-turn synthetic page scrolled 40 px per frame), one DIAG line each.
set -euo pipefail
BUILD_DIR=${BUILD_DIR:-$(cd "$(dirname "$0")/../.." && pwd)/build}
APP="$BUILD_DIR/shell/brivan-demo"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/run.sh" <<'INNER'
set -u
for i in 1 2 3; do
  XDG_DATA_HOME="$WORK/data" BRIVAN_DIAG=scroll "$APP" 2>"$WORK/err$i" &
  pid=$!
  for _ in $(seq 1 60); do sleep 0.5; grep -q '^DIAG ' "$WORK/err$i" && break; done
  kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null
  node -e '
    const line = require("fs").readFileSync(process.argv[1], "utf8").split("\n").find((l) => l.startsWith("DIAG "));
    if (!line) { console.log("run " + process.argv[2] + ": no report"); process.exit(0); }
    const r = JSON.parse(line.slice(5));
    const f = (s) => `${s.fps} fps, median ${s.median_ms} ms, p95 ${s.p95_ms} ms, ${s.long_frames}/${s.frames} long`;
    console.log(`run ${process.argv[2]}: idle ${f(r.idle)} | scroll ${f(r.scroll)}`);
  ' "$WORK/err$i" "$i"
done
INNER
WORK="$work" APP="$APP" xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/run.sh"
