#!/usr/bin/env bash
# Builds everything and runs every test: the shipping build's tests, the same suite under
# AddressSanitizer + UndefinedBehaviorSanitizer + LeakSanitizer, the tests that run several
# threads under ThreadSanitizer, then a bounded run of every fuzz target. Editor and hosting
# tests get a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."

run_tests() {
    (cd "$1" && xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --output-on-failure -j 2)
}

scripts/setup-debian.sh
scripts/build.sh
run_tests build

scripts/build-checked.sh address
run_tests build-asan

scripts/build-checked.sh thread
run_tests build-tsan

scripts/fuzz.sh
