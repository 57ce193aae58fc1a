// One 8250-family UART at its registers: 8250, 16450, 16550 (FIFO unusable), 16550A.
#ifndef PC_VIRTUAL_UART_MODEL_H
#define PC_VIRTUAL_UART_MODEL_H

#include <stdint.h>

#include <deque>

#include "pc/virtual/modem_model.h"
#include "pc/virtual/vpc.h"
#include "serial/uart_registers.h"

namespace vpcx {

// A line that goes high once a period for a short while. The pulse lasts at least until
// the next look after VPC_IRQ_PULSE_US has passed, so an 8259 always sees its edge.
class Pulser {
public:
    void boot() { high_ = false; period_ = 0; since_ = 0; }
    bool advance(int64_t now)
    {
        if (high_) {
            if (now - since_ >= VPC_IRQ_PULSE_US) high_ = false;
        } else if (now / VPC_IRQ_PULSE_PERIOD_US > period_) {
            period_ = now / VPC_IRQ_PULSE_PERIOD_US;
            high_ = true;
            since_ = now;
        }
        return high_;
    }
    bool high() const { return high_; }

private:
    bool high_ = false;
    int64_t period_ = 0, since_ = 0;
};

class UartModel {
public:
    // `line` is what the UART's serial line is wired to; it outlives the model.
    void boot(const VpcSerialPort &port, LineDevice *line);
    uint8_t read(int offset, int64_t now);
    void write(int offset, uint8_t value, int64_t now);
    // Time passes: characters finish on both wires.
    void advance(int64_t now);
    // The interrupt output as it reaches the bus: INTR gated by OUT2, off in loopback.
    bool bus_interrupt(int64_t now) const;
    VpcUartState state(int64_t now) const;
    // When the device on the line next acts by itself (modem_model.h's NEVER: nothing due).
    int64_t next_line_event() { return line_ != nullptr ? line_->next_event(frame_us()) : NEVER; }
    // When the character being sent is out on the line (NEVER: none is).
    int64_t transmitted_at() const { return kind_ != VpcUartKind::none && tsr_busy_ ? tsr_end_ : NEVER; }
    // Received characters wait in RBR or the receive FIFO, not yet read.
    bool holds_received() const { return kind_ != VpcUartKind::none && !rx_.empty(); }

private:
    bool has_fifo_register() const;
    bool fifo_mode() const;      // 16550A with its FIFO enabled
    size_t capacity() const { return fifo_mode() ? 16 : 1; }
    bool loopback() const { return (mcr_ & MCR_LOOPBACK) != 0; }
    int64_t frame_us() const;
    int64_t bit_us() const;
    int32_t speed() const;
    bool thr_empty(int64_t now) const;
    bool transmitter_empty(int64_t now) const;
    uint8_t line_status(int64_t now) const;
    uint8_t modem_status() const { return (uint8_t)(msr_inputs_ | msr_delta_); }
    uint8_t identification(int64_t now) const;
    uint8_t iir_value(int64_t now) const;
    bool rx_timeout(int64_t now) const;
    void start_transmitter(int64_t now, bool from_idle);
    void receive(uint8_t byte, int64_t at);
    void update_modem_inputs();
    void note_thr(int64_t now);

    VpcUartKind kind_ = VpcUartKind::none;
    LineDevice *line_ = nullptr;
    bool stuck_ = false, spurious_ = false, fail_second_ = false, fifo_bits_01_ = false;
    uint8_t ier_ = 0, lcr_ = 0, mcr_ = 0, scr_ = 0, dll_ = 0, dlm_ = 0;
    bool fifo_enabled_ = false;
    int trigger_ = 1;
    std::deque<uint8_t> rx_;
    uint8_t rbr_ = 0;                 // the last byte received, what an empty RBR reads
    uint8_t lsr_errors_ = 0;          // bits 1-4, cleared by reading LSR
    int64_t rx_activity_ = 0;         // last character received or read, for the FIFO timeout
    std::deque<uint8_t> tx_;          // holding register, or the transmit FIFO
    bool tsr_busy_ = false;
    uint8_t tsr_byte_ = 0;
    int64_t tsr_end_ = 0;
    int64_t hold_until_ = 0;          // THR reads full until then
    bool thre_seen_ = true;           // THR empty as last looked at
    bool thre_pending_ = false;       // the THR-empty interrupt condition
    uint8_t msr_inputs_ = 0, msr_delta_ = 0;
    int loopback_entries_ = 0;
    Pulser pulser_;
};

}  // namespace vpcx

#endif
