#!/usr/bin/env bash
# Cross-builds Tavrel for Windows x64 with mingw-w64 into ./build-windows (Release): configures
# once, with the codecs of scripts/windows-deps.sh, then builds the given targets or everything.
# Its tests run under Wine: (cd build-windows && ctest).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup-debian.sh windows
deps=$(scripts/windows-deps.sh)

export CCACHE_SLOPPINESS=time_macros
# Configured once; again when the libraries moved to a new prefix (a changed recipe or compiler).
configured=$(sed -n 's/^TAVREL_WINDOWS_DEPS:[A-Z]*=//p' build-windows/CMakeCache.txt 2>/dev/null || true)
if [ ! -f build-windows/build.ninja ] || [ "$configured" != "$deps" ]; then
    cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE=cmake/MinGW-w64.cmake -DTAVREL_WINDOWS_DEPS="$deps"
fi
# Builds of the trees take turns: on two cores, two at once only slow each other.
flock /tmp/tavrel-build.lock cmake --build build-windows ${1:+--target "$@"}
