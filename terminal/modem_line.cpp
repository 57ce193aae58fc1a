#include "terminal/modem_line.h"

#include "common/idle.h"
#include "common/timer.h"
#include "console/keyboard.h"
#include "pc/pc.h"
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

const uint16_t PIC_COMMAND = 0x20;
const uint16_t PIC_MASK = 0x21;
const uint8_t OCW3_READ_IRR = 0x0A;
// The lines a UART's interrupt can be wired to, as the IRQ search tries them.
const uint8_t IRQ_LINES = 0xFC;
const int16_t IRQ_LOOKS = 3;

const int32_t PROBE_SPEED = 1200;
const double ANSWER_WAIT_SECONDS = 1.0;
const char PROBE_COMMAND[] = "ATQ0E1V1\r";
const int16_t ANSWER_LAST_INDEX = 70;
const double SEND_WAIT_SECONDS = 1.0;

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

// One pass of a wait: the idle work, and a look at the keyboard, which on a platform that
// can sleep lets it sleep until something is due, instead of spinning.
void wait_a_moment()
{
    idle_run();
    (void)key_ready();
}


// The line the UART's interrupt is wired to, seen at once in the 8259's request register:
// the transmitter-empty interrupt switched on raises the UART's output, switched off lowers
// it. Only a line that follows it each time counts (another card may pulse one); 0 when none
// does.
int16_t irq_raised(int16_t port)
{
    (void)uart_select(port);
    uart_save_registers();
    pc_disable_interrupts();
    const uint8_t mask = pc_inb(PIC_MASK);
    pc_outb(PIC_MASK, 0xFF);
    pc_outb(PIC_COMMAND, OCW3_READ_IRR);
    uint8_t follows = IRQ_LINES;
    reg_out(REG_MCR, MCR_DTR_RTS_OUT2);
    for (int16_t look = 0; look < IRQ_LOOKS && follows != 0; ++look) {
        reg_out(REG_IER, 0);
        const uint8_t low = pc_inb(PIC_COMMAND);
        reg_out(REG_IER, IER_THR_EMPTY);
        const uint8_t high = pc_inb(PIC_COMMAND);
        follows = (uint8_t)(follows & high & ~low);
    }
    reg_out(REG_IER, 0);
    (void)reg_in(REG_IIR);
    uart_restore_registers();
    pc_outb(PIC_MASK, mask);
    pc_enable_interrupts();
    for (int16_t irq = FIRST_IRQ; irq <= LAST_IRQ; ++irq) {
        if (follows == (uint8_t)(1 << irq)) return irq;
    }
    return 0;
}

// As the port tester's probe (the command at 1200 bit/s, an answer that ends in OK, carriage
// return and one more byte, taken only through the interrupt), but done as soon as the
// answer is there.
int16_t probe(int16_t port, int16_t irq)
{
    if (uart_present(port) != 0) return 1;
    uart_open(port, irq);
    uart_set_speed(PROBE_SPEED);
    reg_out(REG_LCR, LCR_8N1);
    uart_flush();
    (void)modem_line_send_text(PROBE_COMMAND);
    uint8_t answer[ANSWER_LAST_INDEX + 1];
    int16_t i = 0;
    bool ok = false;
    timer_start(ANSWER_WAIT_SECONDS);
    while (!ok && i <= ANSWER_LAST_INDEX && timer_expired() == 0) {
        if (uart_get_char(&answer[i]) != 0) {
            wait_a_moment();
            continue;
        }
        ++i;
        ok = i >= 4 && answer[i - 4] == 'O' && answer[i - 3] == 'K' && answer[i - 2] == '\r';
    }
    uart_close();
    return ok ? 0 : 1;
}

int16_t find_irq(int16_t port, void (*meanwhile)())
{
    const int16_t raised = irq_raised(port);
    if (raised != 0) {
        meanwhile();
        if (probe(port, raised) == 0) return raised;
    }
    for (int16_t irq = FIRST_IRQ; irq <= LAST_IRQ; ++irq) {
        if (irq == raised) continue;
        meanwhile();
        if (probe(port, irq) == 0) return irq;
    }
    return 0;
}

// Waits at most `seconds` for the carrier to go.
bool carrier_gone_within(double seconds)
{
    timer_start(seconds);
    while (modem_line_carrier() != 0) {
        if (timer_expired() != 0) return false;
        wait_a_moment();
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
    uart_flow_control(1);
    line.open = true;
    return 0;
}

int16_t modem_line_carrier() { return (reg_in(REG_MSR) & MSR_DCD) != 0 ? 1 : 0; }

// The transmitter is waited for here, where a platform can sleep, not in the driver's poll.
int16_t modem_line_send(uint8_t byte)
{
    timer_start(SEND_WAIT_SECONDS);
    while ((reg_in(REG_LSR) & LSR_THR_EMPTY) == 0) {
        if (timer_expired() != 0) return -1;
        wait_a_moment();
    }
    return uart_put_char(byte);
}

int16_t modem_line_send_text(const char *text)
{
    for (const char *p = text; *p != '\0'; ++p) {
        if (modem_line_send((uint8_t)*p) != 0) return -1;
    }
    return 0;
}

int16_t modem_line_receive(uint8_t *byte) { return uart_get_char(byte); }

void modem_line_discard() { uart_flush(); }

uint32_t modem_line_lost() { return uart_lost(); }

void modem_line_wait(double seconds)
{
    timer_start(seconds);
    while (timer_expired() == 0) wait_a_moment();
}

void modem_line_dtr(int16_t on) { reg_out(REG_MCR, on != 0 ? MCR_DTR_RTS_OUT2 : MCR_RTS_OUT2); }

void modem_line_hang_up()
{
    modem_line_dtr(0);
    if (carrier_gone_within(CARRIER_WAIT_SECONDS)) return;
    // A modem that pays no heed to DTR: the escape, then the command.
    modem_line_dtr(1);
    modem_line_wait(GUARD_SECONDS);
    (void)modem_line_send_text("+++");
    modem_line_wait(GUARD_SECONDS);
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
