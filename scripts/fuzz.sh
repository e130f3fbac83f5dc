#!/usr/bin/env bash
# The bounded fuzz run of every test run: each fuzz target of ./build-asan for a short time
# (FUZZ_SECONDS each, default 30; the support state reader, which is small, FUZZ_SUPPORT_SECONDS,
# default 20). Builds ./build-asan first if it is not there. Fails on the first target that fails;
# see scripts/fuzz-target.sh for what counts as failing and what is kept.
set -euo pipefail
cd "$(dirname "$0")/.."

[ -x build-asan/tests/fuzz/tavrel_state_fuzzer ] || scripts/build-checked.sh address

seconds="${FUZZ_SECONDS:-30}"
scripts/fuzz-target.sh state "$seconds"
scripts/fuzz-target.sh engine "$seconds"
scripts/fuzz-target.sh render_input "$seconds"
scripts/fuzz-target.sh support_state "${FUZZ_SUPPORT_SECONDS:-20}"
