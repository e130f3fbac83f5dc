#!/usr/bin/env bash
# Installs what building and testing Tavrel needs on Debian 12, and nothing when it is all there.
#   scripts/setup-debian.sh            for Linux
#   scripts/setup-debian.sh windows    also for cross-building for Windows and testing under Wine
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config ccache
    # The faces the window embeds.
    fonts-dejavu-core
    # The release step reads the commit, its date and its files from a git checkout.
    git
    juce-modules-source
    libgtest-dev libbenchmark-dev libtsan2
    clang libclang-rt-14-dev
    # The checking trees' reports name functions only through the symbolizer, and the
    # sanitizer suppressions match those names: without it every suppression silently misses.
    llvm-14
    xvfb xauth libxtst-dev
    lilv-utils
    # The release checks: the package is read by lintian as Debian reads every package.
    lintian
    # The manual page's own check (man --warnings, with groff).
    man-db
    # A lived-in LV2 world, as on a producer's machine: the LV2 core bundles every LV2 developer
    # has and a package of real LV2 plug-ins in /usr/lib/lv2. The hosting tests must
    # pass beside them and still load the bundle they built.
    lv2-dev ardour-lv2-plugins
    sonic-pi-samples
)
if [ "${1:-}" = windows ]; then
    packages+=(
        # The cross compiler with POSIX threads (std::thread and friends), its binutils, zlib
        # for Windows, and Wine to run what it builds.
        g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 libz-mingw-w64-dev wine64
        # GoogleTest's sources, built for Windows with the tests.
        googletest
        # The Windows release: its installer and its zip.
        nsis zip unzip
    )
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi

echo "Installing: ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
