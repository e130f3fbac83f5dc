#!/bin/sh
# The Windows build's tavrel-render.exe under Wine against the Linux build's tavrel-render, on
# one commit: the demo stack and a stack of Debian's sonic-pi samples rendered by both through
# their own Tavrel.vst3, compared sample for sample (at most 1e-4 apart) and by what their
# reports say (roles, onsets, cut bands); the demo's windows drawn by both at 100 % and 200 %,
# kept side by side for a person to look at.
#
#   compare-windows-render.sh LINUX_TREE WINDOWS_TREE
#
# Exit code 77 (a skip, for ctest) when the Linux tree has not been built.
set -eu
linux=$1
windows=$2
render=$linux/tools/tavrel-render
compare=$linux/tests/tavrel-render-compare
if [ ! -x "$render" ] || [ ! -x "$compare" ]; then
    echo "needs the Linux build tree at $linux (scripts/build.sh) to compare with"
    exit 77
fi
exe=$windows/tools/tavrel-render.exe
wine=$windows/wine-run
work=$windows/render-comparison
artifacts=$windows/test-artifacts
samples=/usr/share/sonic-pi/samples
rm -rf "$work"
mkdir -p "$work" "$artifacts"
summary=$artifacts/render-comparison.txt
: >"$summary"
say() { echo "$*" | tee -a "$summary"; }
fail() { say "FAILED: $*"; exit 1; }

# The demo stack as each tool synthesises it: the same input files on both systems.
"$render" --demo "$work/linux-demo" --demo-only >"$work/log" 2>&1 || { cat "$work/log"; fail "the Linux demo"; }
"$wine" "$exe" --demo "$work/windows-demo" --demo-only >"$work/log" 2>&1 || { cat "$work/log"; fail "the Windows demo"; }
for f in click.wav body.wav tail.wav bass.wav; do
    cmp -s "$work/linux-demo/$f" "$work/windows-demo/$f" || fail "the demo's $f is not the same on both systems"
done
say "the demo stack's inputs: the same bytes on both systems"

# A stack of recorded samples: loops, a bass, a pad and a click, at a block size that is no
# power of two.
cat >"$work/sonic-pi.json" <<STACK
{"group": "C", "blockSize": 333, "layers": [
  {"file": "$samples/loop_amen.flac", "name": "amen", "complement": 0.8},
  {"file": "$samples/bass_voxy_c.flac", "name": "bass", "program": "Bass Stack"},
  {"file": "$samples/ambi_choir.flac", "name": "choir", "complement": 1.0, "preserve": 0.2},
  {"file": "$samples/elec_twip.flac", "name": "twip", "leader": true}
]}
STACK

run_both() {
    name=$1
    shift
    "$render" "$@" --out "$work/linux-render-$name" >"$work/log" 2>&1 || { cat "$work/log"; fail "the Linux render of $name"; }
    "$wine" "$exe" "$@" --out "$work/windows-render-$name" >"$work/log" 2>&1 || { cat "$work/log"; fail "the Windows render of $name"; }
}

status=0
for stack in demo sonic-pi; do
    if [ "$stack" = demo ]; then
        run_both demo --stack "$work/linux-demo/demo.json" --snapshots
        run_both demo-200 --stack "$work/linux-demo/demo.json" --snapshot-scale 200
    else
        run_both sonic-pi --stack "$work/sonic-pi.json"
    fi
    say "== $stack: Linux | Windows"
    "$compare" "$work/linux-render-$stack" "$work/windows-render-$stack" >"$work/compared" 2>&1 || status=1
    tee -a "$summary" <"$work/compared"
done

# The windows, for a person to look at: the same layout, texts and colours on both systems.
for scale in 100 200; do
    from=demo
    [ "$scale" = 100 ] || from=demo-200
    for system in linux windows; do
        mkdir -p "$artifacts/render-$system-$scale"
        cp "$work/$system-render-$from"/*.editor.png "$artifacts/render-$system-$scale/"
    done
done
say "the windows drawn by both at 100 % and 200 %: $artifacts/render-linux-100 ... render-windows-200"
[ "$status" = 0 ] || fail "the renders differ beyond what is allowed"
