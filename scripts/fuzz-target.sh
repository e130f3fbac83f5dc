#!/usr/bin/env bash
# Runs one fuzz target of ./build-asan for a given time:
#   scripts/fuzz-target.sh NAME SECONDS [extra libFuzzer flags...]
# NAME is state, support_state, engine or render_input (tavrel_NAME_fuzzer). The run starts from
# seeds the target writes itself (so they always match the current formats), the corpus kept in
# build-asan/fuzz/NAME/corpus by earlier local runs, and every input that once failed
# (tests/fuzz/regressions/NAME), which it replays first. A crash, sanitizer report, hang, memory
# blow-up or broken promise fails the run: the script prints the input (base64) and the command
# that reproduces it, and copies it into tests/fuzz/regressions/NAME so it is kept as a
# regression case once committed. The final statistics go to build-asan/fuzz/NAME/stats.
set -euo pipefail
cd "$(dirname "$0")/.."

name="${1:?usage: scripts/fuzz-target.sh NAME SECONDS [libFuzzer flags]}"
seconds="${2:?usage: scripts/fuzz-target.sh NAME SECONDS [libFuzzer flags]}"
shift 2

fuzzer="$PWD/build-asan/tests/fuzz/tavrel_${name}_fuzzer"
work="$PWD/build-asan/fuzz/$name"
regressions="$PWD/tests/fuzz/regressions/$name"
if [ ! -x "$fuzzer" ]; then
    echo "scripts/fuzz-target.sh: $fuzzer is not built; run scripts/build-checked.sh address" >&2
    exit 1
fi

rm -rf "$work/seeds" "$work/artifacts"
mkdir -p "$work/corpus" "$work/artifacts" "$regressions"
"$fuzzer" --write-seeds "$work/seeds"

# One worker: on two cores, libFuzzer's fork mode ran only about 15 % more inputs, which does not
# pay for its restarts and merging.
status=0
ASAN_OPTIONS="detect_leaks=1:abort_on_error=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$@" "$work/corpus" "$work/seeds" "$regressions" \
    >"$work/log" 2>&1 || status=$?

grep -E '^stat::' "$work/log" >"$work/stats" || true
if [ "$status" -ne 0 ]; then
    tail -n 120 "$work/log"
    for input in "$work"/artifacts/crash-* "$work"/artifacts/leak-* "$work"/artifacts/timeout-* "$work"/artifacts/oom-*; do
        [ -f "$input" ] || continue
        kept="$regressions/$(basename "$input")"
        cp "$input" "$kept"
        echo "Failing input (base64): $(base64 -w 0 "$input")"
        echo "Kept as $kept; reproduce from the repository root with: $fuzzer $kept"
    done
    echo "The $name fuzzer failed (exit code $status); full log in $work/log" >&2
    exit 1
fi
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/stats")
rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/stats")
echo "Fuzzing $name passed: ${runs:-?} inputs in $seconds s (${rate:-?}/s); log in $work/log"
