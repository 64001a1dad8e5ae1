#!/usr/bin/env bash
# Builds every fuzz target with clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer in a
# build directory of its own, then runs each for a bounded time, starting from its seed corpus in
# fuzz/corpus/<target>/. New inputs it finds stay in <build>/fuzz-corpus/<target>/ (the repository's
# corpus is only read); a crashing input is written to <build>/fuzz-crashes/<target>/ and the run fails.
#
#   scripts/fuzz.sh [BUILD_DIR] [SECONDS]     (make fuzz: FUZZ_DIR, FUZZ_SECONDS, FUZZ_TARGETS, FUZZ_JOBS,
#                                             FUZZ_PARALLEL: targets run at once, default 1)
set -uo pipefail
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build-fuzz}"
SECONDS_EACH="${2:-60}"
JOBS="${FUZZ_JOBS:-2}"

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DBRIVAN_FUZZ=ON >/dev/null || exit 1
cmake --build "$BUILD" --target fuzz-targets -j "$JOBS" || exit 1

targets="${FUZZ_TARGETS:-$(cat "$BUILD/fuzz-targets.txt")}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$ROOT/fuzz/lsan.supp:print_suppressions=0}"
mkdir -p "$BUILD/fuzz-results"
rm -f "$BUILD"/fuzz-results/*

# One target's run; its one-line outcome goes to fuzz-results/<target>.
run_one() {
  local t="$1"
  local seeds="$ROOT/fuzz/corpus/$t" work="$BUILD/fuzz-corpus/$t" crashes="$BUILD/fuzz-crashes/$t"
  local log="$BUILD/fuzz-$t.log" result="$BUILD/fuzz-results/$t"
  mkdir -p "$work" "$crashes" "$seeds"
  echo "fuzz: $t for ${SECONDS_EACH}s"
  "$BUILD/fuzz/$t" "$work" "$seeds" -max_total_time="$SECONDS_EACH" -timeout=20 -rss_limit_mb=2560 \
    -max_len=65536 -print_final_stats=1 -artifact_prefix="$crashes/" >"$log" 2>&1
  local rc=$?
  local execs
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
  if [ $rc -ne 0 ]; then
    echo "$t: FAILED after ${execs:-?} executions (see $log and $crashes)" >"$result"
    grep -m 3 -E 'ERROR: |runtime error|SUMMARY' "$log" | sed 's/^/    /' >>"$result"
  else
    echo "$t: clean, ${execs:-?} executions in ${SECONDS_EACH}s" >"$result"
  fi
}

# FUZZ_PARALLEL targets at a time (each is one process; the server's targets run threads of their own).
parallel="${FUZZ_PARALLEL:-1}"
running=0
for t in $targets; do
  if [ "$running" -ge "$parallel" ]; then
    wait -n
    running=$((running - 1))
  fi
  run_one "$t" &
  running=$((running + 1))
done
wait

echo
failed=0
for t in $targets; do
  cat "$BUILD/fuzz-results/$t"
  grep -q FAILED "$BUILD/fuzz-results/$t" && failed=1
done
exit $failed
