#!/usr/bin/env bash
# LINKORA.COM under DOSBox, its report redirected to a file and compared byte for byte with
# what the report must be for DOSBox's hardware as configured here:
#
#   serial1=modem irq:5    DOSBox's Hayes modem on COM1, its UART's interrupt wired to IRQ 5
#   serial2=dummy          a UART on COM2 with nothing behind it
#   serial3/4=disabled     nothing at 0x3E8 and 0x2E8
#
# Why the report reads as below:
# - DOSBox emulates its serial ports with a 16C550A UART with working FIFOs (DOSBox 0.73
#   news: "Add 16C550A FIFO support to the serial port emulation"), so the type test reads
#   IIR bits 7 and 6 as 11 after the FIFO enable: "16550A (FIFO) " at COM1 and COM2.
# - The irq parameter (DOSBox's configuration comments: "Parameter for all types is irq")
#   wires COM1's UART to IRQ 5. The probes on IRQ 2, 3 and 4 install the handler on a line
#   the UART does not raise, so the modem's answer never reaches the ring; the probe on
#   IRQ 5 sees the echo and "\r\nOK\r\n" and succeeds: " IRQ 2", "\b3", "\b4", "\b5", then
#   "\b5" once more and " HAYES MODEM ".
# - The dummy port has a UART that passes the loopback test but nothing answers on any
#   line: "\b3" to "\b8", then "\b? geen HAYES MODEM ".
# - A disabled port has no UART: its registers read 0xFF, MSR AND 0xF0 is 0xF0, not 0x90:
#   " afwezig".
# - DOSBox has its own mouse driver resident (its INT 33h vector is set), a PS/2 mouse
#   driver (DOSBox 0.63 news: "Added ps2 mouse-emulation in bios interrupts"); INT 33h
#   function 24h reports the interrupt in CL, and the driver interface gives 0 for a PS/2
#   mouse: "\nMUIS: IRQ 0\n".
# - Standard output is a text stream as DOS compilers made it: "\n" reaches the file as
#   CR LF, and the backspaces reach it as they are.
set -u
. "$(dirname "$0")/dosbox_lib.sh"
com=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$com" "$dir/LINKORA.COM"
port=$((20000 + RANDOM % 20000))
dosbox_run "$dir" "serial1=modem listenport:$port irq:5
serial2=dummy
serial3=disabled
serial4=disabled" "LINKORA.COM > REPORT.TXT"

# The title's notice is the implementer's wording; it is taken from the program's first
# line only, and everything after the title is held to the expectation.
if [ ! -f "$dir/REPORT.TXT" ]; then
    echo "FAIL: no report written"; cat "$dir/dosbox.log"; exit 1
fi
title=$(head -n 1 "$dir/REPORT.TXT")
case "$title" in
    "LINKORA 1.2a : "?*$'\r') ;;
    *) echo "FAIL: title line is not \"LINKORA 1.2a : \" with a notice: $(printf '%s' "$title" | od -c | head -3)"; exit 1 ;;
esac
{
    printf '%s\n\r\n' "$title"
    printf 'COM1: UART 16550A (FIFO)  IRQ 2\b3\b4\b5\b5 HAYES MODEM \r\n'
    printf 'COM2: UART 16550A (FIFO)  IRQ 2\b3\b4\b5\b6\b7\b8\b? geen HAYES MODEM \r\n'
    printf 'COM3: afwezig\r\n'
    printf 'COM4: afwezig\r\n'
    printf '\r\nMUIS: IRQ 0\r\n'
} > "$dir/expected.txt"
same_bytes "$dir/expected.txt" "$dir/REPORT.TXT" "LINKORA's report" || exit 1
echo "LINKORA's report under DOSBox is as expected"
