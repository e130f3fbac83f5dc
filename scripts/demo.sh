#!/usr/bin/env bash
# Shows Tavrel at work: installs what is missing, builds the plug-in and tavrel-render, installs
# Tavrel.vst3 into ~/.vst3, then renders the project's synthesised demo stack (a kick's click,
# body and tail and a bass line, one Tavrel on each, all in Group A) through the installed
# bundle, and says where the processed layers, the report and the pictures are.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-debian.sh
scripts/build.sh Tavrel_VST3 tavrel-render

bundle=$(find build/source/Tavrel_artefacts -type d -name Tavrel.vst3 | head -n 1)
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Tavrel.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Tavrel.vst3"
echo

demo="$PWD/build/demo"
build/tools/tavrel-render --plugin "$HOME/.vst3/Tavrel.vst3" --demo "$demo" --out "$demo/render" --delta --snapshots

echo
echo "Demo layers and stack file: $demo"
echo "Processed layers, removed signal (*.delta.wav), report.json, pictures (*.png) and each layer's"
echo "plug-in window at the end (*.editor.png): $demo/render"
