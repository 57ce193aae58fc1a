#!/usr/bin/env bash
# The manual pages pagino(1) and linkora(1): groff and man render them without a warning,
# each has the sections a user looks for, and each describes every "--" option and every
# setting that the program's own --help names.
set -u
. "$(dirname "$0")/packaging_lib.sh"
man_dir=$1 pagino=$2 linkora=$3
need groff man
fail=0

check_page() {
    local name=$1 program=$2 page="$man_dir/$1.1" warnings text section option
    warnings=$( { groff -ww -z -man -Tutf8 "$page"
                  LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" > /dev/null; } 2>&1 )
    if [ -n "$warnings" ]; then
        printf '%s: warnings:\n%s\n' "$page" "$warnings"
        fail=1
    fi
    text=$(LC_ALL=C.UTF-8 MANWIDTH=200 MANPAGER=cat man -E UTF-8 -l "$page" 2>/dev/null)
    for section in NAAM OVERZICHT BESCHRIJVING OPTIES TOETSEN OMGEVING AFSLUITSTATUS BESTANDEN \
                   VOORBEELDEN "DE DOS-PROGRAMMA'S"; do
        if ! grep -qx -- "$section" <<< "$text"; then
            echo "$page: no section $section"
            fail=1
        fi
    done
    # The help's option lines ("  --export MAP   ...") and its settings (upper-case names
    # at the start of a line), each to be found as an item of the page.
    for option in $("$program" --help | sed -n 's/^  \(--[a-z]*\).*/\1/p') \
                  $("$program" --help | sed -n 's/^  \([A-Z][A-Z_]*\) .*/\1/p'); do
        if ! grep -qE -- "^ {7}$option( |$)" <<< "$text"; then
            echo "$page: $option of $name --help is not described"
            fail=1
        fi
    done
}

check_page pagino "$pagino"
check_page linkora "$linkora"
exit $fail
