#!/usr/bin/env bash
# Runs every suite (CTest, Vitest, browser end-to-end, desktop end-to-end under Xvfb) and ends
# with one line "N passed, N failed" over all of them. Exits non-zero on any failure.
set -uo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=$(realpath "${1:-build}")
export BUILD_DIR
RESULTS="$BUILD_DIR/test-results"
rm -rf "$RESULTS"; mkdir -p "$RESULTS"
status=0
failed_suites=()
suite_failed() { status=1; failed_suites+=("$1"); }

echo "== C++ (CTest)"
ctest --test-dir "$BUILD_DIR" --output-on-failure --output-junit "$RESULTS/ctest.xml" -j 2 || suite_failed ctest

echo "== Web (Vitest)"
(cd web && npx vitest run --reporter=default --reporter=junit --outputFile.junit="$RESULTS/vitest.xml") || suite_failed vitest

run_node_suite() { # name dir [wrapper...]
  local name=$1 dir=$2; shift 2
  if compgen -G "$dir/*.test.mjs" >/dev/null; then
    "$@" node --test --test-concurrency="${NODE_TEST_CONCURRENCY:-2}" --test-reporter=tap --test-reporter-destination=stdout \
      --test-reporter=junit --test-reporter-destination="$RESULTS/$name.xml" "$dir"/*.test.mjs || suite_failed "$name"
  fi
}

echo "== Browser end-to-end (Chromium)"
run_node_suite e2e tests/e2e

echo "== Desktop end-to-end (Xvfb)"
# One file at a time: desktop tests share the display's mouse and keyboard focus.
NODE_TEST_CONCURRENCY=1 run_node_suite desktop tests/desktop xvfb-run -a -s "-screen 0 1920x1080x24"

echo "== Summary"
# A suite can fail outside its test cases (an unhandled error, a crash): say which.
((${#failed_suites[@]})) && echo "suites that exited with an error: ${failed_suites[*]}"
node scripts/summarize-junit.mjs "$RESULTS"/*.xml || status=1
exit $status
