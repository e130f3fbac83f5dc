#!/usr/bin/env bash
# The source a release is built from, for scripts/release.sh. It comes from, in this order:
#   - the git repository whose top is this checkout: commit HEAD, dated by the commit;
#   - else the SOURCE-STAMP at the top of the tree, which the release's source tarball carries:
#     the commit, its date and the list of the files that belong to it;
#   - else the tree as it stands, less build trees and the release folder, when the environment
#     sets SOURCE_DATE_EPOCH (the commit is then TAVREL_SOURCE_COMMIT, or "unknown").
#
#   scripts/release-source.sh describe
#       prints "origin ...", "commit ..." and "source-date-epoch ..." lines
#   scripts/release-source.sh export FOLDER EPOCH
#       copies the source's files into FOLDER (new or empty) and writes FOLDER/SOURCE-STAMP
#   scripts/release-source.sh pack FOLDER TOP TARBALL
#       packs an exported FOLDER's stamped files, under TOP/, into TARBALL (gzip), reproducibly
set -euo pipefail
cd "$(dirname "$0")/.."
checkout=$(pwd -P)
stamp_name=SOURCE-STAMP

fail() { echo "scripts/release-source.sh: $*" >&2; exit 2; }

# A repository counts only where its top is this checkout: a source tarball unpacked inside some
# other repository (a build tree of a clone, say) is still a tarball.
in_repository() {
    command -v git >/dev/null 2>&1 || return 1
    local top
    top=$(git -C "$checkout" rev-parse --show-toplevel 2>/dev/null) || return 1
    [ "$(cd "$top" && pwd -P)" = "$checkout" ]
}

stamp_field() { sed -n "s/^$1 //p" "$checkout/$stamp_name" | head -n 1; }

# The files a stamp lists, one a line after "files". The stamp may have been edited or come from
# anywhere, so every path must name a regular file inside this tree.
stamped_files() {
    local stamp=$1 path
    sed -n '/^files$/,$p' "$stamp" | tail -n +2 | while IFS= read -r path; do
        [ -n "$path" ] || continue
        case "/$path/" in
            //*|*/../*|*/./*) fail "$stamp lists '$path', which is not a path inside the tree" ;;
        esac
        printf '%s\n' "$path"
    done
}

origin() {
    if in_repository; then
        echo repository
    elif [ -f "$checkout/$stamp_name" ]; then
        echo stamp
    elif [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
        echo environment
    else
        fail "no source to release here: this needs a git checkout (with git installed), the $stamp_name of a source tarball, or SOURCE_DATE_EPOCH (and TAVREL_SOURCE_COMMIT) set for a plain tree"
    fi
}

describe() {
    local from commit epoch
    from=$(origin)
    case "$from" in
        repository)
            commit=$(git -C "$checkout" rev-parse --verify HEAD)
            epoch=$(git -C "$checkout" log -1 --format=%ct "$commit")
            if [ -n "$(git -C "$checkout" status --porcelain --untracked-files=no)" ]; then
                echo "scripts/release.sh: note: uncommitted changes are not part of the release; it is built from commit ${commit:0:12}" >&2
            fi
            ;;
        stamp)
            commit=$(stamp_field commit)
            epoch=$(stamp_field source-date-epoch)
            [[ $commit =~ ^([0-9a-f]{40}|unknown)$ ]] || fail "$stamp_name names no commit"
            [[ $epoch =~ ^[0-9]{1,12}$ ]] || fail "$stamp_name has no source-date-epoch"
            ;;
        environment)
            commit=${TAVREL_SOURCE_COMMIT:-unknown}
            epoch=$SOURCE_DATE_EPOCH
            [[ $commit =~ ^([0-9a-f]{40}|unknown)$ ]] || fail "TAVREL_SOURCE_COMMIT must be a full commit hash"
            ;;
    esac
    printf 'origin %s\ncommit %s\nsource-date-epoch %s\n' "$from" "$commit" "$epoch"
}

export_source() {
    local into=$1 epoch=$2 from commit
    [[ $epoch =~ ^[0-9]{1,12}$ ]] || fail "export needs the source date as seconds since 1970"
    mkdir -p "$into"
    [ -z "$(ls -A "$into")" ] || fail "$into is not empty"
    from=$(origin)
    commit=$(describe 2>/dev/null | sed -n 's/^commit //p')
    case "$from" in
        repository)
            git -C "$checkout" archive --format=tar "$commit" | tar -x -C "$into"
            ;;
        stamp)
            local listed=$into/.listed path
            stamped_files "$checkout/$stamp_name" >"$listed"
            while IFS= read -r path; do
                [ -f "$checkout/$path" ] && [ ! -L "$checkout/$path" ] \
                    || fail "$stamp_name lists $path, which is missing or not a plain file"
            done <"$listed"
            tar -C "$checkout" --no-recursion --verbatim-files-from -T "$listed" -cf - | tar -x -C "$into"
            rm -f "$listed"
            ;;
        environment)
            # What a checkout's .gitignore keeps out at its top, and the stamp of an older export.
            (cd "$checkout" && find . -mindepth 1 \
                \( -path ./.git -o -path './build*' -o -path ./dist -o -path ./.cache \
                   -o -path ./compile_commands.json -o -path "./$stamp_name" \) -prune \
                -o \( -type f -print0 \)) \
                | tar -C "$checkout" --null --no-recursion -T - -cf - | tar -x -C "$into"
            ;;
    esac
    local files
    files=$(cd "$into" && find . -type f | sed 's,^\./,,' | LC_ALL=C sort)
    {
        echo "# The source of a Tavrel release, exported by scripts/release.sh. Where no git repository"
        echo "# is at hand, scripts/release.sh builds from the files listed here, dated by source-date-epoch,"
        echo "# and gives the same bytes as the release this tarball came with."
        echo "commit $commit"
        echo "source-date-epoch $epoch"
        echo "files"
        printf '%s\n' "$files"
    } >"$into/$stamp_name"
}

pack() {
    local folder=$1 top=$2 tarball=$3 epoch list
    [ -f "$folder/$stamp_name" ] || fail "$folder has no $stamp_name"
    [[ $top =~ ^[A-Za-z0-9._+-]+$ ]] || fail "'$top' is no folder name"
    epoch=$(sed -n 's/^source-date-epoch //p' "$folder/$stamp_name")
    list=$(mktemp)
    { echo "$stamp_name"; stamped_files "$folder/$stamp_name"; } | LC_ALL=C sort >"$list"
    # Members as the file list orders them, without folder entries, every one the stamp's time,
    # owned by root and readable by all (executables stay executable), whatever the umask of
    # whoever unpacked the tree before.
    tar -C "$folder" --no-recursion --verbatim-files-from -T "$list" --transform "s,^,$top/," \
        --format=gnu --owner=0 --group=0 --numeric-owner --mtime="@$epoch" --mode='u=rwX,go=rX' -cf - \
        | gzip -9n >"$tarball"
    rm -f "$list"
}

case "${1:-}" in
    describe) describe ;;
    export) [ $# -eq 3 ] || fail "usage: export FOLDER EPOCH"; export_source "$2" "$3" ;;
    pack) [ $# -eq 4 ] || fail "usage: pack FOLDER TOP TARBALL"; pack "$2" "$3" "$4" ;;
    *) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
