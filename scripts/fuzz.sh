#!/usr/bin/env bash
# Builds the state fuzzer with clang in ./build-fuzz (a tree of its own: the main build uses g++),
# writes its seed corpus and fuzzes the state and preset readers for a bounded time (FUZZ_SECONDS,
# default 60). Fails on any crash, sanitizer report, hang or broken promise of the readers (see
# tests/fuzz/StateFuzzer.cpp), prints the input that did it and leaves it in build-fuzz/artifacts.
set -euo pipefail
cd "$(dirname "$0")/.."

dir=build-fuzz
seconds="${FUZZ_SECONDS:-60}"

export CCACHE_SLOPPINESS=time_macros
if [ ! -f "$dir/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S tests/fuzz -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
# Builds of this tree and of ./build take turns: on two cores, two at once only slow each other.
flock /tmp/tavrel-build.lock cmake --build "$dir" --target tavrel_state_fuzzer tavrel_support_state_fuzzer tavrel_outside_number_tests

# The number readers' own tests first, under the same sanitizers.
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" "$dir/tavrel_outside_number_tests" --gtest_brief=1

# The seeds come from the code under test, so they always match the current state format. The
# corpus grows across local runs; CI starts from the seeds alone, plus every input that once
# failed (tests/fuzz/regressions), which each run replays first.
rm -rf "$dir/seeds" "$dir/artifacts"
mkdir -p "$dir/corpus" "$dir/artifacts"
"$dir/tavrel_state_fuzzer" --write-seeds "$dir/seeds"

# One worker: two in libFuzzer's fork mode ran only about 15 % more inputs in 60 s on two cores,
# which does not pay for their restarts and merging.
echo "Fuzzing the state and preset readers for ${seconds} s"
status=0
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$dir/tavrel_state_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/artifacts/" "$dir/corpus" "$dir/seeds" tests/fuzz/regressions \
    >"$dir/fuzz.log" 2>&1 || status=$?

if [ "$status" -ne 0 ]; then
    tail -n 120 "$dir/fuzz.log" # the report and the final statistics
    for input in "$dir"/artifacts/*; do
        [ -f "$input" ] || continue
        echo "Failing input $input (base64): $(base64 -w 0 "$input")"
        echo "Reproduce from the repository root: $dir/tavrel_state_fuzzer $input"
    done
    echo "The fuzzer failed (exit code $status); full log in $dir/fuzz.log" >&2
    exit 1
fi
grep -E '^stat::(number_of_executed_units|average_exec_per_sec|new_units_added|peak_rss_mb)' "$dir/fuzz.log" || true
echo "Fuzzing passed; log in $dir/fuzz.log"

# The support reminder's shared state file, for a shorter time: its reader is small.
support_seconds="${FUZZ_SUPPORT_SECONDS:-20}"
rm -rf "$dir/support-seeds"
mkdir -p "$dir/support-corpus"
"$dir/tavrel_support_state_fuzzer" --write-seeds "$dir/support-seeds"
echo "Fuzzing the support state reader for ${support_seconds} s"
status=0
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$dir/tavrel_support_state_fuzzer" -max_total_time="$support_seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$dir/artifacts/" "$dir/support-corpus" "$dir/support-seeds" \
    >"$dir/support-fuzz.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
    tail -n 80 "$dir/support-fuzz.log"
    for input in "$dir"/artifacts/*; do
        [ -f "$input" ] || continue
        echo "Failing input $input (base64): $(base64 -w 0 "$input")"
    done
    echo "The support state fuzzer failed (exit code $status); full log in $dir/support-fuzz.log" >&2
    exit 1
fi
grep -E '^stat::(number_of_executed_units|average_exec_per_sec)' "$dir/support-fuzz.log" || true
echo "Fuzzing of the support state passed; log in $dir/support-fuzz.log"
