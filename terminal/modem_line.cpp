#include "terminal/modem_line.h"

#include "common/timer.h"
#include "pc/pc.h"
#include "serial/modem.h"
#include "serial/uart.h"
#include "serial/uart_detect.h"
#include "serial/uart_registers.h"

namespace {

const int16_t FIRST_IRQ = 2;
const int16_t LAST_IRQ = 7;

const uint8_t MCR_RTS_OUT2 = MCR_RTS | MCR_OUT2;
// FIFO on and both emptied, an interrupt for every byte: the FIFO only bridges the times
// the handler is held off.
const uint8_t FCR_FIFO_ON = FCR_ENABLE | FCR_CLEAR_RX | FCR_CLEAR_TX;

const double CARRIER_WAIT_SECONDS = 1.0;
const double GUARD_SECONDS = 1.2;       // a little over the usual guard time of 1 s
const double HANG_UP_WAIT_SECONDS = 3.0;

struct ModemLine {
    bool open;
    bool fifo_was_on;   // FCR cannot be read back: IIR tells whether the FIFO was on
};

ModemLine line = {false, false};

uint8_t reg_in(uint16_t offset) { return pc_inb((uint16_t)(uart_base() + offset)); }
void reg_out(uint16_t offset, uint8_t value) { pc_outb((uint16_t)(uart_base() + offset), value); }

int16_t find_irq(int16_t port, void (*meanwhile)())
{
    for (int16_t irq = FIRST_IRQ; irq <= LAST_IRQ; ++irq) {
        meanwhile();
        if (modem_probe(port, irq) == 0) return irq;
    }
    return 0;
}

// Waits at most `seconds` for the carrier to go.
bool carrier_gone_within(double seconds)
{
    timer_start(seconds);
    while (modem_line_carrier() != 0) {
        if (timer_expired() != 0) return false;
    }
    return true;
}

}  // namespace

int16_t modem_line_find(int16_t port, int16_t *found_port, int16_t *found_irq, void (*meanwhile)())
{
    const int16_t first = port > 0 ? port : 1;
    const int16_t last = port > 0 ? port : 4;
    for (int16_t p = first; p <= last; ++p) {
        if (uart_present(p) != 0) {
            if (port > 0) return MODEM_NO_UART;
            continue;
        }
        const int16_t irq = find_irq(p, meanwhile);
        if (irq != 0) {
            *found_port = p;
            *found_irq = irq;
            return MODEM_FOUND;
        }
    }
    return MODEM_NONE;
}

int16_t modem_line_open(int16_t port, int16_t irq, int32_t speed)
{
    (void)uart_select(port);
    line.fifo_was_on = (reg_in(REG_FCR) & IIR_FIFO_BITS) == IIR_FIFO_BITS;
    uart_open(port, irq);
    uart_set_speed(speed);
    reg_out(REG_LCR, LCR_8N1);
    reg_out(REG_FCR, FCR_FIFO_ON);
    // A 16550 whose FIFO does not work, and the UARTs without one, go without.
    if ((reg_in(REG_FCR) & IIR_FIFO_BITS) != IIR_FIFO_BITS) reg_out(REG_FCR, FCR_OFF);
    uart_flush();
    line.open = true;
    return 0;
}

int16_t modem_line_carrier() { return (reg_in(REG_MSR) & MSR_DCD) != 0 ? 1 : 0; }

int16_t modem_line_send(uint8_t byte) { return uart_put_char(byte); }

int16_t modem_line_send_text(const char *text) { return uart_put_string(text); }

int16_t modem_line_receive(uint8_t *byte) { return uart_get_char(byte); }

void modem_line_discard() { uart_flush(); }

uint32_t modem_line_lost() { return uart_lost(); }

void modem_line_dtr(int16_t on) { reg_out(REG_MCR, on != 0 ? MCR_DTR_RTS_OUT2 : MCR_RTS_OUT2); }

void modem_line_hang_up()
{
    modem_line_dtr(0);
    if (carrier_gone_within(CARRIER_WAIT_SECONDS)) return;
    // A modem that pays no heed to DTR: the escape, then the command.
    modem_line_dtr(1);
    timer_wait(GUARD_SECONDS);
    (void)modem_line_send_text("+++");
    timer_wait(GUARD_SECONDS);
    (void)modem_line_send_text("ATH0\r");
    (void)carrier_gone_within(HANG_UP_WAIT_SECONDS);
}

void modem_line_close()
{
    if (!line.open) return;
    reg_out(REG_FCR, line.fifo_was_on ? FCR_ENABLE : FCR_OFF);
    uart_close();
    line.open = false;
}
