// The serial driver: one 8250-family UART at a time, register save and restore, speed,
// an interrupt-fed 2048-byte receive ring, and polled sending with a time limit.
#ifndef SERIAL_UART_H
#define SERIAL_UART_H

#include <stdint.h>

int16_t uart_select(int16_t port);
// I/O base address of the selected port, for the detection tests' own registers.
uint16_t uart_base();
void uart_save_registers();
void uart_restore_registers();
void uart_set_speed(int32_t speed);
int32_t uart_get_speed();
void uart_clear_pending();
void uart_poll();
void uart_isr();
int16_t uart_get_char(uint8_t *byte);
// 1 while the receive ring holds bytes not yet taken, else 0.
int16_t uart_received_waiting();
// Received bytes lost since the port was opened (the UART overran, or the ring was full);
// an overrun counts as one, however many it cost.
uint32_t uart_lost();
// On: RTS goes off while the receive ring is nearly full and back on once it has drained,
// so that a modem with RTS/CTS flow control waits instead of the ring overflowing. Off
// after every uart_open.
void uart_flow_control(int16_t on);
int16_t uart_put_char(uint8_t byte);
int16_t uart_put_string(const char *text);
void uart_flush();
int16_t uart_open(int16_t port, int16_t irq);
int16_t uart_close();

#endif
