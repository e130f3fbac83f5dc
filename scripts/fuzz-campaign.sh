#!/usr/bin/env bash
# A long fuzz campaign outside CI: every fuzz target in turn (or the ones named) for the given time
# each, or until it has run FUZZ_RUNS inputs if that is set:
#   scripts/fuzz-campaign.sh [MINUTES [TARGET...]]     MINUTES default 10; TARGET as for
#                                                      scripts/fuzz-target.sh
# Two campaigns over different targets can run at once, one per core. The corpus grows across
# campaigns in build-asan/fuzz; every input that makes a target fail is copied into
# tests/fuzz/regressions/<target> as a regression case, and the campaign goes on with the next
# target. Ends with a table of inputs run per target and exits non-zero if any
# target failed.
set -uo pipefail
cd "$(dirname "$0")/.."

minutes="${1:-10}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(state support_state engine render_input)
[ -x build-asan/tests/fuzz/tavrel_state_fuzzer ] || scripts/build-checked.sh address || exit 1

# A generous hang limit: a campaign usually runs beside other work, at a low priority, and an input
# that takes a tenth of a second alone can then wait many seconds for the processor.
extra=(-timeout=120)
[ -n "${FUZZ_RUNS:-}" ] && extra+=("-runs=$FUZZ_RUNS")

failed=()
summary=""
for name in "${targets[@]}"; do
    echo "== $name: $minutes min${FUZZ_RUNS:+ or $FUZZ_RUNS inputs}"
    start=$(date +%s)
    if scripts/fuzz-target.sh "$name" $((minutes * 60)) "${extra[@]}"; then
        result=passed
    else
        result=FAILED
        failed+=("$name")
    fi
    stats="build-asan/fuzz/$name/stats"
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$stats" 2>/dev/null)
    summary+=$(printf '%-14s %-7s %12s inputs %6s s' "$name" "$result" "${runs:-?}" $(( $(date +%s) - start )))$'\n'
done

printf '\n%s' "$summary"
if [ ${#failed[@]} -gt 0 ]; then
    echo "Failed: ${failed[*]}; their inputs are in tests/fuzz/regressions" >&2
    exit 1
fi
