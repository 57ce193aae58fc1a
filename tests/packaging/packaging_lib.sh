# Shared by the install and package tests.

# need <tool>...: exits the test with status 77 (skipped) when one is not installed, naming
# the Debian package that has it.
need() {
    local tool package
    for tool in "$@"; do
        if ! command -v "$tool" >/dev/null 2>&1; then
            case $tool in
                dh) package=debhelper ;;
                dpkg-buildpackage | dpkg-shlibdeps) package=dpkg-dev ;;
                dpkg-deb) package=dpkg ;;
                hardening-check) package=devscripts ;;
                readelf) package=binutils ;;
                groff) package=groff-base ;;
                man) package=man-db ;;
                *) package=$tool ;;
            esac
            echo "SKIPPED: $tool is not installed (package $package; scripts/test installs it)"
            exit 77
        fi
    done
}

# man_pages: every manual page, as its path under man/ and under share/man: English in
# man1 (what `man pagino` shows), Dutch in nl/man1.
man_pages() {
    local language page
    for language in "" nl/; do
        for page in linkora.1 pagino.1 verbindo.1; do
            echo "${language}man1/$page"
        done
    done
}

# installed_files <project> <with DOS programs 0|1>: every file `cmake --install` puts under
# its prefix, sorted.
installed_files() {
    local project=$1 dos=$2 page
    {
        echo bin/linkora
        echo bin/pagino
        echo bin/verbindo
        echo "etc/kz-videotex/diensten"
        echo "share/doc/$project/copyright"
        echo "share/$project/demo.log"
        echo "share/locale/en/LC_MESSAGES/$project.mo"
        for page in $(man_pages); do
            echo "share/man/$page"
        done
        if [ "$dos" = 1 ]; then
            echo "share/$project/dos/LINKORA.COM"
            echo "share/$project/dos/PAGINO.COM"
            echo "share/$project/dos/VERBINDO.COM"
        fi
    } | LC_ALL=C sort
}

# files_under <dir>: every file and link below it, relative to it, sorted.
files_under() {
    (cd "$1" && find . -type f -o -type l) | sed 's|^\./||' | LC_ALL=C sort
}

# same_as_build <installed bin dir> <build dir>: the installed programs answer as the
# build's own do (the version, and a whole LINKORA report on virtual time).
same_as_build() {
    local bin=$1 build=$2 ok=0
    if [ "$("$bin/pagino" --version)" != "$("$build/pagino" --version)" ]; then
        echo "installed pagino --version: $("$bin/pagino" --version 2>&1)"
        ok=1
    fi
    if [ "$("$bin/linkora" --version)" != "$("$build/linkora" --version)" ]; then
        echo "installed linkora --version: $("$bin/linkora" --version 2>&1)"
        ok=1
    fi
    # In English the installed programs find their installed catalogue.
    if [ "$(LANG=C.UTF-8 LANGUAGE=en "$bin/pagino" --help)" != \
         "$(LANG=C.UTF-8 LANGUAGE=en "$build/pagino" --help)" ] ||
       LANG=C.UTF-8 LANGUAGE=en "$bin/pagino" --help | grep -q Gebruik; then
        echo "the installed pagino does not answer in English: $(LANGUAGE=en "$bin/pagino" --help 2>&1 | head -n 1)"
        ok=1
    fi
    if [ "$(LINKORA_MACHINE=standaard LINKORA_TIME=virtual "$bin/linkora")" != \
         "$(LINKORA_MACHINE=standaard LINKORA_TIME=virtual "$build/linkora")" ]; then
        echo "the installed linkora's report differs from the build's"
        ok=1
    fi
    return $ok
}

# exports_as_build <installed bin dir> <build dir> <log> <scratch dir>: the installed pagino
# exports the log (finding its font where the font package puts it) to the very files that
# the build's own pagino writes.
exports_as_build() {
    local bin=$1 build=$2 log=$3 scratch=$4
    if ! "$bin/pagino" --export "$scratch/installed" "$log" > "$scratch/installed.out" 2>&1; then
        echo "installed pagino --export failed:"; cat "$scratch/installed.out"
        return 1
    fi
    "$build/pagino" --export "$scratch/built" "$log" > /dev/null 2>&1 || return 1
    [ -f "$scratch/installed/index.html" ] && [ -f "$scratch/installed/pagina-001.png" ] ||
        { echo "installed pagino --export wrote no pages"; return 1; }
    diff -r "$scratch/installed" "$scratch/built" ||
        { echo "the installed pagino's export differs from the build's"; return 1; }
}
