// The 8250 family's registers, as offsets from a port's base address.
#ifndef SERIAL_UART_REGISTERS_H
#define SERIAL_UART_REGISTERS_H

#include <stdint.h>

const uint16_t REG_DATA = 0;   // RBR/THR, DLL with DLAB
const uint16_t REG_IER = 1;    // DLM with DLAB
const uint16_t REG_IIR = 2;
const uint16_t REG_FCR = 2;    // IIR when read
const uint16_t REG_LCR = 3;
const uint16_t REG_MCR = 4;
const uint16_t REG_LSR = 5;
const uint16_t REG_MSR = 6;
const uint16_t REG_SCR = 7;

#endif
