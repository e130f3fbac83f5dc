#!/usr/bin/env bash
# Configures (once) and builds the given targets, or everything, in ./build (Release).
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_SLOPPINESS=time_macros
if [ ! -f build/build.ninja ]; then
    cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
# Builds of the trees take turns: on two cores, two at once only slow each other.
flock /tmp/tavrel-build.lock cmake --build build ${1:+--target "$@"}
