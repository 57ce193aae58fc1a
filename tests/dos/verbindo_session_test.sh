#!/usr/bin/env bash
# VERBINDO.COM under DOSBox, reaching the test host on this machine through DOSBox's own
# Hayes modem (serial1=modem: a 16550A on COM1, IRQ 4; ATDT host:port opens a plain TCP
# connection). KEYRUN types the keys: F1 (refused: the bell) while the modem is found, the
# call made and the page comes, then F3. The session's log must be exactly what the host
# sent, and VERBINDO must end with ERRORLEVEL 0.
#
#   verbindo_session_test.sh VERBINDO.COM KEYRUN.COM testhost samples/demo.log
set -u
. "$(dirname "$0")/dosbox_lib.sh"
com=$1 keyrun=$2 testhost=$3 demo=$4
dir=$(mktemp -d)
if [ -n "${KZ_KEEP:-}" ]; then echo "run directory: $dir"; trap 'kill $host_pid 2>/dev/null' EXIT; else trap 'kill $host_pid 2>/dev/null; rm -rf "$dir"' EXIT; fi
cp "$com" "$dir/VERBINDO.COM"
cp "$keyrun" "$dir/KEYRUN.COM"
"$testhost" --pages "$demo" --bps 0 --lifetime 200 --port-file "$dir/port" \
    --sent "$dir/sent" --received "$dir/received" > /dev/null &
host_pid=$!
for _ in $(seq 100); do [ -s "$dir/port" ] && break; sleep 0.1; done
port=$(awk '{print $2}' "$dir/port" 2>/dev/null)
if [ -z "$port" ]; then
    echo "FAIL: the test host gave no port"; exit 1
fi
# Key words: F1 is 3B00, F3 3D00. Each is handed over once VERBINDO has waited for a key a
# few timer ticks; twenty F1 give the call and the page seconds to come.
{ for _ in $(seq 20); do echo 3B00; done; echo 3D00; } > "$dir/KEYS.TXT"
dosbox_run "$dir" "serial1=modem
serial2=disabled
serial3=disabled
serial4=disabled" "KEYRUN.COM KEYS.TXT VERBINDO.COM 127.0.0.1:$port SESSIE.LOG /B9600 > OUT.TXT"

status=0
if [ ! -f "$dir/RESULT.TXT" ]; then
    echo "FAIL: KEYRUN wrote no result"; cat "$dir/dosbox.log"; exit 1
fi
case "$(cat "$dir/RESULT.TXT")" in
    "started 1 exit 0 "*" complete"*) ;;
    *) echo "FAIL: VERBINDO did not end with exit code 0 after F3: $(cat "$dir/RESULT.TXT")"
       echo "--- its output:"; cat "$dir/OUT.TXT" 2>/dev/null; status=1 ;;
esac
if [ ! -s "$dir/sent" ]; then
    echo "FAIL: the host sent nothing (no call reached it)"; status=1
elif [ ! -f "$dir/SESSIE.LOG" ]; then
    echo "FAIL: no log written"; status=1
else
    same_bytes "$dir/sent" "$dir/SESSIE.LOG" "the session's log against what the host sent" || status=1
fi
# The refused F1 keys never reached the host; nothing was typed that it should hear.
if [ -s "$dir/received" ]; then
    echo "FAIL: the host heard keys: $(od -c "$dir/received" | head -3)"; status=1
fi
[ $status -eq 0 ] && echo "VERBINDO.COM under DOSBox reached the test host and logged what it sent"
exit $status
