#!/usr/bin/env bash
# Runs every test of the window and hosting executables of a built tree (default ./build) alone,
# each in a process of its own under a fresh X server of its own (plain xvfb-run, which forgets
# everything a client made once the client is gone), as `ctest -R` on one test does. A test that
# passes only after the tests before it fails here. Prints one line per failure and a summary.
set -uo pipefail
cd "$(dirname "$0")/.."
tree="${1:-build}"

mapfile -t names < <(cd "$tree" && ctest -N -L '^(display|hosting)$' | sed -n 's/^ *Test *#[0-9]*: //p')
passed=0
failed=0
for name in "${names[@]}"; do
    pattern="^$(printf '%s' "$name" | sed 's/[][\.*^$+?(){}|]/\\&/g')\$"
    if (cd "$tree" && xvfb-run -a ctest -R "$pattern" --output-on-failure >"/tmp/tavrel-alone.log" 2>&1); then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAILED alone: $name"
        tail -n 40 /tmp/tavrel-alone.log
    fi
done
echo "alone: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
