#!/usr/bin/env bash
# PAGINO.COM under DOSBox with too little memory to save the user's screen: KEYRUN.COM
# leaves it just enough DOS memory to start (its data, its 8 KB stack, 2 KB of heap), so
# the 4000 bytes of an 80x25 screen cannot be had. PAGINO must still run the golden run's
# keys to their end and finish with ERRORLEVEL 0, not crash or hang.
#
#   pagino_lowmem_test.sh <PAGINO.COM> <KEYRUN.COM> <dos_screen_compare> <golden> <PAGINO's map>
#
# The memory: the heap starts at the end of the data (__bss_end in the linker's map) rounded
# up to a paragraph; the stack's top is 16 bytes below the end of the program's block.
set -u
. "$(dirname "$0")/dosbox_lib.sh"
pagino=$1 keyrun=$2 compare=$3 golden=$4 map=$5
bss_end=$(sed -n 's/^ *\(0x[0-9a-f]*\) *__bss_end = \..*/\1/p' "$map" | head -n 1)
if [ -z "$bss_end" ]; then
    echo "FAIL: no __bss_end in $map"; exit 1
fi
heap_start=$(( (bss_end + 15) / 16 * 16 ))
block=$(( (heap_start + 2048 + 8192 + 16 + 15) / 16 ))
leave=$(printf '%X' $((block + 1)))
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$pagino" "$dir/PAGINO.COM"
cp "$keyrun" "$dir/KEYRUN.COM"
"$compare" log "$golden" "$dir" || exit 1
"$compare" keys "$golden" > "$dir/KEYS.TXT" || exit 1
keys=$(wc -w < "$dir/KEYS.TXT")
dosbox_run "$dir" "serial1=disabled
serial2=disabled" "KEYRUN.COM /M:$leave KEYS.TXT PAGINO.COM KZ.LOG > OUT.TXT"
# One screen saved at each key, every key used, the exit code 0.
printf 'started 1 exit 0 screens %d keys-used %d of %d complete\r\n' "$keys" "$keys" "$keys" > "$dir/want.txt"
if [ ! -f "$dir/RESULT.TXT" ]; then
    echo "FAIL: KEYRUN wrote no result"; cat "$dir/OUT.TXT" 2>/dev/null; exit 1
fi
same_bytes "$dir/want.txt" "$dir/RESULT.TXT" "the low-memory run's result" || exit 1
# The run's premise: with the memory this short the user's screen was not saved, so after
# F3 it is not back (with a saved screen the cells after the run are those before it).
if cmp -s <(tail -c +9 "$dir/BEFORE.BIN") <(tail -c +9 "$dir/AFTER.BIN"); then
    echo "FAIL: the user's screen came back, so PAGINO had the memory to save it after all"
    exit 1
fi
echo "PAGINO runs to its end without the memory for a saved screen"
