#include "serial/uart_detect.h"

#include "pc/pc.h"
#include "serial/uart.h"
#include "serial/uart_registers.h"

namespace {

// Loopback with OUT2 and RTS on: the status lines read back DCD and CTS only.
const uint8_t MCR_LOOPBACK_TEST = MCR_LOOPBACK | MCR_OUT2 | MCR_RTS;
const uint8_t MSR_LOOPBACK_ANSWER = MSR_DCD | MSR_CTS;
const uint8_t SCR_TEST_VALUE = 0xAA;

uint8_t reg_in(uint16_t offset) { return pc_inb((uint16_t)(uart_base() + offset)); }
void reg_out(uint16_t offset, uint8_t value) { pc_outb((uint16_t)(uart_base() + offset), value); }

}  // namespace

int16_t uart_present(int16_t port)
{
    (void)uart_select(port);
    uart_save_registers();
    reg_out(REG_MCR, MCR_LOOPBACK_TEST);
    uint8_t msr = reg_in(REG_MSR);
    uart_restore_registers();
    return (msr & MSR_LINE_BITS) == MSR_LOOPBACK_ANSWER ? 0 : 1;
}

int16_t uart_type(int16_t port, UartType *type)
{
    *type = UART_UNKNOWN;
    int16_t present = uart_present(port);
    if (present != 0) return present;
    reg_out(REG_SCR, SCR_TEST_VALUE);
    if (reg_in(REG_SCR) != SCR_TEST_VALUE) {
        *type = UART_8250;
        return 0;
    }
    reg_out(REG_FCR, FCR_ENABLE);
    switch (reg_in(REG_FCR) & IIR_FIFO_BITS) {
    case 0x00: *type = UART_16450; break;
    case IIR_FIFO_16550A: *type = UART_16550A; break;
    default: *type = UART_16550; break;
    }
    reg_out(REG_FCR, FCR_OFF);
    return 0;
}
