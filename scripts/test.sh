#!/usr/bin/env bash
# Builds everything and runs every test: the shipping build's tests (with the checks of the
# release packages, made first by scripts/release.sh), the same suite under
# AddressSanitizer + UndefinedBehaviorSanitizer + LeakSanitizer, the tests that run several
# threads under ThreadSanitizer, the Windows build (cross-built with mingw-w64) with its tests
# under Wine, then a bounded run of every fuzz target. Editor and hosting tests get a virtual
# display.
set -euo pipefail
cd "$(dirname "$0")/.."

run_tests() {
    (cd "$1" && xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" ctest --output-on-failure -j 2)
}

# Builds a checking tree in the background, at a lower priority, while the tests of the tree
# before it run: those tests keep about one of the two cores busy.
start_build() {
    nice -n 10 scripts/build-checked.sh "$1" >"$2" 2>&1 &
    builder=$!
}
finish_build() {
    if ! wait "$builder"; then
        tail -n 80 "$1"
        echo "Building the $2 tree failed; full log in $1" >&2
        exit 1
    fi
}

scripts/setup-debian.sh windows

# The checking trees' reports name functions through the symbolizer of clang's own LLVM, and
# their suppressions match those names: say so at once rather than fail on leaks that are not ours.
clang_major=$(clang -dumpversion | cut -d. -f1)
if [ ! -x "/usr/lib/llvm-$clang_major/bin/llvm-symbolizer" ]; then
    echo "scripts/test.sh: llvm-symbolizer of clang $clang_major is missing (Debian package llvm-$clang_major); sanitizer reports could not be read" >&2
    exit 1
fi

scripts/build.sh

# The release of this commit, made twice for the shipping tree's release checks (lintian, the
# package and the tarball used unpacked, the two builds compared byte for byte): first from this
# tree, then from the first one's source tarball, unpacked where no git repository is above it, as
# a packager or a user of the release page gets it. The maker's addresses are the documentation's
# examples, so that the package names a maintainer as a real release does.
release_settings=(-DTAVREL_WEBSITE=https://example.com -DTAVREL_SUPPORT_EMAIL=support@example.com)
rm -rf build/release
scripts/release.sh --out build/release/a "${release_settings[@]}"
unpacked=$(mktemp -d "${TMPDIR:-/tmp}/tavrel-source.XXXXXX")
trap 'rm -rf "$unpacked"' EXIT
above=$unpacked
while :; do
    [ ! -e "$above/.git" ] || { echo "scripts/test.sh: $above/.git is above $unpacked; set TMPDIR to a folder outside any repository" >&2; exit 1; }
    [ "$above" != / ] || break
    above=$(dirname "$above")
done
tar -xzf build/release/a/tavrel-*-source.tar.gz -C "$unpacked"
releases=$PWD/build/release
(cd "$unpacked"/tavrel-* && env -u GIT_DIR -u GIT_WORK_TREE scripts/release.sh --out "$releases/b" "${release_settings[@]}")
rm -rf "$unpacked"
export TAVREL_RELEASE_REQUIRED=1

start_build address build-asan.log
run_tests build
finish_build build-asan.log address

start_build thread build-tsan.log
run_tests build-asan
finish_build build-tsan.log thread

# The Windows tree builds while the thread tests run; its tests run under Wine, in a prefix of
# the tree's own, the window's on the virtual display too, and its renders are compared with
# this tree's.
nice -n 10 scripts/build-windows.sh >build-windows.log 2>&1 &
builder=$!
run_tests build-tsan
finish_build build-windows.log Windows
run_tests build-windows

scripts/fuzz.sh
