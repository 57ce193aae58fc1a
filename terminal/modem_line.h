// The modem on its serial port for a session: found as the port tester finds it, the UART
// driven by its interrupt at the chosen speed (FIFO on where it has a usable one), and the
// UART, the vector and the interrupt mask given back at the end.
#ifndef TERMINAL_MODEM_LINE_H
#define TERMINAL_MODEM_LINE_H

#include <stdint.h>

enum : int16_t {
    MODEM_FOUND = 0,
    MODEM_NO_UART = 1,   // the port given has no UART
    MODEM_NONE = 2       // no modem answered
};

// Port 1 to 4, or 0 for the first of COM1 to COM4 where a modem answers; the IRQ is the
// first of 2 to 7 on which it does. Each try takes up to a second: `meanwhile` runs before
// every one.
int16_t modem_line_find(int16_t port, int16_t *found_port, int16_t *found_irq, void (*meanwhile)());
int16_t modem_line_open(int16_t port, int16_t irq, int32_t speed);
int16_t modem_line_carrier();                 // 1 while DCD is on
int16_t modem_line_send(uint8_t byte);        // 0 sent, -1 the transmitter stayed busy
int16_t modem_line_send_text(const char *text);
int16_t modem_line_receive(uint8_t *byte);    // 0 with a byte, 1 when none waits
void modem_line_discard();                    // drops every byte received so far
uint32_t modem_line_lost();                   // received bytes lost since the line was opened
void modem_line_dtr(int16_t on);
// Waits, the idle work running, without keeping the processor busy where it need not.
void modem_line_wait(double seconds);
// Ends the call: DTR off; if the carrier stays, "+++" and "ATH0" after the guard times.
void modem_line_hang_up();
void modem_line_close();

#endif
