// Whether a UART answers at a port, and which member of the 8250 family it is.
#ifndef SERIAL_UART_DETECT_H
#define SERIAL_UART_DETECT_H

#include <stdint.h>

typedef int16_t UartType;

enum : int16_t {
    UART_UNKNOWN = 0,
    UART_8250 = 1,
    UART_16450 = 2,
    UART_16550 = 3,
    UART_16550A = 4
};

int16_t uart_present(int16_t port);
int16_t uart_type(int16_t port, UartType *type);

#endif
