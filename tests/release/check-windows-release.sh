#!/bin/sh
# The Windows release as a producer meets it, under Wine in prefixes of this check's own:
#   - the installer runs silently and puts every file where it belongs, its entry in Apps included;
#   - the installed tavrel-render.exe renders the demo stack through the installed bundle, byte for
#     byte as the Windows build tree's tavrel-render.exe does through the tree's bundle;
#   - installing the same version again, and installing over an older build (the same files
#     with another version number and one file more), leaves one installation;
#   - the silent uninstall removes every file and registry key the installer made, and nothing
#     else (a plug-in of someone else's in the VST3 folder, another product of the maker);
#   - the zip's files are the installer's files, its uninstaller aside, plus INSTALL.txt.
#
#   check-windows-release.sh RELEASE_FOLDER WINDOWS_TREE
#
# Exit code 77 (a skip, for ctest) when there is no release to check.
set -eu
release=$1
tree=$2
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$tree/CMakeCache.txt")
setup=$release/Tavrel-$version-windows-x64-setup.exe
zip=$release/tavrel-$version-windows-x64.zip
if [ ! -f "$setup" ] || [ ! -f "$zip" ]; then
    echo "no Windows release in $release (scripts/release.sh makes one)"
    [ -z "${TAVREL_RELEASE_REQUIRED:-}" ] || exit 1
    exit 77
fi
source=$(cd "$(dirname "$0")/../.." && pwd)
wine=$(sed -n 's/^TAVREL_WINE64:FILEPATH=//p' "$tree/CMakeCache.txt")
server=$(dirname "$wine")/wineserver
work=$tree/release-check
rm -rf "$work"
mkdir -p "$work"
fail() { echo "FAILED: $*"; exit 1; }

export WINEDEBUG=-all LC_ALL=C.UTF-8 WINEDLLOVERRIDES="mscoree,mshtml="
fresh_prefix() {
    export WINEPREFIX="$work/$1"
    "$wine" wineboot --init >/dev/null 2>&1
    "$server" -w
    # Wine settles some keys of its own the first time a program runs after the prefix is made
    # (the network cards): before the snapshot, not between it and the check.
    "$wine" cmd.exe /c exit </dev/null >/dev/null 2>&1
    "$server" -w
}
run() { "$wine" "$@" </dev/null >>"$work/wine.log" 2>&1; }
settle() { "$server" -w; } # the server writes the registry to its files as it ends
programs() { echo "$WINEPREFIX/drive_c/Program Files/QUILLMEREFX/Tavrel"; }
vst3() { echo "$WINEPREFIX/drive_c/Program Files/Common Files/VST3"; }
# What an installation can have touched: the files below Program Files, and the machine's
# registry keys (names only; Wine stamps every key with a time), and the values of the entry.
files_now() { (cd "$WINEPREFIX/drive_c" && find "Program Files" "Program Files (x86)" ProgramData 2>/dev/null | LC_ALL=C sort); }
keys_now() { sed -n 's/^\(\[[^]]*\]\).*/\1/p' "$WINEPREFIX/system.reg" | LC_ALL=C sort; }
entry() { sed -n '/^\[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Tavrel\]/,/^$/p' "$WINEPREFIX/system.reg"; }
entries() { grep -c '^\[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Tavrel\]' "$WINEPREFIX/system.reg" || true; }

# The zip's files, as the installer's files should be.
mkdir -p "$work/zip"
(cd "$work/zip" && unzip -q "$zip")
top=$work/zip/tavrel-$version-windows-x64
[ -d "$top" ] || fail "the zip has no folder tavrel-$version-windows-x64"
[ -f "$top/INSTALL.txt" ] || fail "the zip has no INSTALL.txt"

#-------------------------------------------------------------------------------------------------
echo "== A fresh installation, run again, and removed"
fresh_prefix plain
files_before=$work/plain-files-before
keys_before=$work/plain-keys-before
files_now >"$files_before"
keys_now >"$keys_before"
run "$setup" /S || fail "the silent installer failed"
settle
for f in tavrel-render.exe tavrel-inspect.exe tavrel-render.txt tavrel-inspect.txt README.md LICENSE.txt THIRD-PARTY-NOTICES.txt Uninstall.exe; do
    [ -f "$(programs)/$f" ] || fail "no $f in Program Files\\QUILLMEREFX\\Tavrel"
done
[ -f "$(vst3)/Tavrel.vst3/Contents/x86_64-win/Tavrel.vst3" ] || fail "no Tavrel.vst3 in the common VST3 folder"
entry | grep -qx '"DisplayName"="Tavrel"' || fail "no entry in Apps: $(entry)"
entry | grep -qx "\"DisplayVersion\"=\"$version\"" || fail "the entry in Apps names no version $version"
entry | grep -qx '"Publisher"="QUILLMEREFX"' || fail "the entry in Apps names no publisher"
entry | grep -q '^"DisplayIcon"=".*Uninstall.exe,0"$' || fail "the entry in Apps has no icon"
entry | grep -q '^"EstimatedSize"=dword:' || fail "the entry in Apps has no size"
entry | grep -q '^"QuietUninstallString"=' || fail "the entry in Apps cannot uninstall silently"
echo "installed: $(cd "$(programs)" && ls | tr '\n' ' ')"

# The installer's files against the zip's.
(cd "$(programs)" && find . -type f ! -name Uninstall.exe | sed 's,^\./,,'; cd "$(vst3)" && find Tavrel.vst3 -type f) | LC_ALL=C sort >"$work/installed-files"
(cd "$top" && find . -type f ! -name INSTALL.txt | sed 's,^\./,,' | LC_ALL=C sort) >"$work/zip-files"
diff "$work/installed-files" "$work/zip-files" >/dev/null || { diff "$work/installed-files" "$work/zip-files"; fail "the zip's files are not the installer's"; }
(cd "$(programs)" && find . -type f ! -name Uninstall.exe | sed 's,^\./,,') | while IFS= read -r f; do
    cmp -s "$(programs)/$f" "$top/$f" || fail "$f differs between the installer and the zip"
done
cmp -s "$(vst3)/Tavrel.vst3/Contents/x86_64-win/Tavrel.vst3" "$top/Tavrel.vst3/Contents/x86_64-win/Tavrel.vst3" \
    || fail "the bundles of the installer and the zip differ"
echo "the zip holds the installer's $(wc -l <"$work/installed-files") files and INSTALL.txt"

# The installed tool through the installed bundle, against the build tree's.
run "C:\\Program Files\\QUILLMEREFX\\Tavrel\\tavrel-render.exe" --demo "$work/installed-demo" || fail "the installed tavrel-render.exe failed"
grep -q 'through C:\\Program Files\\Common Files\\VST3\\Tavrel.vst3' "$work/wine.log" || fail "the installed tool did not take the installed bundle"
WINEPREFIX=$tree/wine-prefix "$tree/wine-run" "$tree/tools/tavrel-render.exe" --stack "$work/installed-demo/demo.json" \
    --out "$work/tree-demo" --plugin "$tree/source/plugin/Tavrel_artefacts/Release/VST3/Tavrel.vst3" >>"$work/wine.log" 2>&1 \
    || fail "the build tree's tavrel-render.exe failed"
for f in click body tail bass; do
    cmp -s "$work/installed-demo/render/$f.wav" "$work/tree-demo/$f.wav" || fail "the installed render of $f differs from the build tree's"
done
echo "the installed tool renders the demo byte for byte as the build tree's"

# The same version again: one installation.
run "$setup" /S || fail "installing again failed"
settle
[ "$(entries)" = 1 ] || fail "two entries in Apps"
[ "$(ls "$(programs)" | wc -l)" = 8 ] || fail "installing again left other files: $(ls "$(programs)")"

# Uninstalls silently and checks that the files and registry keys are as they were before the
# first installation ($files_before, $keys_before). $1 names the snapshots, $2 the moment in the
# messages (empty, or " after the upgrade").
uninstall_and_compare() {
    run "$(programs)/Uninstall.exe" /S || fail "the silent uninstall$2 failed"
    # The uninstaller copies itself aside and returns at once; its copy ends with the server.
    settle
    files_now >"$work/$1-files-after"
    keys_now >"$work/$1-keys-after"
    diff "$files_before" "$work/$1-files-after" >/dev/null || { diff "$files_before" "$work/$1-files-after"; fail "the uninstall$2 left files or took others"; }
    diff "$keys_before" "$work/$1-keys-after" >/dev/null || { diff "$keys_before" "$work/$1-keys-after"; fail "the uninstall$2 left registry keys or took others"; }
}

uninstall_and_compare plain ""
echo "the uninstall left the files and the registry keys as they were before"

#-------------------------------------------------------------------------------------------------
echo "== Over an older build, beside a plug-in of someone else's and another product of the maker"
fresh_prefix upgrade
old=$work/old-stage
mkdir -p "$old/VST3" "$old/program"
cp -R "$top/Tavrel.vst3" "$old/VST3/"
(cd "$top" && for f in *; do [ "$f" = Tavrel.vst3 ] || [ "$f" = INSTALL.txt ] || cp -R "$f" "$old/program/"; done)
printf 'a file only the older build had\r\n' >"$old/program/OLD-NOTES.txt"
"$source/scripts/windows-installer.sh" "$old" 0.9.0 "$work/Tavrel-0.9.0-windows-x64-setup.exe" \
    "$tree/source/editor/artwork/Tavrel.ico" >"$work/makensis-old.log" 2>&1 || { cat "$work/makensis-old.log"; fail "the older installer could not be made"; }
mkdir -p "$(vst3)" "$WINEPREFIX/drive_c/Program Files/QUILLMEREFX/Other"
printf 'someone else' >"$(vst3)/Other.vst3"
printf 'another product' >"$WINEPREFIX/drive_c/Program Files/QUILLMEREFX/Other/keep.txt"
files_before=$work/upgrade-files-before
keys_before=$work/upgrade-keys-before
files_now >"$files_before"
keys_now >"$keys_before"
run "$work/Tavrel-0.9.0-windows-x64-setup.exe" /S || fail "the older installer failed"
settle
entry | grep -qx '"DisplayVersion"="0.9.0"' || fail "the older build is not installed"
[ -f "$(programs)/OLD-NOTES.txt" ] || fail "the older build's own file is missing"
run "$setup" /S || fail "installing over the older build failed"
settle
[ "$(entries)" = 1 ] || fail "two entries in Apps after the upgrade"
entry | grep -qx "\"DisplayVersion\"=\"$version\"" || fail "the upgrade does not name version $version"
[ ! -e "$(programs)/OLD-NOTES.txt" ] || fail "the older build's own file survived the upgrade"
[ "$(ls "$(programs)" | wc -l)" = 8 ] || fail "the upgrade left other files: $(ls "$(programs)")"
cmp -s "$(vst3)/Tavrel.vst3/Contents/x86_64-win/Tavrel.vst3" "$top/Tavrel.vst3/Contents/x86_64-win/Tavrel.vst3" \
    || fail "the upgrade did not put the new bundle in place"
echo "one installation, of $version, after installing over 0.9.0"

uninstall_and_compare upgrade " after the upgrade"
[ "$(cat "$(vst3)/Other.vst3")" = "someone else" ] || fail "the uninstall touched another plug-in"
echo "the uninstall took what the installers made and left the rest"
