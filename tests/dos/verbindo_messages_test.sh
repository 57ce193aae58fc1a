#!/usr/bin/env bash
# VERBINDO.COM's messages under DOSBox, with no serial port: without arguments the usage
# text the virtual PC's golden run records, with /X the refused option (ERRORLEVEL 1 both),
# an existing log refused and left as it was (ERRORLEVEL 1), and no modem on COM1-COM4
# (ERRORLEVEL 2). Each "\n" of the texts reaches the file as CR LF.
set -u
. "$(dirname "$0")/dosbox_lib.sh"
com=$1
golden=$2
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$com" "$dir/VERBINDO.COM"
printf 'eerder\x0c' > "$dir/OUD.LOG"
cp "$dir/OUD.LOG" "$dir/oud.want"
dosbox_run "$dir" "serial1=disabled
serial2=disabled
serial3=disabled
serial4=disabled" "VERBINDO.COM > USAGE.TXT
$(errorlevel_lines USAGE.EL)
VERBINDO.COM 123 /X > OPTION.TXT
$(errorlevel_lines OPTION.EL)
VERBINDO.COM 123 OUD.LOG > EXISTS.TXT
$(errorlevel_lines EXISTS.EL)
VERBINDO.COM 127.0.0.1:5000 NIEUW.LOG /B9600 > NOMODEM.TXT
$(errorlevel_lines NOMODEM.EL)"

status=0
# The golden file's standard output, its escaped "\n" line ends as DOS writes them.
sed -n '/^--- standard output/,/^--- standard error/p' "$golden" | sed '1d;$d' |
    sed 's/\\n$//' | sed 's/$/\r/' > "$dir/usage.want"
printf 'Onbekende optie /X\r\n' > "$dir/option.want"
printf 'Het logbestand OUD.LOG bestaat al\r\n' > "$dir/exists.want"
printf 'Geen modem gevonden op COM1 tot en met COM4\r\n' > "$dir/nomodem.want"
same_bytes "$dir/usage.want" "$dir/USAGE.TXT" "the usage text" || status=1
same_bytes "$dir/option.want" "$dir/OPTION.TXT" "the refused option /X" || status=1
same_bytes "$dir/exists.want" "$dir/EXISTS.TXT" "the refused existing log" || status=1
same_bytes "$dir/oud.want" "$dir/OUD.LOG" "the existing log after the refusal" || status=1
same_bytes "$dir/nomodem.want" "$dir/NOMODEM.TXT" "the message without a modem" || status=1
if [ -e "$dir/NIEUW.LOG" ]; then
    echo "FAIL: a log was left behind by a session that never connected"
    status=1
fi
for el in USAGE:1 OPTION:1 EXISTS:1 NOMODEM:2; do
    got=$(errorlevel_of "$dir/${el%%:*}.EL")
    if [ "$got" != "${el##*:}" ]; then
        echo "FAIL: ERRORLEVEL after the ${el%%:*} run is '$got' instead of ${el##*:}"
        status=1
    fi
done
[ $status -eq 0 ] && echo "VERBINDO's messages and exit codes under DOSBox are as expected"
exit $status
