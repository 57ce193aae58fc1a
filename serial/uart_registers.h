// The 8250 family's registers, as offsets from a port's base address, and their bits: the
// one place they are named, for the driver, the detection, the modem probe, VERBINDO's line
// and the virtual PC's UART model.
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

// Interrupt enable.
const uint8_t IER_RECEIVED = 0x01;
const uint8_t IER_THR_EMPTY = 0x02;
const uint8_t IER_LINE_STATUS = 0x04;
const uint8_t IER_MODEM_STATUS = 0x08;
const uint8_t IER_ALL = 0x0F;

// Interrupt identification: bit 0 clear while one is pending, bits 1-3 which, highest first.
const uint8_t IIR_NONE_PENDING = 0x01;
const uint8_t IIR_ID_BITS = 0x0F;
const uint8_t IIR_LINE_STATUS = 0x06;
const uint8_t IIR_RECEIVED = 0x04;
const uint8_t IIR_RX_TIMEOUT = 0x0C;   // 16550: bytes in the FIFO, none for a while
const uint8_t IIR_THR_EMPTY = 0x02;
const uint8_t IIR_MODEM_STATUS = 0x00;
// Bits 7-6 with the FIFO enabled: 11 on a 16550A, 10 on a 16550 (01 on some), 00 without one.
const uint8_t IIR_FIFO_BITS = 0xC0;
const uint8_t IIR_FIFO_16550A = 0xC0;
const uint8_t IIR_FIFO_16550 = 0x80;
const uint8_t IIR_FIFO_16550_01 = 0x40;

// FIFO control (write only).
const uint8_t FCR_ENABLE = 0x01;
const uint8_t FCR_CLEAR_RX = 0x02;
const uint8_t FCR_CLEAR_TX = 0x04;
const uint8_t FCR_TRIGGER_BITS = 0xC0;
const uint8_t FCR_OFF = 0x00;

// Line control: bits 0-1 the data bits less 5, bit 2 the stop bits, bits 3-5 parity.
const uint8_t LCR_WORD_BITS = 0x03;
const uint8_t LCR_TWO_STOP = 0x04;
const uint8_t LCR_PARITY = 0x08;
const uint8_t LCR_EVEN = 0x10;
const uint8_t LCR_STICK = 0x20;
const uint8_t LCR_BREAK = 0x40;
const uint8_t LCR_DLAB = 0x80;
const uint8_t LCR_FORMAT_BITS = 0x3F;   // what the line carries: all but DLAB and break
const uint8_t LCR_8N1 = 0x03;
const uint8_t LCR_7E1 = 0x1A;

// Modem control.
const uint8_t MCR_DTR = 0x01;
const uint8_t MCR_RTS = 0x02;
const uint8_t MCR_OUT1 = 0x04;
const uint8_t MCR_OUT2 = 0x08;          // gates the interrupt output onto the bus
const uint8_t MCR_LOOPBACK = 0x10;
const uint8_t MCR_BITS = 0x1F;
// A port in use: the modem's control lines on, the interrupt output onto the bus.
const uint8_t MCR_DTR_RTS_OUT2 = MCR_DTR | MCR_RTS | MCR_OUT2;

// Line status.
const uint8_t LSR_DATA_READY = 0x01;
const uint8_t LSR_OVERRUN = 0x02;
const uint8_t LSR_ERROR_BITS = 0x1E;    // overrun, parity, framing, break
const uint8_t LSR_THR_EMPTY = 0x20;
const uint8_t LSR_TX_EMPTY = 0x40;

// Modem status: the changes since the last read in bits 0-3, the lines in bits 4-7.
const uint8_t MSR_DELTA_CTS = 0x01;
const uint8_t MSR_DELTA_DSR = 0x02;
const uint8_t MSR_RING_ENDED = 0x04;
const uint8_t MSR_DELTA_DCD = 0x08;
const uint8_t MSR_CTS = 0x10;
const uint8_t MSR_DSR = 0x20;
const uint8_t MSR_RI = 0x40;
const uint8_t MSR_DCD = 0x80;
const uint8_t MSR_LINE_BITS = 0xF0;

#endif
