#!/usr/bin/env bash
# Builds the plug-in, installs Tavrel.vst3 into ~/.vst3 and loads the installed bundle through
# VST3 hosting to show what a host sees.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-debian.sh
scripts/build.sh Tavrel_VST3 tavrel-inspect

bundle=$(find build/source/Tavrel_artefacts -type d -name Tavrel.vst3 | head -n 1)
mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Tavrel.vst3"
cp -R "$bundle" "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Tavrel.vst3"
echo

build/tools/tavrel-inspect "$HOME/.vst3/Tavrel.vst3"
