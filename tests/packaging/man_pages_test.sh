#!/usr/bin/env bash
# The manual pages, English (man1) and Dutch (nl/man1): groff and man render them without a
# warning; each has the sections a user looks for; each describes every "--" option and
# every setting that the program's own --help names, and the locale settings that the
# program reads (the language's as well); the Dutch pages' diacritics come out as written (UTF-8 source); the logs
# the examples name are installed files, so the examples work when pasted.
set -u
. "$(dirname "$0")/packaging_lib.sh"
man_dir=$1 pagino=$2 linkora=$3 verbindo=$4
need groff man
fail=0

sections_en=(NAME SYNOPSIS DESCRIPTION OPTIONS KEYS ENVIRONMENT "EXIT STATUS" FILES EXAMPLES
             "THE DOS PROGRAMS")
sections_nl=(NAAM OVERZICHT BESCHRIJVING OPTIES TOETSEN OMGEVING AFSLUITSTATUS BESTANDEN
             VOORBEELDEN "DE DOS-PROGRAMMA'S")

# section_text <rendered page> <heading>: the lines of one section, heading excluded.
section_text() {
    awk -v heading="$2" '/^[^ ]/ { inside = ($0 == heading); next } inside' <<< "$1"
}

# check_page <page under man/> <program> <setting the help does not name>...
check_page() {
    local page=$1 program=$2 file="$man_dir/$1" warnings text section option word
    shift 2
    local -a sections
    case $page in
        nl/*) sections=("${sections_nl[@]}") ;;
        *) sections=("${sections_en[@]}") ;;
    esac
    warnings=$( { groff -k -ww -z -man -Tutf8 "$file"
                  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$file" > /dev/null; } 2>&1 )
    if [ -n "$warnings" ]; then
        printf '%s: warnings:\n%s\n' "$page" "$warnings"
        fail=1
    fi
    text=$(LC_ALL=C.UTF-8 MANWIDTH=200 MANPAGER=cat man -E UTF-8 -l "$file" 2>/dev/null)
    for section in "${sections[@]}"; do
        if ! grep -qx -- "$section" <<< "$text"; then
            echo "$page: no section $section"
            fail=1
        fi
    done
    # The help's option lines ("  --export MAP   ...", "  --help, -h  ...", with the short
    # name) and its settings (upper-case names at the start of a line), each to be found as
    # an item of the page.
    while IFS= read -r option; do
        if ! grep -qE -- "^ {7}$option( |$)" <<< "$text"; then
            echo "$page: $option of $(basename "$program") --help is not described"
            fail=1
        fi
    done < <("$program" --help | sed -n 's/^  \(--[a-z-]*\(, -[a-zA-Z]\)\{0,1\}\).*/\1/p'
             "$program" --help | sed -n 's/^  \([A-Z][A-Z_]*\) .*/\1/p')
    # Settings the help leaves out, each named in an item of the environment's section.
    for option in "$@"; do
        if ! section_text "$text" "${sections[5]}" | grep -qE -- "^ {7}(.*, )?$option(,| |$)"; then
            echo "$page: ${sections[5]} does not list $option"
            fail=1
        fi
    done
    # Every word with a letter beyond ASCII shows in the rendered page as it is written.
    while read -r word; do
        [ -n "$word" ] || continue
        if ! grep -qF -- "$word" <<< "$text"; then
            echo "$page: \"$word\" does not come out as written"
            fail=1
        fi
    done < <(grep -av '^\.\\"' "$file" | LC_ALL=C.UTF-8 grep -aoP '\p{L}*[^\x00-\x7F]\p{L}*' | sort -u)
    # A log an example names is the installed demo log, which the package tests find.
    while read -r word; do
        if [ "$word" != /usr/share/kz-videotex-tools/demo.log ]; then
            echo "$page: an example names the log $word"
            fail=1
        fi
    done < <(section_text "$text" "${sections[8]}" | grep -oE '[^ ]+\.log\b')
}

# expect_word <page under man/> <word>: the rendered page holds the word.
expect_word() {
    if ! LC_ALL=C.UTF-8 MANWIDTH=200 MANPAGER=cat man -E UTF-8 -l "$man_dir/$1" 2>/dev/null |
            LC_ALL=C.UTF-8 grep -qw -- "$2"; then
        echo "$1: no \"$2\""
        fail=1
    fi
}

for language in "" nl/; do
    check_page "${language}man1/pagino.1" "$pagino" TERM LC_ALL LC_CTYPE LANG LANGUAGE LC_MESSAGES
    check_page "${language}man1/linkora.1" "$linkora" LANGUAGE LC_MESSAGES
    check_page "${language}man1/verbindo.1" "$verbindo" SCHERM TERM LC_ALL LC_CTYPE LANG LANGUAGE LC_MESSAGES
done
expect_word nl/man1/pagino.1 mozaïekblokjes
expect_word nl/man1/linkora.1 seriële
exit $fail
