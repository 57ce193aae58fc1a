#!/usr/bin/env bash
# The Debian packages, made as a packager makes them: dpkg-buildpackage in a scratch copy of
# the source tree (the package build's own run of the tests left out: ctest runs them). On
# the source, the packages and the .changes lintian has no tag at any level; every ELF
# program is hardened (hardening-check) and has its debugging symbols in the -dbgsym
# package; the control fields name the libraries the programs link and recommend the
# console font's package; the packages hold the install tree under /usr with the manual
# pages compressed, the DOS programs (the build's own) in an Architecture: all package of
# their own; and the programs run from a scratch root as the build's own do.
set -u
. "$(dirname "$0")/packaging_lib.sh"
build=$1 source=$2 project=$3 dos=$4 compiler=$5
need dpkg-buildpackage dpkg-deb dh lintian hardening-check readelf
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

# The README's package steps as a new user follows them: the build dependencies (the tests'
# among them) installed first, then the build with its tests. scripts/test has installed
# them as those steps do, so dpkg-checkbuilddeps finds none missing.
steps=$(awk 'found && /^    /{print; block=1; next} /^$/{next} block{exit} /make the Debian packages/{found=1}' \
        "$source/README.md")
build_at=$(grep -n 'dpkg-buildpackage' <<< "$steps" | head -n 1 | cut -d: -f1)
deps_at=$(grep -nE 'scripts/bootstrap package|apt-get build-dep' <<< "$steps" | head -n 1 | cut -d: -f1)
if [ -z "$build_at" ] || [ -z "$deps_at" ] || [ "$deps_at" -gt "$build_at" ]; then
    echo "the README's package steps do not install the build dependencies before dpkg-buildpackage:"
    echo "$steps"
    fail=1
fi
if grep 'dpkg-buildpackage' <<< "$steps" | grep -qE 'nocheck|-P'; then
    echo "the README's package steps leave the tests out"
    fail=1
fi
if ! (cd "$source" && dpkg-checkbuilddeps); then
    echo "the build dependencies are not all installed (scripts/bootstrap package installs them)"
    fail=1
fi

# The scratch copy: the files git knows or would add, or the whole tree without build
# directories where it is not a git checkout.
src=$work/$project
mkdir "$src"
if git -C "$source" rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    (cd "$source" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
        tar --null -T - -cf -) | tar -C "$src" -xf -
else
    tar -C "$source" --exclude='./build*' -cf - . | tar -C "$src" -xf -
fi

# With the system's compiler and dpkg-buildflags' flags alone, whatever the caller's.
if ! (cd "$src" && env -u CXX -u CC -u CXXFLAGS -u CFLAGS -u CPPFLAGS -u LDFLAGS \
        DEB_BUILD_OPTIONS="nocheck parallel=4" dpkg-buildpackage -us -uc -Pnocheck) \
        > "$work/build.log" 2>&1; then
    tail -n 60 "$work/build.log"
    echo "dpkg-buildpackage failed"
    exit 1
fi
# debhelper builds with CMake's Makefile generator in parallel: there, as in Ninja, each DOS
# object ("DOS: compiling SOURCE into OBJECT") is compiled once, by one target, or programs
# may link one still being written.
grep -q 'Unix Makefiles' "$work/build.log" || { echo "the package was not built with Unix Makefiles"; fail=1; }
twice=$(sed -n 's/.*DOS: compiling //p' "$work/build.log" | LC_ALL=C sort | uniq -d)
if [ -n "$twice" ]; then
    echo "DOS objects compiled more than once in one build:" $twice
    fail=1
fi
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
version=$(cd "$src" && dpkg-parsechangelog -SVersion)
deb=$work/${project}_${version}_$arch.deb
dbgsym=$work/${project}-dbgsym_${version}_$arch.deb
dosdeb=$work/${project}-dos_${version}_all.deb
changes=$work/${project}_${version}_$arch.changes
for file in "$deb" "$dbgsym" "$changes"; do
    [ -f "$file" ] || { echo "no $(basename "$file"); made: $(cd "$work" && ls)"; exit 1; }
done
if [ "$dos" = 1 ] && [ ! -f "$dosdeb" ]; then
    echo "no $(basename "$dosdeb"); made: $(cd "$work" && ls)"
    exit 1
fi
echo "made: $(cd "$work" && ls ./*.deb ./*.dsc ./*.changes | tr '\n' ' ')"

# lintian on the source, every package and the .changes: not a tag, at any level, from
# errors to pedantic (--info adds each tag's explanation).
lintian --info --display-info --pedantic --color never "$changes" > "$work/lintian.txt" 2>&1
grep -v 'running with root privileges' "$work/lintian.txt"
if grep -q '^[EWIP]:' "$work/lintian.txt"; then
    echo "lintian has tags to report"
    fail=1
fi

field() { dpkg-deb -f "$1" "$2"; }
names() { sed 's/ ([^)]*)//g; s/ *|[^,]*//g; s/, */\n/g' <<< "$1"; }
[ "$(field "$deb" Package)" = "$project" ] || { echo "Package: $(field "$deb" Package)"; fail=1; }
depends=$(field "$deb" Depends)
echo "Depends: $depends"
for package in libc6 libncursesw6 libstdc++6 libpng16-16 libgif7 zlib1g; do
    names "$depends" | grep -qxF "$package" || { echo "Depends lacks $package"; fail=1; }
done
# The font is needed by --export only.
names "$depends" | grep -qxF console-data && { echo "Depends names console-data"; fail=1; }
names "$(field "$deb" Recommends)" | grep -qxF console-data ||
    { echo "Recommends lacks console-data"; fail=1; }
# An English description that says the programs speak Dutch.
field "$deb" Description | grep -q 'speak Dutch' ||
    { echo "the description does not say the programs speak Dutch"; fail=1; }
# The descriptions and the changelog tell of every program as it is: on Linux LINKORA
# examines this machine's own ports.
changelog=$(cd "$source" && dpkg-parsechangelog -SChanges)
for program in PAGINO LINKORA VERBINDO; do
    field "$deb" Description | grep -qw "$program" || { echo "the description lacks $program"; fail=1; }
    grep -qw "$program" <<< "$changelog" || { echo "the changelog lacks $program"; fail=1; }
    if [ "$dos" = 1 ]; then
        field "$dosdeb" Description | grep -qF "$program.COM" ||
            { echo "the DOS package's description lacks $program.COM"; fail=1; }
        grep -qF "$program.COM" <<< "$changelog" || { echo "the changelog lacks $program.COM"; fail=1; }
    fi
done
field "$deb" Description | grep -A2 -w '^ LINKORA' | tr '\n' ' ' | grep -q "this machine's serial ports" ||
    { echo "the description does not say that LINKORA examines this machine's serial ports"; fail=1; }

# Unpacked: the install tree under /usr, with Debian's compressed manual pages, changelog
# and copyright (and lintian's overrides, where the package has them); the DOS programs in
# their own package.
unpack() { dpkg-deb --fsys-tarfile "$1" | tar -t | grep -v '/$' | sed 's|^\./||' | LC_ALL=C sort; }
wanted=$( { installed_files "$project" 0 | grep -v "^share/doc/$project/copyright$" |
            sed 's|^\(share/man/.*\)|\1.gz|'
            echo "share/doc/$project/changelog.gz"
            echo "share/doc/$project/copyright"
            [ ! -f "$source/debian/$project.lintian-overrides" ] || echo "share/lintian/overrides/$project"; } |
          sed 's|^|usr/|; s|^usr/etc/|etc/|' | LC_ALL=C sort)
if ! diff -u <(echo "$wanted") <(unpack "$deb"); then
    echo "$(basename "$deb")'s files differ (- wanted, + packed)"
    fail=1
fi
root=$work/root
dpkg -x "$deb" "$root"
cmp "$source/debian/copyright" "$root/usr/share/doc/$project/copyright" || fail=1
if [ "$dos" = 1 ]; then
    [ "$(field "$dosdeb" Architecture)" = all ] ||
        { echo "$(basename "$dosdeb"): Architecture $(field "$dosdeb" Architecture)"; fail=1; }
    wanted=$( { installed_files "$project" 1 | grep /dos/
                echo "share/doc/$project-dos/changelog.gz"
                echo "share/doc/$project-dos/copyright"; } | sed 's|^|usr/|' | LC_ALL=C sort)
    if ! diff -u <(echo "$wanted") <(unpack "$dosdeb"); then
        echo "$(basename "$dosdeb")'s files differ (- wanted, + packed)"
        fail=1
    fi
    dpkg -x "$dosdeb" "$root"
    # The package is built with the system's compiler (c++), as a packager builds it: its
    # DOS programs are the build's own byte for byte when the build used that one too.
    if [ "$(realpath "$(command -v c++)")" = "$(realpath "$compiler")" ]; then
        for com in PAGINO.COM LINKORA.COM VERBINDO.COM; do
            cmp "$build/dos/$com" "$root/usr/share/$project/dos/$com" || fail=1
        done
    else
        echo "the build's compiler is $compiler, not c++: the DOS programs are not compared"
    fi
fi

# Every ELF program: hardened, and its debugging symbols in the -dbgsym package under its
# build ID.
dpkg -x "$dbgsym" "$work/dbgsym"
# Control flow protection marks a program only when every object linked into it has the
# mark, the C library's start files too; where they lack it (Debian 12), no program can.
hardening=(hardening-check)
startfile=$(c++ -print-file-name=Scrt1.o 2>/dev/null)
if ! readelf -n "$startfile" 2>/dev/null | grep -q 'x86 feature: IBT, SHSTK'; then
    hardening+=(--nocfprotection)
fi
checked=
while IFS= read -r -d '' file; do
    [ "$(head -c 4 "$file" | od -An -tx1 | tr -d ' ')" = 7f454c46 ] || continue
    name=${file#"$root"}
    checked+=" $name"
    if ! "${hardening[@]}" "$file" > "$work/hardening.txt" 2>&1; then
        echo "hardening-check $name:"; cat "$work/hardening.txt"
        fail=1
    fi
    id=$(readelf -n "$file" | sed -n 's/^ *Build ID: *//p')
    debug=$work/dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
    if [ -z "$id" ] || ! readelf -S "$debug" 2>/dev/null | grep -q '\.debug_info'; then
        echo "$name: no debugging symbols in $(basename "$dbgsym") (build ID ${id:-none})"
        fail=1
    fi
done < <(find "$root" -type f -print0)
for program in pagino linkora verbindo; do
    [[ " $checked " == *" /usr/bin/$program "* ]] ||
        { echo "/usr/bin/$program was not checked as an ELF program (checked:$checked)"; fail=1; }
done

# From the scratch root: the programs run, the manual pages are the repository's own, and
# every file of the packages that the pages name is where they say.
same_as_build "$root/usr/bin" "$build" || fail=1
exports_as_build "$root/usr/bin" "$build" "$root/usr/share/$project/demo.log" "$work" || fail=1
for page in $(man_pages); do
    if ! zcat "$root/usr/share/man/$page.gz" | cmp - "$source/man/$page"; then
        fail=1
    fi
    for path in $(sed 's/\\-/-/g' "$source/man/$page" | grep -o '/usr/share/[^ ,;:)]*' | sort -u); do
        case $path in
            /usr/share/consolefonts/*) continue ;;     # the font package's
            */dos/*) [ "$dos" = 1 ] || continue ;;    # a build with the DOS programs
        esac
        [ -f "$root$path" ] || { echo "$page names $path, which the packages lack"; fail=1; }
    done
done
exit $fail
