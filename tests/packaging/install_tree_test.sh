#!/usr/bin/env bash
# `cmake --install <build> --prefix P` puts exactly the programs, the manual pages, the DOS
# programs and the demo log under P, each the build's or the repository's own file, and the
# installed programs run from there.
set -u
. "$(dirname "$0")/packaging_lib.sh"
build=$1 source=$2 project=$3 dos=$4
need cmake
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail=0

if ! cmake --install "$build" --prefix "$prefix" > "$prefix.log" 2>&1; then
    cat "$prefix.log"
    exit 1
fi
rm -f "$prefix.log"

if ! diff -u <(installed_files "$project" "$dos") <(files_under "$prefix"); then
    echo "the install tree's files differ (- wanted, + installed)"
    fail=1
fi
for page in $(man_pages); do
    cmp "$source/man/$page" "$prefix/share/man/$page" || fail=1
done
# man shows the English page by default and the Dutch one when asked for Dutch.
for case in "C man1" "nl nl/man1"; do
    set -- $case
    shown=$(LC_ALL=C MANPATH="$prefix/share/man" man -L "$1" -w pagino 2>&1)
    [ "$shown" = "$prefix/share/man/$2/pagino.1" ] ||
        { echo "man -L $1 pagino finds $shown, not $2/pagino.1"; fail=1; }
done
cmp "$source/samples/demo.log" "$prefix/share/$project/demo.log" || fail=1
if [ "$dos" = 1 ]; then
    for com in PAGINO.COM LINKORA.COM VERBINDO.COM; do
        cmp "$build/dos/$com" "$prefix/share/$project/dos/$com" || fail=1
    done
fi
for program in pagino linkora verbindo; do
    [ -x "$prefix/bin/$program" ] || { echo "bin/$program is not executable"; fail=1; }
done
same_as_build "$prefix/bin" "$build" || fail=1
exit $fail
