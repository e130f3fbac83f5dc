#!/usr/bin/env bash
# Makes the picture of the window the README shows, docs/tavrel-window.png: the Body layer's window
# in the project's demo stack (a kick's click, body and tail and a bass line, one Tavrel on each,
# all in Group A), drawn by the built plug-in itself through tavrel-render --snapshots at the
# moment the group had sorted its layers out. Run it again whenever the window changes.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-debian.sh
scripts/build.sh Tavrel_VST3 tavrel-render

work=$(mktemp -d "${TMPDIR:-/tmp}/tavrel-window-picture.XXXXXX")
trap 'rm -rf "$work"' EXIT
# A home of its own, so that no Tavrel installed for the user is drawn instead of the built one.
mkdir -p "$work/home"
HOME=$work/home xvfb-run -a build/tools/tavrel-render --demo "$work/demo" --out "$work/render" --snapshots >"$work/render.log" \
    || { cat "$work/render.log" >&2; exit 1; }
cp "$work/render/body.editor.png" docs/tavrel-window.png
echo "docs/tavrel-window.png: $(grep 'Windows drawn at' "$work/render.log")"
