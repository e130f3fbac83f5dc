#!/usr/bin/env bash
# Writes the Windows installer of a staged release with NSIS (packaging/windows/Tavrel.nsi), for
# scripts/release-windows.sh and the release checks (which make an older version from the same
# files to upgrade from):
#
#   scripts/windows-installer.sh STAGE VERSION SETUP.exe ICON.ico [WEBSITE]
#
# STAGE holds VST3/Tavrel.vst3 and program/, with the release's times and modes. The lists of
# files the installer puts in place and the uninstaller takes away are written here, in one order.
set -euo pipefail
stage=$1
version=$2
setup=$3
icon=$4
website=${5:-}
here=$(cd "$(dirname "$0")/.." && pwd)

lists=$(mktemp -d "${TMPDIR:-/tmp}/tavrel-nsis.XXXXXX")
trap 'rm -rf "$lists"' EXIT
windows_path() { printf '%s' "$1" | tr '/' '\\'; }
files() { (cd "$stage" && find . -type f | sed 's,^\./,,' | LC_ALL=C sort); }
{
    current=
    while IFS= read -r f; do
        folder=$(dirname "$f")
        case "$folder" in
            program) target='$INSTDIR' ;;
            program/*) target="\$INSTDIR\\$(windows_path "${folder#program/}")" ;;
            VST3*) target="\$COMMONFILES64\\$(windows_path "$folder")" ;;
            *) echo "windows-installer.sh: $f is neither in VST3/ nor in program/" >&2; exit 1 ;;
        esac
        if [ "$target" != "$current" ]; then
            echo "SetOutPath \"$target\""
            current=$target
        fi
        echo "File \"\${STAGE}/$f\""
    done < <(files)
} >"$lists/install-files.nsh"
{
    while IFS= read -r f; do
        case "$f" in
            program/*) echo "Delete \"\$INSTDIR\\$(windows_path "${f#program/}")\"" ;;
            VST3/*) echo "Delete \"\$COMMONFILES64\\$(windows_path "$f")\"" ;;
        esac
    done < <(files)
    # The bundle's folders and the program folder's own, deepest first.
    while IFS= read -r d; do
        echo "RMDir \"\$COMMONFILES64\\$(windows_path "$d")\""
    done < <(cd "$stage" && find VST3/Tavrel.vst3 -type d | LC_ALL=C sort -r)
    while IFS= read -r d; do
        echo "RMDir \"\$INSTDIR\\$(windows_path "${d#program/}")\""
    done < <(cd "$stage" && find program -mindepth 1 -type d | LC_ALL=C sort -r)
} >"$lists/uninstall-files.nsh"

installed_kb=$(du -sk --apparent-size "$stage" | cut -f1)
defines=(-DVERSION="$version" -DSTAGE="$stage" -DLISTS="$lists" -DOUTFILE="$setup" -DICON="$icon" -DSIZE_KB="$installed_kb")
[ -z "$website" ] || defines+=(-DWEBSITE="$website")
rm -f "$setup"
makensis -V2 -NOCD "${defines[@]}" "$here/packaging/windows/Tavrel.nsi"
