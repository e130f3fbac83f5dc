#!/usr/bin/env bash
# Shows Tavrel at work: installs what is missing, builds the plug-in and tavrel-render, installs
# Tavrel.vst3 into ~/.vst3 and Tavrel.lv2 into ~/.lv2, then renders the project's synthesised
# demo stack (a kick's click, body and tail and a bass line, one Tavrel on each, all in Group A)
# through the installed VST3 bundle, and says where the processed layers, the report and the
# pictures are.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-debian.sh
scripts/build.sh Tavrel_VST3 Tavrel_LV2 tavrel-render

# Each bundle replaces the one installed before, whole.
install_bundle() {
    local bundle
    bundle=$(find build/source/plugin/Tavrel_artefacts -type d -name "$1" | head -n 1)
    mkdir -p "$2"
    rm -rf "${2:?}/$1"
    cp -R "$bundle" "$2/"
    echo "Installed $2/$1"
}
install_bundle Tavrel.vst3 "$HOME/.vst3"
install_bundle Tavrel.lv2 "$HOME/.lv2"
# What an LV2 host finds there (lilv-utils, as Ardour and Carla read it).
lv2info urn:quillmerefx:tavrel | sed -n '3,5p'
echo

demo="$PWD/build/demo"
build/tools/tavrel-render --plugin "$HOME/.vst3/Tavrel.vst3" --demo "$demo" --out "$demo/render" --delta --snapshots

echo
echo "Demo layers and stack file: $demo"
echo "Processed layers, removed signal (*.delta.wav), report.json, pictures (*.png) and each layer's"
echo "plug-in window at the end (*.editor.png): $demo/render"
