#include "serial/uart.h"

#include "common/timer.h"
#include "pc/pc.h"
#include "serial/uart_registers.h"

namespace {

const uint8_t MCR_DTR_RTS = MCR_DTR | MCR_RTS;
const uint8_t IER_NONE = 0x00;
// More than a full 16-byte FIFO and the conditions behind it: a handler that returns with
// bytes still waiting leaves the line high, and the edge-triggered 8259 asks no more.
const int16_t ISR_MAX_PASSES = 24;

const uint16_t PIC_COMMAND = 0x20;
const uint16_t PIC_MASK = 0x21;
const uint8_t PIC_EOI = 0x20;

const int32_t DIVISOR_CLOCK = 115200;
const int32_t OPEN_SPEED = 1200;
const double TIME_LIMIT_SECONDS = 1.0;

const int16_t RX_SIZE = 2048;
// With flow control on, RTS goes off once the ring holds this much (room enough behind it
// for what the modem and the FIFO still hand over) and on again when it is down to this.
const int16_t RX_HOLD_AT = RX_SIZE - 512;
const int16_t RX_RESUME_AT = 512;

const uint16_t port_bases[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};
const uint8_t port_irqs[4] = {4, 3, 4, 3};

struct SavedUartRegisters {
    uint8_t ier, mcr, lcr, dll, dlm;
};

struct UartDriver {
    uint16_t base;
    uint8_t irq;
    SavedUartRegisters saved_registers;
    PcFarPtr saved_vector;
    uint8_t saved_pic_mask;
    uint8_t line_status;
    uint8_t rx_buffer[RX_SIZE];
    // Shared with the interrupt handler: only it (or the main flow with interrupts off)
    // moves rx_write, only the main flow moves rx_read.
    volatile int16_t rx_read;
    volatile int16_t rx_write;
    // Bytes known lost since the port was opened: overruns the UART reported, and bytes
    // that found the ring full.
    volatile uint32_t lost;
    bool flow_control;
    volatile bool rts_held;
};

UartDriver uart = {0x3F8, 4, {0, 0, 0, 0, 0}, {0, 0}, 0, 0, {0}, 0, 0, 0, false, false};

uint8_t reg_in(uint16_t offset) { return pc_inb((uint16_t)(uart.base + offset)); }
void reg_out(uint16_t offset, uint8_t value) { pc_outb((uint16_t)(uart.base + offset), value); }

uint8_t irq_vector() { return (uint8_t)(uart.irq + 8); }

int16_t ring_used() { return (int16_t)((uart.rx_write - uart.rx_read + RX_SIZE) % RX_SIZE); }

// The receive step of the interrupt handler and of the polling loops. A byte that finds
// the ring full is read (so the UART stops asking) and dropped: a ring that wrapped onto
// its unread bytes would read as empty and lose them all.
void receive_step()
{
    (void)reg_in(REG_IIR);
    (void)reg_in(REG_MSR);
    uart.line_status = reg_in(REG_LSR);
    if ((uart.line_status & LSR_OVERRUN) != 0) ++uart.lost;
    if ((uart.line_status & LSR_DATA_READY) != 0) {
        uint8_t byte = reg_in(REG_DATA);
        int16_t next = (int16_t)((uart.rx_write + 1) % RX_SIZE);
        if (next != uart.rx_read) {
            uart.rx_buffer[uart.rx_write] = byte;
            uart.rx_write = next;
        } else {
            ++uart.lost;
        }
        if (uart.flow_control && !uart.rts_held && ring_used() >= RX_HOLD_AT) {
            reg_out(REG_MCR, (uint8_t)(reg_in(REG_MCR) & ~MCR_RTS));
            uart.rts_held = true;
        }
    }
}

// Poll until the transmitter is empty or the one-second limit runs out.
void drain_transmitter()
{
    timer_start(TIME_LIMIT_SECONDS);
    do {
        uart_poll();
    } while ((uart.line_status & LSR_TX_EMPTY) == 0 && timer_expired() == 0);
}

}  // namespace

int16_t uart_select(int16_t port)
{
    if (port < 1 || port > 4) return -1;
    uart.base = port_bases[port - 1];
    uart.irq = port_irqs[port - 1];
    return 0;
}

uint16_t uart_base() { return uart.base; }

void uart_save_registers()
{
    uart.saved_registers.ier = reg_in(REG_IER);
    uart.saved_registers.mcr = reg_in(REG_MCR);
    uart.saved_registers.lcr = reg_in(REG_LCR);
    reg_out(REG_LCR, LCR_DLAB);
    uart.saved_registers.dll = reg_in(REG_DATA);
    uart.saved_registers.dlm = reg_in(REG_IER);
    reg_out(REG_LCR, uart.saved_registers.lcr);
}

void uart_restore_registers()
{
    // IER goes out before DLAB is set, so that it reaches IER and not DLM.
    reg_out(REG_IER, uart.saved_registers.ier);
    reg_out(REG_MCR, uart.saved_registers.mcr);
    reg_out(REG_LCR, LCR_DLAB);
    reg_out(REG_DATA, uart.saved_registers.dll);
    reg_out(REG_IER, uart.saved_registers.dlm);
    reg_out(REG_LCR, uart.saved_registers.lcr);
}

void uart_set_speed(int32_t speed)
{
    uint8_t lcr = reg_in(REG_LCR);
    reg_out(REG_LCR, LCR_DLAB);
    reg_out(REG_DATA, (uint8_t)(DIVISOR_CLOCK / speed));
    reg_out(REG_IER, 0);
    reg_out(REG_LCR, lcr);
}

int32_t uart_get_speed()
{
    uint8_t lcr = reg_in(REG_LCR);
    reg_out(REG_LCR, LCR_DLAB);
    uint8_t dll = reg_in(REG_DATA);
    reg_out(REG_LCR, lcr);
    if (dll == 0) return 0;
    return DIVISOR_CLOCK / dll;
}

void uart_clear_pending()
{
    for (uint16_t offset = REG_DATA; offset <= REG_MSR; ++offset) {
        (void)reg_in(offset);
    }
}

// The main flow's poll holds interrupts off so that it never interleaves with the
// handler's; it is only called with interrupts on.
void uart_poll()
{
    pc_disable_interrupts();
    receive_step();
    pc_enable_interrupts();
}

// One pass can leave a second condition pending (THR empty behind a received byte, say),
// which holds the UART's interrupt line high: the edge-triggered 8259 then sees no further
// interrupt and the rest of the answer is lost. So serve the UART until it reports nothing
// pending, within a bound, so that a UART that never clears cannot hold the handler.
void uart_isr()
{
    int16_t passes = 0;
    do {
        receive_step();
        ++passes;
    } while (passes < ISR_MAX_PASSES && (reg_in(REG_IIR) & IIR_NONE_PENDING) == 0);
    // A line that streams faster than the passes take it (bytes held for room follow at
    // once) is still asking: the UART's interrupts off and on again give the 8259 the new
    // edge it needs. Only with flow control, which stops the stream before the ring is full;
    // a UART that never stops asking would otherwise hold the processor.
    if (uart.flow_control && (reg_in(REG_IIR) & IIR_NONE_PENDING) == 0) {
        const uint8_t enabled = reg_in(REG_IER);
        reg_out(REG_IER, 0);
        reg_out(REG_IER, enabled);
    }
    pc_outb(PIC_COMMAND, PIC_EOI);
}

int16_t uart_get_char(uint8_t *byte)
{
    int16_t read = uart.rx_read;
    if (read == uart.rx_write) return 1;
    *byte = uart.rx_buffer[read];
    uart.rx_read = (int16_t)((read + 1) % RX_SIZE);
    if (uart.rts_held && ring_used() <= RX_RESUME_AT) {
        pc_disable_interrupts();
        reg_out(REG_MCR, (uint8_t)(reg_in(REG_MCR) | MCR_RTS));
        uart.rts_held = false;
        pc_enable_interrupts();
    }
    return 0;
}

void uart_flow_control(int16_t on)
{
    uart.flow_control = on != 0;
}

int16_t uart_received_waiting() { return uart.rx_read != uart.rx_write ? 1 : 0; }

uint32_t uart_lost() { return uart.lost; }

int16_t uart_put_char(uint8_t byte)
{
    timer_start(TIME_LIMIT_SECONDS);
    for (;;) {
        uart_poll();
        if ((uart.line_status & LSR_THR_EMPTY) != 0) break;
        if (timer_expired() != 0) return -1;
    }
    reg_out(REG_DATA, byte);
    return 0;
}

int16_t uart_put_string(const char *text)
{
    int16_t result = 0;
    for (const char *p = text; *p != '\0' && result == 0; ++p) {
        result = uart_put_char((uint8_t)*p);
    }
    return result;
}

void uart_flush() { uart.rx_read = uart.rx_write; }

int16_t uart_open(int16_t port, int16_t irq)
{
    (void)uart_select(port);
    if (irq > 0) uart.irq = (uint8_t)irq;
    uart.lost = 0;
    uart.flow_control = false;
    uart.rts_held = false;
    uart_save_registers();
    reg_out(REG_MCR, MCR_DTR_RTS);
    if (uart_get_speed() < OPEN_SPEED) {
        uart_set_speed(OPEN_SPEED);
        reg_out(REG_LCR, LCR_7E1);
    }
    drain_transmitter();

    pc_disable_interrupts();
    PcRegs r = {};
    r.set_ah(0x35);
    r.set_al(irq_vector());
    pc_int(0x21, r);
    uart.saved_vector.offset = r.bx;
    uart.saved_vector.segment = r.es;
    uart.saved_pic_mask = pc_inb(PIC_MASK);
    PcFarPtr handler = pc_interrupt_handler_address(uart_isr);
    r = PcRegs{};
    r.set_ah(0x25);
    r.set_al(irq_vector());
    r.ds = handler.segment;
    r.dx = handler.offset;
    pc_int(0x21, r);
    pc_outb(PIC_MASK, (uint8_t)(pc_inb(PIC_MASK) & ~(1u << uart.irq)));
    reg_out(REG_IER, IER_NONE);
    uart_clear_pending();
    reg_out(REG_IER, IER_ALL);
    reg_out(REG_MCR, MCR_DTR_RTS_OUT2);
    pc_enable_interrupts();

    uart_poll();
    return 0;
}

int16_t uart_close()
{
    // A transmitter that never reports empty must not hang the program: the same
    // one-second limit as on opening.
    drain_transmitter();

    pc_disable_interrupts();
    PcRegs r = {};
    r.set_ah(0x25);
    r.set_al(irq_vector());
    r.ds = uart.saved_vector.segment;
    r.dx = uart.saved_vector.offset;
    pc_int(0x21, r);
    pc_outb(PIC_MASK, uart.saved_pic_mask);
    uart_restore_registers();
    pc_enable_interrupts();

    uart_flush();
    return 0;
}
