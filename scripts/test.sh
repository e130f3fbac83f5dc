#!/usr/bin/env bash
# Builds everything and runs every test. Editor and hosting tests get a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-debian.sh
scripts/build.sh

cd build
xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --output-on-failure -j 2
../scripts/fuzz.sh
