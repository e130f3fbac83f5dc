#!/usr/bin/env bash
# The libraries of the Windows build, cross-built with mingw-w64 as static libraries from Debian
# 12's own source packages: the image and audio codecs libjpeg-turbo, libpng, FLAC, Ogg and Vorbis
# (zlib comes from Debian's libz-mingw-w64-dev), which Debian's framework package leaves out and
# Debian builds for Linux only, and Google Benchmark for the benchmarks.
#
#   scripts/windows-deps.sh            prints the prefix (include/, lib/), building it when missing
#
# The sources come through apt from the machine's own mirror (apt checks the archive's signature
# and each file's checksum), with a private sources list and state folder, so the machine's apt
# is left as it is. Everything is cached outside the source tree, under
# ${TAVREL_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-~/.cache}/tavrel/windows-deps}, in a folder named
# by the toolchain's version and this script's contents: a second build fetches and compiles
# nothing, and a changed recipe or compiler builds afresh beside the old one.
set -euo pipefail
cd "$(dirname "$0")/.."
checkout=$PWD

packages=(libjpeg-turbo libpng1.6 libogg flac libvorbis benchmark)
cross=x86_64-w64-mingw32

say() { echo "scripts/windows-deps.sh: $*" >&2; }
command -v $cross-g++-posix >/dev/null || { say "$cross-g++-posix is missing (scripts/setup-debian.sh windows installs it)"; exit 1; }

recipe=$( { cat "$0" cmake/MinGW-w64.cmake; $cross-g++-posix --version | head -n 1; } | sha256sum | cut -c1-16)
cache=${TAVREL_WINDOWS_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tavrel/windows-deps}
prefix=$cache/$recipe
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tavrel-windows-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT
rm -rf "$prefix"
mkdir -p "$prefix"

#-------------------------------------------------------------------------------------------------
# deb-src entries for the mirrors this machine already uses for its binary packages.
apt_state=$work/apt
mkdir -p "$apt_state/lists/partial" "$apt_state/cache/archives/partial" "$apt_state/sources.list.d"
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$list" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]/deb-src /p' "$list"
done >"$apt_state/sources.list"
for sources in /etc/apt/sources.list.d/*.sources; do
    [ -f "$sources" ] || continue
    # deb822: every stanza that serves binary packages serves its sources too.
    awk 'BEGIN { RS = ""; ORS = "\n\n" }
         /(^|\n)Types:[^\n]*(^|[ \t])deb([ \t]|\n|$)/ { sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); print }' \
        "$sources" >"$apt_state/sources.list.d/$(basename "$sources")"
done
apt_options=(-o "Dir::Etc::SourceList=$apt_state/sources.list" -o "Dir::Etc::SourceParts=$apt_state/sources.list.d"
             -o "Dir::State::Lists=$apt_state/lists" -o "Dir::Cache=$apt_state/cache" -o "Debug::NoLocking=1"
             -o "APT::Sandbox::User=root")
say "fetching the sources of ${packages[*]} from this machine's Debian mirror"
apt-get -qq "${apt_options[@]}" update >"$work/apt.log" 2>&1 || { cat "$work/apt.log" >&2; exit 1; }
mkdir -p "$work/src"
# The newest source apt knows of; where the mirror does not carry it (a security update whose
# sources it lacks), the release's own.
for p in "${packages[@]}"; do
    (cd "$work/src" && apt-get -qq "${apt_options[@]}" source --download-only "$p") >>"$work/apt.log" 2>&1 \
        || { say "note: the newest source of $p cannot be fetched here; taking bookworm's own"
             rm -f "$work/src/${p}_"*
             (cd "$work/src" && apt-get -qq "${apt_options[@]}" source --download-only "$p/bookworm") >>"$work/apt.log" 2>&1; } \
        || { cat "$work/apt.log" >&2; say "could not fetch the source of $p"; exit 1; }
done
for dsc in "$work"/src/*.dsc; do
    (cd "$work/src" && dpkg-source --no-check -x "$(basename "$dsc")") >>"$work/apt.log" 2>&1 \
        || { cat "$work/apt.log" >&2; say "could not unpack $dsc"; exit 1; }
done

#-------------------------------------------------------------------------------------------------
# Static, position-independent where it matters, without programs, tests or documentation.
build() {
    local name=$1; shift
    local source
    source=$(find "$work/src" -mindepth 1 -maxdepth 1 -type d -name "$name-*" | head -n 1)
    [ -n "$source" ] || { say "no unpacked source for $name"; exit 1; }
    say "building $(basename "$source")"
    cmake -S "$source" -B "$work/build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$checkout/cmake/MinGW-w64.cmake" -DTAVREL_WINDOWS_DEPS="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DCMAKE_PREFIX_PATH=/ -DBUILD_SHARED_LIBS=OFF "$@" >"$work/$name.log" 2>&1 \
        && cmake --build "$work/build-$name" >>"$work/$name.log" 2>&1 \
        && cmake --install "$work/build-$name" >>"$work/$name.log" 2>&1 \
        || { tail -n 40 "$work/$name.log" >&2; say "building $name failed"; exit 1; }
}

build libjpeg-turbo -DENABLE_SHARED=OFF -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
# The framework's JPEG reader also includes the library's internal header, which it does not install.
cp "$(find "$work/src" -maxdepth 2 -path '*/libjpeg-turbo-*/jpegint.h' | head -n 1)" "$prefix/include/"
# The library's Windows configuration leaves out its `boolean` when rpcndr.h (which windows.h
# pulls in) has declared one already. The framework includes jpeglib.h inside a namespace of its
# own and names that namespace's `boolean`, which then does not exist. Declaring it always is the
# same type (unsigned char, as rpcndr.h has it), so the library's interface is unchanged.
sed -i '/^#ifndef __RPCNDR_H__/{N;N;s/^#ifndef __RPCNDR_H__[^\n]*\n\(typedef unsigned char boolean;\)\n#endif/\1/}' "$prefix/include/jconfig.h"
grep -q '^typedef unsigned char boolean;' "$prefix/include/jconfig.h" && ! grep -q '__RPCNDR_H__' "$prefix/include/jconfig.h" \
    || { say "libjpeg-turbo's jconfig.h does not declare boolean as expected"; exit 1; }
build libpng1.6 -DPNG_SHARED=OFF -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DZLIB_ROOT=/usr/$cross
build libogg -DINSTALL_DOCS=OFF
build flac -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF \
    -DBUILD_CXXLIBS=OFF -DWITH_OGG=OFF -DWITH_STACK_PROTECTOR=OFF
build libvorbis
build benchmark -DGIT_VERSION="$(find "$work/src" -maxdepth 1 -name "benchmark_*.orig.tar.*" | sed "s/.*benchmark_\([0-9.]*\)\.orig.*/\1/")" -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF \
    -DBENCHMARK_ENABLE_INSTALL=ON -DBENCHMARK_INSTALL_DOCS=OFF

# The licences of what the Windows binaries carry, for their third-party notices: Debian's own
# statement of each source package.
mkdir -p "$prefix/share/licenses"
for p in libjpeg-turbo libpng1.6 libogg flac libvorbis; do
    copyright=$(find "$work/src" -mindepth 3 -maxdepth 3 -path "*/$p-*/debian/copyright" | head -n 1)
    [ -n "$copyright" ] || { say "no debian/copyright in the source of $p"; exit 1; }
    cp "$copyright" "$prefix/share/licenses/$p.copyright"
done

touch "$prefix/.complete"
echo "$prefix"
