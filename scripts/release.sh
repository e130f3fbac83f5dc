#!/usr/bin/env bash
# Makes the release of the checked-out commit: in dist/ (or --out DIR)
#   tavrel_<version>_amd64.deb              the Debian package (bundles in /usr/lib/vst3 and
#                                           /usr/lib/lv2, the tools in /usr/bin, the docs)
#   tavrel-<version>-linux-x86_64.tar.gz    the same files for any distribution, with INSTALL
#   tavrel-<version>-source.tar.gz          the source it was built from, with its SOURCE-STAMP:
#                                           unpacked anywhere, this script rebuilds the same bytes
#   Tavrel-<version>-windows-x64-setup.exe  the Windows installer (the bundle into the common
#                                           VST3 folder, the tools and documents into Program
#                                           Files\QUILLMEREFX\Tavrel, an entry in Apps)
#   tavrel-<version>-windows-x64.zip        the same Windows files, with INSTALL.txt
#   SHA256SUMS                              for all five
#
# It builds from a clean export of the source in a temporary folder of its own, so nothing of the
# working tree (uncommitted changes, old build trees) gets in. The source is, in this order:
#   - the git repository whose top is this folder: its commit HEAD, dated by the commit;
#   - else the SOURCE-STAMP that the source tarball carries: its commit, date and files;
#   - else the tree as it stands, without build trees, when SOURCE_DATE_EPOCH is set (the commit
#     is then TAVREL_SOURCE_COMMIT, or "unknown").
# Two runs on the same source give the same bytes: every time stamp is SOURCE_DATE_EPOCH (the
# commit's unless the environment sets it; the compiler also takes it for the framework's __DATE__
# and __TIME__), archive members are sorted and owned by root, and the compressors store no names
# or times.
#
# The maker's addresses are build settings, handed on to CMake; the support address is also the
# package's maintainer address, and the web site its homepage:
#   scripts/release.sh [--out DIR] [-DTAVREL_WEBSITE=https://...] [-DTAVREL_SUPPORT_EMAIL=...]
#                      [-DTAVREL_IMPRINT=...]
# The compiler cache serves what it compiled before; CCACHE_DISABLE=1 compiles everything afresh.
set -euo pipefail
cd "$(dirname "$0")/.."
checkout=$PWD

usage() { sed -n '2,/^[^#]/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; }

out=dist
settings=()
while [ $# -gt 0 ]; do
    case "$1" in
        --out) [ $# -ge 2 ] || { echo "scripts/release.sh: --out needs a folder" >&2; exit 2; }; out=$2; shift 2 ;;
        --out=*) out=${1#--out=}; shift ;;
        -DTAVREL_WEBSITE=*|-DTAVREL_SUPPORT_EMAIL=*|-DTAVREL_IMPRINT=*) settings+=("$1"); shift ;;
        -h|--help) usage; exit 0 ;;
        *) echo "scripts/release.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
    esac
done

scripts/setup-debian.sh windows

source_of_release=$(scripts/release-source.sh describe)
commit=$(sed -n 's/^commit //p' <<<"$source_of_release")
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(sed -n 's/^source-date-epoch //p' <<<"$source_of_release")}
[[ $SOURCE_DATE_EPOCH =~ ^[0-9]{1,12}$ ]] \
    || { echo "scripts/release.sh: SOURCE_DATE_EPOCH must be seconds since 1970, not '$SOURCE_DATE_EPOCH'" >&2; exit 2; }
export TZ=UTC LC_ALL=C.UTF-8
umask 022

work=$(mktemp -d "${TMPDIR:-/tmp}/tavrel-release.XXXXXX")
trap 'rm -rf "$work"' EXIT
src=$work/src
scripts/release-source.sh export "$src" "$SOURCE_DATE_EPOCH"

# The build tree lies inside the export, as in a checkout, so the compiler cache sees the same
# relative paths as in any other clone. Without the time-macro sloppiness of everyday builds, the
# cache keys the framework's one file with __DATE__ by SOURCE_DATE_EPOCH.
build=$src/build
echo "Building Tavrel from $(sed -n 's/^origin //p' <<<"$source_of_release"), commit ${commit:0:12}, in $work"
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVREL_BUILD_TESTS=OFF -DTAVREL_BUILD_BENCH=OFF \
    -DTAVREL_CCACHE_SLOPPINESS= ${settings[@]+"${settings[@]}"} >"$work/configure.log" 2>&1 \
    || { cat "$work/configure.log" >&2; exit 1; }
flock /tmp/tavrel-build.lock cmake --build "$build" >"$work/build.log" 2>&1 \
    || { tail -n 60 "$work/build.log" >&2; echo "scripts/release.sh: the build failed" >&2; exit 1; }

version=$(cat "$build/package/version")
if grep -q '^Maintainer: .*@invalid>$' "$build/package/control"; then
    echo "scripts/release.sh: note: no -DTAVREL_SUPPORT_EMAIL, so the package names no maintainer address (lintian reports it)" >&2
fi
package=tavrel_${version}_amd64.deb
tarball=tavrel-${version}-linux-x86_64.tar.gz

#-------------------------------------------------------------------------------------------------
# The installed files, as `cmake --install` puts them under /usr, stripped as Debian strips them,
# with plain permissions and the commit's time.
stage=$work/stage
DESTDIR=$stage cmake --install "$build" --prefix /usr >"$work/install.log"
while IFS= read -r -d '' f; do
    if [[ $f == */usr/bin/* ]]; then
        strip --remove-section=.comment --remove-section=.note "$f"
    else
        strip --remove-section=.comment --remove-section=.note --strip-unneeded "$f"
    fi
done < <(find "$stage" -type f \( -path '*/usr/bin/*' -o -name '*.so' \) -print0)
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -type f -exec chmod 0644 {} +
chmod 0755 "$stage"/usr/bin/*

#-------------------------------------------------------------------------------------------------
# The package. Its dependencies on shared libraries come from the binaries (dpkg-shlibdeps); the
# libraries the framework opens only at run time are in the control template.
shlibs=$work/shlibs
mkdir -p "$shlibs/debian"
printf 'Source: tavrel\n\nPackage: tavrel\nArchitecture: amd64\n' >"$shlibs/debian/control"
mapfile -d '' binaries < <(find "$stage" -type f \( -path '*/usr/bin/*' -o -name '*.so' \) -print0 | sort -z)
shlibs_depends=$(cd "$shlibs" && dpkg-shlibdeps -O "${binaries[@]}" 2>"$work/shlibdeps.log" | sed -n 's/^shlibs:Depends=//p') \
    || { cat "$work/shlibdeps.log" >&2; exit 1; }
[ -n "$shlibs_depends" ] || { echo "scripts/release.sh: dpkg-shlibdeps found no dependencies" >&2; cat "$work/shlibdeps.log" >&2; exit 1; }

mkdir -p "$stage/DEBIAN"
installed_size=$(du -sk --apparent-size "$stage/usr" | cut -f1)
{
    sed "s/\${shlibs:Depends}/$shlibs_depends/" "$build/package/control"
} | sed "/^Description:/i Installed-Size: $installed_size" >"$stage/DEBIAN/control"
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +

artefacts=$work/dist
mkdir -p "$artefacts"
# One compressor thread: xz's output depends on how the work was split.
dpkg-deb --root-owner-group --threads-max=1 -Zxz -z9 --build "$stage" "$artefacts/$package" >/dev/null

#-------------------------------------------------------------------------------------------------
# The tarball: the same files under one folder, with INSTALL; bin/ and lib/ keep their places, so
# the tools find the bundle beside them wherever the folder goes.
top=tavrel-${version}-linux-x86_64
mkdir -p "$work/tar/$top"
cp -a "$stage/usr/." "$work/tar/$top/"
cp "$build/package/INSTALL" "$work/tar/$top/INSTALL"
chmod 0644 "$work/tar/$top/INSTALL"
find "$work/tar" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
tar --sort=name --format=gnu --owner=0 --group=0 --numeric-owner --mtime="@$SOURCE_DATE_EPOCH" \
    -C "$work/tar" -cf - "$top" | gzip -9n >"$artefacts/$tarball"

#-------------------------------------------------------------------------------------------------
# The source: the exported files and their stamp under one folder, as the tarball above packs.
source_tarball=tavrel-${version}-source.tar.gz
scripts/release-source.sh pack "$src" "tavrel-$version" "$artefacts/$source_tarball"

#-------------------------------------------------------------------------------------------------
# Windows, cross-built from the same export.
mapfile -t windows_artefacts < <("$src/scripts/release-windows.sh" "$src" "$work" "$artefacts" ${settings[@]+"${settings[@]}"})
[ "${#windows_artefacts[@]}" = 2 ] || { echo "scripts/release.sh: the Windows release failed" >&2; exit 1; }

(cd "$artefacts" && sha256sum "$package" "$tarball" "$source_tarball" "${windows_artefacts[@]}" >SHA256SUMS)

mkdir -p "$out"
for f in "$package" "$tarball" "$source_tarball" "${windows_artefacts[@]}" SHA256SUMS; do
    mv -f "$artefacts/$f" "$out/$f"
done

echo
echo "Tavrel $version from commit ${commit:0:12} (SOURCE_DATE_EPOCH $SOURCE_DATE_EPOCH):"
(cd "$out" && ls -l "$package" "$tarball" "$source_tarball" "${windows_artefacts[@]}" SHA256SUMS | awk '{ printf "  %-44s %10d bytes\n", $9, $5 }')
echo "  Depends: $(dpkg-deb -f "$out/$package" Depends)"
echo "in $(cd "$out" && pwd)"
