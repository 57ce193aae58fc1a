#!/usr/bin/env bash
# PAGINO.COM's messages under DOSBox: without arguments the usage text, with /X the refused
# option, with a file that does not exist the refused file; each with ERRORLEVEL 1. Each
# "\n" of the texts reaches the file as CR LF.
set -u
. "$(dirname "$0")/dosbox_lib.sh"
com=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$com" "$dir/PAGINO.COM"
dosbox_run "$dir" "serial1=disabled
serial2=disabled" "PAGINO.COM > USAGE.TXT
$(errorlevel_lines USAGE.EL)
PAGINO.COM /X > OPTION.TXT
$(errorlevel_lines OPTION.EL)
PAGINO.COM NIETER.LOG /S1 > FILE.TXT
$(errorlevel_lines FILE.EL)
PAGINO.COM NIETER.LOG /x > OPTION2.TXT
$(errorlevel_lines OPTION2.EL)"

status=0
{
    printf 'PAGINO : VideoTex logfile replay\r\n'
    printf '========\r\n\r\n'
    printf '     Aanroep: PAGINO logfile {opties}\r\n'
    printf '\r\n'
    printf '     Bijv.  : PAGINO KZ.LOG\r\n'
    printf '%33s\r\n' ''
    printf '     opties : /S0  scherm met 80 pos., waarvan 40 in gebruik\r\n'
    printf '              /S1  scherm met 40 pos., met brede letters en figuren\r\n'
    printf '              /S2  scherm met 80 pos., met alleen brede figuren\r\n'
} > "$dir/usage.want"
printf 'Onbekende optie /X\r\n' > "$dir/option.want"
printf 'Onbekend bestand NIETER.LOG\r\n' > "$dir/file.want"
printf 'Onbekende optie /x\r\n' > "$dir/option2.want"
same_bytes "$dir/usage.want" "$dir/USAGE.TXT" "the usage text" || status=1
same_bytes "$dir/option.want" "$dir/OPTION.TXT" "the refused option /X" || status=1
same_bytes "$dir/file.want" "$dir/FILE.TXT" "the refused file" || status=1
same_bytes "$dir/option2.want" "$dir/OPTION2.TXT" "the refused option after a missing file" || status=1
for el in USAGE OPTION FILE OPTION2; do
    got=$(errorlevel_of "$dir/$el.EL")
    if [ "$got" != "1" ]; then
        echo "FAIL: ERRORLEVEL after the $el run is '$got' instead of 1"
        status=1
    fi
done
[ $status -eq 0 ] && echo "PAGINO's messages and exit codes under DOSBox are as expected"
exit $status
