// The texts of the port tester's report, each written and shown at once. The DOS program's
// driver and the Linux front that asks the kernel both write their reports with these, so
// the two reports agree byte for byte where they say the same thing.
#ifndef PORTTEST_REPORT_TEXT_H
#define PORTTEST_REPORT_TEXT_H

#include <stdint.h>

#include "serial/uart_detect.h"

// The version the title shows.
#define LINKORA_VERSION "1.2a"

// The lines on which the IRQ search looks for a modem, lowest first.
const int16_t REPORT_FIRST_IRQ = 2;
const int16_t REPORT_LAST_IRQ = 7;

void report_title();
void report_port(int16_t port);        // "COM1:"
void report_absent();                  // no UART at the port
void report_uart(UartType type);       // " UART " and the kind
void report_irq_start();               // the IRQ field, showing REPORT_FIRST_IRQ
void report_irq(int16_t irq);          // the IRQ field now shows this one
void report_modem();                   // after the IRQ the modem answered on
void report_no_modem();                // removes the digit after REPORT_LAST_IRQ
void report_port_end();
void report_mouse(int16_t irq);        // the mouse line, after an empty line

#endif
