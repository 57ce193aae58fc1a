#!/usr/bin/env bash
# Writes the logs of the golden runs that the DOSBox screen tests repeat, byte for byte as
# the virtual PC's runs build them (tests/replay/pagino_screens_test.cpp).
#   make_logs.sh <dir>   writes the logs into <dir>, one per run
set -eu
out=$1
mkdir -p "$out"
E=$'\x1B'
CRLF=$'\r\n'
FF=$'\x0C'
span() {   # the bytes first..last
    local b
    for ((b = $1; b <= $2; ++b)); do printf "\\x$(printf '%02x' $b)"; done
}
{
    printf '%s' "rommel voor de eerste pagina$FF"
    printf '%s' "Testpagina KZ"
    printf '%s' "$CRLF${E}Arood${E}Bgroen${E}Cgeel${E}Dblauw"
    printf '%s' "$CRLF${E}Emagenta${E}Fcyaan${E}Gwit"
    printf '%s' "$CRLF${E}Hknippert${E}Ivast"
    printf '%s' "${CRLF}open${E}Xgeheim${E}Bweer"
    printf '%s' "$CRLF${E}C${E}]geel op bruin${E}\\zwart"
    printf '%s' "$CRLF${E}W"; span 0x20 0x3F
    printf '%s' "$CRLF${E}S"; span 0x60 0x7F
    printf '%s' "$CRLF${E}M${E}Q"; printf '\x7F\x7F\x2C\x2C'; printf '%s' "AB${E}Gdubbel"
    printf '%s' "$CRLF$CRLF"; printf '%s' '[\]^_{|}~'; printf '\x7F'
    printf '%s' "$CRLF${E}>verborgen"
    printf '%s' "$CRLF"; printf '\x11'; printf '%s' "abcde"
    printf '%s' "${FF}Pagina twee"
} > "$out/demo.log"
printf '%s' "weg${FF}Pagina een${FF}${FF}Pagina drie${E}${FF}Vier" > "$out/page_walk.log"
printf '%s' "alleen tekst, geen paginascheiding" > "$out/no_form_feed.log"
printf '%s' "kop${FF}Een${FF}" > "$out/ends_with_form_feed.log"
printf '%s' "x${FF}${E}CEnige pagina${FF}" > "$out/refused_keys.log"
