#!/usr/bin/env bash
# The DOS library and the machine boundary under DOSBox: LIBCHECK.COM prints one line per
# check, held against the line each must be; its exit code must reach ERRORLEVEL.
set -u
. "$(dirname "$0")/dosbox_lib.sh"
com=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$com" "$dir/LIBCHECK.COM"
# DATA.BIN: 1000 bytes, byte i = i mod 256, so the sum is 3*32640 + (0+...+231) = 124716.
for ((i = 0; i < 1000; ++i)); do printf "\\x$(printf '%02x' $((i % 256)))"; done > "$dir/DATA.BIN"
dosbox_run "$dir" "serial1=disabled
serial2=disabled" "set KZTESTER=lang
set KZTEST=twee woorden
set KZ=kort
LIBCHECK.COM one  two > OUT.TXT
echo L0 > EL.TXT
if errorlevel 7 echo L7 >> EL.TXT
if errorlevel 8 echo L8 >> EL.TXT"
{
    printf 'args 3 [one] [two]\r\n'
    printf 'fmt -42|   42|42   |-0042|4000000000|beef|BEEF|Q|tekst|ab|  z|%%\r\n'
    printf 'bytes a\bb\tc\r\n'
    printf 'env [twee woorden] absent\r\n'
    # At 700: 700 mod 256 = 188. After the end, a seek clears the end indicator.
    printf 'file 1000 124716 eof 1 err 0 end 1000 at700 188 eof 0 first 0 pos 1\r\n'
    printf 'missing null\r\n'
    printf 'heap apart intact merged huge refused\r\n'
    printf 'dos 3+\r\n'
    # DOS error 2: file not found.
    printf 'open cf 1 ax 2\r\n'
    printf 'far 4E41 4E\r\n'
    # Word 99 of the block lies at offset 3000 + 198: 0x0700 + 99.
    printf 'block same 0763\r\n'
    printf 'entry 1 1111 2222 3333 4444 5555 6666 segs cf 1\r\n'
    printf 'ticks seen ds ours\r\n'
    printf 'break ours\r\n'
    # 1.0 s: 19.2 -> 19; -1.0 s: -17.2 -> -17; 0.5 s: 10.1 -> 10 (truncation toward zero).
    printf 'fpu 19 -17 10\r\n'
    # KZ comes after KZTESTER and KZTEST, KZTESTER before KZTEST; KZTES is none of them.
    printf 'prefix [kort] [lang] absent\r\n'
    # 600 read; +100 from there: byte 700 = 188, then at 701; bytes 510, 511 and 512 (the
    # buffer holds 512) = 254, 255, 0, then at 513; the last two, 998 and 999 = 230, 231,
    # then the end at 1000; rewound: not at the end, byte 0.
    printf 'seek 600 0 188 701 254 255 0 513 230 231 -1 eof 1 1000 rewind 0 0\r\n'
    # The read on a closed handle fails: EOF returned, the error set, not the end; rewound
    # (its seek fails as well), neither indicator is left set.
    printf 'error 1 -1 err 1 eof 0 rewound err 0 eof 0\r\n'
    printf 'exhaust ended below-stack apart refused whole\r\n'
    # The handler finds the program's stack and DF clear; the interrupted code gets its DF
    # (set), its foreign stack, FS = 1234h and GS = 5678h back.
    printf 'isr 1 ss ours df 0 back: df 1 ss kept fs 1234 gs 5678\r\n'
    # The tail: " /KIND <tab> " (9), 38 x "xy " (114), " END" (4) = 127 characters: the
    # program name, /KIND, 38 x xy and END = 41 arguments, the last one whole. The exit code
    # 5 with AH = 0 (a normal end); DOS gives the parent's INT 23h back.
    printf 'child 41 xy 38 last [END]\r\n'
    printf 'exec tail 127 started code 0005 break ours\r\n'
} > "$dir/want.txt"
status=0
same_bytes "$dir/want.txt" "$dir/OUT.TXT" "LIBCHECK's output" || status=1
got=$(errorlevel_of "$dir/EL.TXT")
if [ "$got" != "7" ]; then
    echo "FAIL: ERRORLEVEL is '$got' instead of 7 (or more)"
    status=1
fi
[ $status -eq 0 ] && echo "the DOS library and the boundary under DOSBox are as expected"
exit $status
