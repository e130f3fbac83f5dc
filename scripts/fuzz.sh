#!/usr/bin/env bash
# The bounded fuzz run of every test run: each fuzz target of ./build-asan for a short time
# (FUZZ_SECONDS each, default 30; the support state reader, which is small, FUZZ_SUPPORT_SECONDS,
# default 20), two at a time. Builds ./build-asan first if it is not there. Fails after the first
# pair in which a target fails; see scripts/fuzz-target.sh for what counts as failing and what is kept.
set -euo pipefail
cd "$(dirname "$0")/.."

[ -x build-asan/tests/fuzz/tavrel_state_fuzzer ] || scripts/build-checked.sh address

seconds="${FUZZ_SECONDS:-30}"

# Two targets at a time, one on each core; each keeps its own log and corpus.
pair() {
    scripts/fuzz-target.sh "$1" "$2" & first=$!
    local status=0
    scripts/fuzz-target.sh "$3" "$4" || status=$?
    wait "$first" || status=$?
    return "$status"
}
pair state "$seconds" engine "$seconds"
pair render_input "$seconds" support_state "${FUZZ_SUPPORT_SECONDS:-20}"
