#!/usr/bin/env bash
# LINKORA.COM's report on the DOS screen (not redirected): the lines must read there as they
# do in a file, each starting at column 0, and the backspaces must count the IRQ digit up in
# place. KEYRUN.COM starts LINKORA on a cleared 80x25 screen (cursor at the top left) and
# saves the screen after it ends (AFTER.BIN: an 8-byte header, then character and attribute
# of each cell).
#
#   linkora_screen_test.sh <LINKORA.COM> <KEYRUN.COM>
#
# The ports are configured as in linkora_test.sh, which explains the report's text. On the
# screen DOS's console goes through the BIOS's teletype output: CR returns to column 0, LF
# moves one row down, BS moves one column left without erasing. So each report line is one
# row, the "\n\n" after the title leaves row 1 empty, and of "IRQ 2\b3\b4\b5\b5" only
# "IRQ 5" remains; the cursor ends on row 8, column 0. (DOSBox's console also returns to
# column 0 on a bare LF, so here the CR of each line end is held by linkora_test.sh's file.)
set -u
. "$(dirname "$0")/dosbox_lib.sh"
linkora=$1 keyrun=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$linkora" "$dir/LINKORA.COM"
cp "$keyrun" "$dir/KEYRUN.COM"
# The user's screen: mode 3, 80 x 25, cursor at row 0, column 0, lines 6-7; every cell a
# blank in light grey on black.
{
    printf '\x03\x50\x19\x00\x00\x06\x07\x00'
    for ((i = 0; i < 2000; ++i)); do printf ' \x07'; done
} > "$dir/USER.BIN"
: > "$dir/KEYS.TXT"
port=$((20000 + RANDOM % 20000))
dosbox_run "$dir" "serial1=modem listenport:$port irq:5
serial2=dummy
serial3=disabled
serial4=disabled" "KEYRUN.COM /U:USER.BIN KEYS.TXT LINKORA.COM"

if [ ! -f "$dir/AFTER.BIN" ]; then
    echo "FAIL: KEYRUN saved no screen"; cat "$dir/RESULT.TXT" 2>/dev/null; exit 1
fi
# The glyphs of a row, trailing blanks left off.
row() {
    dd if="$dir/AFTER.BIN" bs=1 skip=$((8 + $1 * 160)) count=160 2>/dev/null |
        od -An -v -tx1 | tr -s ' \n' '\n\n' | grep -v '^$' | awk 'NR % 2 == 1' |
        while read -r h; do printf "\\x$h"; done | sed 's/ *$//'
}
status=0
expect_row() {
    local n=$1 want=$2 got
    got=$(row "$n")
    if [ "$got" != "$want" ]; then
        echo "FAIL: screen row $n is '$got' instead of '$want'"
        status=1
    fi
}
title=$(row 0)
case "$title" in
    "LINKORA 1.2a : "?*) ;;
    *) echo "FAIL: screen row 0 is '$title', not the title"; status=1 ;;
esac
expect_row 1 ""
expect_row 2 "COM1: UART 16550A (FIFO)  IRQ 5 HAYES MODEM"
expect_row 3 "COM2: UART 16550A (FIFO)  IRQ ? geen HAYES MODEM"
expect_row 4 "COM3: afwezig"
expect_row 5 "COM4: afwezig"
expect_row 6 ""
expect_row 7 "MUIS: IRQ 0"
expect_row 8 ""
cursor=$(dd if="$dir/AFTER.BIN" bs=1 skip=3 count=2 2>/dev/null | od -An -tu1 | tr -s ' ' | sed 's/^ //')
if [ "$cursor" != "8 0" ]; then
    echo "FAIL: the cursor is at row/column '$cursor' instead of '8 0'"
    status=1
fi
[ $status -eq 0 ] && echo "LINKORA's report reads right on the DOS screen"
exit $status
