#!/usr/bin/env bash
# `cpack -G DEB` in the build: a package whose control fields name the libraries the
# programs link (dpkg-shlibdeps) and the console font package, that holds the install tree
# under /usr with the manual pages and the changelog compressed, that lintian passes without
# an error (its warnings are shown), and whose programs run from a scratch root.
set -u
. "$(dirname "$0")/packaging_lib.sh"
build=$1 source=$2 project=$3 dos=$4
need cpack dpkg-deb dpkg-shlibdeps lintian
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

if ! (cd "$build" && cpack -G DEB -B "$work/out") > "$work/cpack.log" 2>&1; then
    cat "$work/cpack.log"
    exit 1
fi
debs=("$work"/out/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "cpack made ${#debs[@]} packages: ${debs[*]}"
    exit 1
fi
deb=${debs[0]}
echo "package: $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = "$project" ] || { echo "Package: $(field Package)"; fail=1; }
depends=$(field Depends)
echo "Depends: $depends"
depended=$(sed 's/ ([^)]*)//g; s/, */\n/g' <<< "$depends")
for package in console-data libc6 libncursesw6 libstdc++6; do
    if ! grep -qxF "$package" <<< "$depended"; then
        echo "Depends lacks $package"
        fail=1
    fi
done
[ -n "$(field Maintainer)" ] || { echo "no Maintainer"; fail=1; }
# A synopsis line and an extended description below it.
[ "$(field Description | wc -l)" -ge 2 ] || { echo "no extended Description"; fail=1; }

# The install tree under /usr, with Debian's compressed manual pages and changelog.
wanted=$( { installed_files "$project" "$dos" | sed 's|^\(share/man/.*\)|\1.gz|'
            echo "share/doc/$project/changelog.Debian.gz"; } | sed 's|^|usr/|' | LC_ALL=C sort)
packed=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | LC_ALL=C sort)
if ! diff -u <(echo "$wanted") <(echo "$packed"); then
    echo "the package's files differ (- wanted, + packed)"
    fail=1
fi

# lintian: errors fail the test, the rest is shown.
lintian --fail-on error --display-info "$deb" > "$work/lintian.txt" 2>&1
status=$?
grep -v 'running with root privileges' "$work/lintian.txt"
if [ $status -ne 0 ] || grep -q '^E:' "$work/lintian.txt"; then
    echo "lintian reports errors"
    fail=1
fi

# From a scratch root: the programs run, the manual pages are the repository's own, and
# every file of the package that the pages name is where they say.
root=$work/root
dpkg -x "$deb" "$root"
same_as_build "$root/usr/bin" "$build" || fail=1
exports_as_build "$root/usr/bin" "$build" "$root/usr/share/doc/$project/demo.log" "$work" || fail=1
for page in $(man_pages); do
    if ! zcat "$root/usr/share/man/$page.gz" | cmp - "$source/man/$page"; then
        fail=1
    fi
    for path in $(sed -n 's/\\-/-/g; s|^\.I \(/usr/share/[^ ]*\).*|\1|p' "$source/man/$page"); do
        case $path in
            /usr/share/consolefonts/*) continue ;;     # the font package's
            */dos/*) [ "$dos" = 1 ] || continue ;;    # a build with the DOS programs
        esac
        [ -f "$root$path" ] || { echo "$page(1) names $path, which the package lacks"; fail=1; }
    done
done
exit $fail
