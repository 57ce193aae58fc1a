#!/usr/bin/env bash
# PAGINO.COM under DOSBox, driven by KEYRUN.COM with the keys of a golden run of the virtual
# PC: every screen it waits on must match the golden screen, and after F3 the user's screen,
# cursor and mode must be back with ERRORLEVEL 0, and standard output must be the golden
# run's (in a file, CR LF for each LF). The run's log and SCHERM come from the golden file.
#
#   pagino_screens_test.sh <PAGINO.COM> <KEYRUN.COM> <dos_screen_compare> <golden>
#                          <DOSBox machine> <KEYRUN options or -> [PAGINO's arguments]
#
# The user's screen of the golden run (its screen after the run) is painted first, so that
# cells the program leaves alone are the same on both machines.
set -u
. "$(dirname "$0")/dosbox_lib.sh"
pagino=$1 keyrun=$2 compare=$3 golden=$4 machine=$5 options=$6
shift 6
[ "$options" = "-" ] && options=""
# Options "mkdir:NAME" make a directory in the run's drive; the rest go to KEYRUN.
keyrun_options=""
make_dirs=""
for o in $options; do
    case "$o" in
        mkdir:*) make_dirs="$make_dirs ${o#mkdir:}" ;;
        *) keyrun_options="$keyrun_options $o" ;;
    esac
done
export KZ_DOSBOX_MACHINE=$machine
if [ ! -f "$golden" ]; then
    echo "FAIL: golden file $golden is missing"
    exit 1
fi
dir=$(mktemp -d)
# KZ_KEEP=1 keeps the run's directory (screens, DOSBox's configuration) to look into.
if [ -n "${KZ_KEEP:-}" ]; then
    echo "run directory: $dir"
else
    trap 'rm -rf "$dir"' EXIT
fi
cp "$pagino" "$dir/PAGINO.COM"
cp "$keyrun" "$dir/KEYRUN.COM"
for d in $make_dirs; do mkdir "$dir/$d"; done
# The golden run's log, byte for byte and under its name; none if the run had none.
"$compare" log "$golden" "$dir" || exit 1
"$compare" keys "$golden" > "$dir/KEYS.TXT" || exit 1
# The user's screen that the golden run started from (its screen after the run).
"$compare" user "$golden" "$dir/USER.BIN" || exit 1
# The golden run's SCHERM, if it had one, goes into DOS's environment.
scherm=$(sed -n 's/^SCHERM=//p' "$golden" | head -n 1)
setting=""
[ -n "$scherm" ] && setting="set SCHERM=$scherm"
dosbox_run "$dir" "serial1=disabled
serial2=disabled" "$setting
KEYRUN.COM$keyrun_options /U:USER.BIN KEYS.TXT PAGINO.COM $* > OUT.TXT"
"$compare" compare "$golden" "$dir"
