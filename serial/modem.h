// Whether a Hayes modem answers OK on a port, and on which IRQ its UART interrupts.
#ifndef SERIAL_MODEM_H
#define SERIAL_MODEM_H

#include <stdint.h>

int16_t modem_probe(int16_t port, int16_t irq);

#endif
