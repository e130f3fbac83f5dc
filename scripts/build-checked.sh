#!/usr/bin/env bash
# Configures (once) and builds a checking tree: "address" in ./build-asan (ASan, LSan and UBSan over
# every test, the hosted bundle, the tools and the fuzz targets) or "thread" in ./build-tsan
# (TSan over the tests that run several threads). The address tree links the JUCE modules of
# ./build, so run scripts/build.sh first; the thread tree compiles them itself, instrumented, since
# ThreadSanitizer cannot see the ordering that the framework's own atomics give (its strings'
# reference counts, for one) in code it did not instrument. See cmake/TavrelSanitizers.cmake.
set -euo pipefail
cd "$(dirname "$0")/.."

kind="${1:?usage: scripts/build-checked.sh address|thread}"
case "$kind" in
    address) dir=build-asan ;;
    thread)  dir=build-tsan ;;
    *) echo "scripts/build-checked.sh: unknown kind '$kind' (address or thread)" >&2; exit 2 ;;
esac

if [ "$kind" = address ] && [ ! -f build/libtavrel_juce_base.a ]; then
    echo "scripts/build-checked.sh: ./build has no JUCE libraries yet; run scripts/build.sh first" >&2
    exit 1
fi

export CCACHE_SLOPPINESS=time_macros
if [ ! -f "$dir/build.ninja" ]; then
    # clang: its libFuzzer is what the fuzz targets need, and both sanitizers are at home there.
    # The web site and support address stay empty, as in any build that is not a release.
    CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DTAVREL_SANITIZER="$kind" -DTAVREL_PREBUILT_JUCE_DIR="$([ "$kind" = address ] && echo "$PWD/build")" \
        -DTAVREL_BUILD_BENCH=OFF -DTAVREL_BUILD_TOOLS="$([ "$kind" = address ] && echo ON || echo OFF)" \
        -DTAVREL_WEBSITE= -DTAVREL_SUPPORT_EMAIL=
fi
# Builds of the trees take turns: on two cores, two at once only slow each other.
flock /tmp/tavrel-build.lock cmake --build "$dir"
