#!/usr/bin/env bash
# The Windows half of a release, for scripts/release.sh: cross-builds the exported source for
# Windows x64, stages what a Windows producer installs and writes into ARTEFACTS
#   Tavrel-<version>-windows-x64-setup.exe   the installer (NSIS)
#   tavrel-<version>-windows-x64.zip         the same files, with INSTALL.txt
#
#   scripts/release-windows.sh SOURCE WORK ARTEFACTS [-DTAVREL_WEBSITE=...] [...]
#
# SOURCE is the exported tree (with its SOURCE-STAMP), WORK a folder of its own to build and stage
# in; SOURCE_DATE_EPOCH, TZ=UTC and the umask are the caller's, so every time and mode is the
# release's. Nothing here writes outside WORK and ARTEFACTS.
set -euo pipefail
src=$1
work=$2
artefacts=$3
shift 3
settings=("$@")
cross=x86_64-w64-mingw32
say() { echo "scripts/release-windows.sh: $*" >&2; }

deps=$("$src/scripts/windows-deps.sh")

# The build tree lies inside the export, as in a checkout, so the compiler cache sees the same
# relative paths as in any clone; as for Linux, without the time-macro sloppiness.
build=$src/build-windows
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$src/cmake/MinGW-w64.cmake" \
    -DTAVREL_WINDOWS_DEPS="$deps" -DTAVREL_BUILD_TESTS=OFF -DTAVREL_BUILD_BENCH=OFF -DTAVREL_CCACHE_SLOPPINESS= \
    ${settings[@]+"${settings[@]}"} >"$work/configure-windows.log" 2>&1 \
    || { cat "$work/configure-windows.log" >&2; exit 1; }
flock /tmp/tavrel-build.lock cmake --build "$build" >"$work/build-windows.log" 2>&1 \
    || { tail -n 60 "$work/build-windows.log" >&2; say "the Windows build failed"; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { say "no project version in $build"; exit 1; }

#-------------------------------------------------------------------------------------------------
# What is installed: the bundle, and the program folder's tools and documents, the texts with the
# line ends Windows programs expect.
stage=$work/windows-stage
rm -rf "$stage"
mkdir -p "$stage/VST3" "$stage/program"
cp -R "$build/source/plugin/Tavrel_artefacts/Release/VST3/Tavrel.vst3" "$stage/VST3/"
cp "$build/tools/tavrel-render.exe" "$build/tools/tavrel-inspect.exe" "$stage/program/"
while IFS= read -r -d '' f; do
    "$cross-strip" --strip-unneeded "$f"
done < <(find "$stage" -type f \( -name '*.exe' -o -name '*.vst3' \) -print0)
crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }
crlf "$src/README.md" "$stage/program/README.md"
crlf "$src/LICENSE" "$stage/program/LICENSE.txt"
crlf "$build/THIRD-PARTY-NOTICES.txt" "$stage/program/THIRD-PARTY-NOTICES.txt"
for page in tavrel-render tavrel-inspect; do
    # The manual pages as plain text: groff's ASCII output without its overstrikes.
    groff -t -man -Tascii -P-cbou "$src/docs/$page.1" 2>/dev/null >"$work/$page.txt" \
        || { say "could not format docs/$page.1"; exit 1; }
    crlf "$work/$page.txt" "$stage/program/$page.txt"
done
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

#-------------------------------------------------------------------------------------------------
# The installer.
setup=Tavrel-${version}-windows-x64-setup.exe
website=$(sed -n 's/^TAVREL_WEBSITE:STRING=//p' "$build/CMakeCache.txt")
"$src/scripts/windows-installer.sh" "$stage" "$version" "$artefacts/$setup" "$build/source/editor/artwork/Tavrel.ico" "$website" \
    >"$work/makensis.log" 2>&1 || { cat "$work/makensis.log" >&2; say "the installer could not be made"; exit 1; }

#-------------------------------------------------------------------------------------------------
# The zip: the installer's files under one folder (the bundle beside the tools, which find it
# there), and INSTALL.txt; members in one order, every time the release's, no owners.
top=tavrel-${version}-windows-x64
zipdir=$work/windows-zip
rm -rf "$zipdir"
mkdir -p "$zipdir/$top"
cp -R "$stage/VST3/Tavrel.vst3" "$zipdir/$top/"
cp "$stage/program/." -R "$zipdir/$top/"
sed "s/@PROJECT_VERSION@/$version/g" "$src/packaging/windows/INSTALL.txt.in" >"$work/INSTALL.txt"
crlf "$work/INSTALL.txt" "$zipdir/$top/INSTALL.txt"
chmod 0644 "$zipdir/$top/INSTALL.txt"
find "$zipdir" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
zip=tavrel-${version}-windows-x64.zip
rm -f "$artefacts/$zip"
(cd "$zipdir" && find "$top" | LC_ALL=C sort | zip -q -X -9 -@ "$artefacts/$zip")

echo "$setup"
echo "$zip"
