// The UART at its registers. Characters take their time on the wire at the programmed
// divisor and format; the receiver and transmitter move only when the machine is called.
#include "pc/virtual/uart_model.h"

namespace vpcx {

namespace {

constexpr int64_t CLOCK_HZ = 115200;   // 1.8432 MHz / 16

}  // namespace

void UartModel::boot(const VpcSerialPort &port, LineDevice *line)
{
    kind_ = port.kind;
    line_ = line;
    stuck_ = port.transmitter_stuck;
    spurious_ = port.spurious_irq;
    fail_second_ = port.fails_second_presence_test;
    fifo_bits_01_ = port.fifo_bits_01;
    ier_ = 0;
    lcr_ = port.lcr;
    mcr_ = 0;
    scr_ = kind_ == VpcUartKind::u8250 ? port.scratch_8250 : 0;
    dll_ = (uint8_t)port.divisor;
    dlm_ = (uint8_t)(port.divisor >> 8);
    fifo_enabled_ = false;
    trigger_ = 1;
    rx_.clear();
    rbr_ = 0;
    lsr_errors_ = 0;
    rx_activity_ = 0;
    tx_.clear();
    tsr_busy_ = false;
    tsr_byte_ = 0;
    tsr_end_ = 0;
    hold_until_ = 0;
    thre_seen_ = !stuck_;
    thre_pending_ = false;
    loopback_entries_ = 0;
    if (line_ != nullptr) line_->set_control(lcr_, 0);
    msr_inputs_ = line_ != nullptr ? line_->status_lines() : 0;
    msr_delta_ = 0;
    pulser_.boot();
}

bool UartModel::has_fifo_register() const
{
    return kind_ == VpcUartKind::u16550 || kind_ == VpcUartKind::u16550a;
}

bool UartModel::fifo_mode() const { return kind_ == VpcUartKind::u16550a && fifo_enabled_; }

int64_t UartModel::bit_us() const
{
    int64_t divisor = (int64_t)dlm_ << 8 | dll_;
    if (divisor == 0) divisor = 65536;
    return (divisor * 1000000 + CLOCK_HZ / 2) / CLOCK_HZ;
}

int32_t UartModel::speed() const
{
    int64_t divisor = (int64_t)dlm_ << 8 | dll_;
    if (divisor == 0) divisor = 65536;
    return (int32_t)(CLOCK_HZ / divisor);
}

int64_t UartModel::frame_us() const
{
    int64_t divisor = (int64_t)dlm_ << 8 | dll_;
    if (divisor == 0) divisor = 65536;
    int data = 5 + (lcr_ & LCR_WORD_BITS);
    // In half bits: start, data, parity, and 1, 1.5 (5 data bits) or 2 stop bits.
    int64_t halves = 2 + 2 * data + ((lcr_ & LCR_PARITY) ? 2 : 0) + ((lcr_ & LCR_TWO_STOP) ? (data == 5 ? 3 : 4) : 2);
    return (halves * divisor * 1000000 + CLOCK_HZ) / (2 * CLOCK_HZ);
}

bool UartModel::thr_empty(int64_t now) const { return !stuck_ && tx_.empty() && now >= hold_until_; }

bool UartModel::transmitter_empty(int64_t now) const { return thr_empty(now) && !tsr_busy_; }

uint8_t UartModel::line_status(int64_t now) const
{
    uint8_t v = lsr_errors_;
    if (!rx_.empty()) v |= LSR_DATA_READY;
    if (thr_empty(now)) v |= LSR_THR_EMPTY;
    if (transmitter_empty(now)) v |= LSR_TX_EMPTY;
    return v;
}

bool UartModel::rx_timeout(int64_t now) const
{
    return fifo_mode() && !rx_.empty() && now - rx_activity_ >= 4 * frame_us();
}

uint8_t UartModel::identification(int64_t now) const
{
    if ((ier_ & IER_LINE_STATUS) && (lsr_errors_ & LSR_ERROR_BITS)) return IIR_LINE_STATUS;
    if (ier_ & IER_RECEIVED) {
        if (fifo_mode()) {
            if ((int)rx_.size() >= trigger_) return IIR_RECEIVED;
            if (rx_timeout(now)) return IIR_RX_TIMEOUT;
        } else if (!rx_.empty()) {
            return IIR_RECEIVED;
        }
    }
    if ((ier_ & IER_THR_EMPTY) && thre_pending_) return IIR_THR_EMPTY;
    if ((ier_ & IER_MODEM_STATUS) && msr_delta_) return IIR_MODEM_STATUS;
    return IIR_NONE_PENDING;
}

uint8_t UartModel::iir_value(int64_t now) const
{
    uint8_t v = identification(now);
    if (fifo_enabled_) {
        if (kind_ == VpcUartKind::u16550a) v |= IIR_FIFO_16550A;
        else if (kind_ == VpcUartKind::u16550) v |= fifo_bits_01_ ? IIR_FIFO_16550_01 : IIR_FIFO_16550;
    }
    return v;
}

void UartModel::note_thr(int64_t now)
{
    bool empty = thr_empty(now);
    if (empty && !thre_seen_) thre_pending_ = true;
    thre_seen_ = empty;
}

void UartModel::start_transmitter(int64_t now, bool from_idle)
{
    if (stuck_ || tsr_busy_ || tx_.empty()) return;
    tsr_byte_ = (uint8_t)(tx_.front() & ((1u << (5 + (lcr_ & LCR_WORD_BITS))) - 1));
    tx_.pop_front();
    tsr_busy_ = true;
    tsr_end_ = now + frame_us();
    // From an idle line the byte leaves THR during the start bit; behind another byte it
    // moves at that byte's end.
    hold_until_ = from_idle ? now + bit_us() : now;
}

void UartModel::receive(uint8_t byte, int64_t at)
{
    byte = (uint8_t)(byte & ((1u << (5 + (lcr_ & LCR_WORD_BITS))) - 1));
    rx_activity_ = at;
    if (rx_.size() >= capacity()) {
        lsr_errors_ |= LSR_OVERRUN;  // overrun: RBR is overwritten; a full FIFO keeps what it has
        if (!fifo_mode()) rx_.back() = byte;
        return;
    }
    rx_.push_back(byte);
}

void UartModel::update_modem_inputs()
{
    uint8_t inputs;
    if (loopback() && !(fail_second_ && loopback_entries_ == 2)) {
        inputs = (uint8_t)(((mcr_ & MCR_RTS) ? MSR_CTS : 0) | ((mcr_ & MCR_DTR) ? MSR_DSR : 0) |
                           ((mcr_ & MCR_OUT1) ? MSR_RI : 0) | ((mcr_ & MCR_OUT2) ? MSR_DCD : 0));
    } else {
        inputs = line_ != nullptr ? line_->status_lines() : 0;
    }
    uint8_t changed = (uint8_t)(inputs ^ msr_inputs_);
    if (changed & MSR_CTS) msr_delta_ |= MSR_DELTA_CTS;
    if (changed & MSR_DSR) msr_delta_ |= MSR_DELTA_DSR;
    if ((msr_inputs_ & MSR_RI) && !(inputs & MSR_RI)) msr_delta_ |= MSR_RING_ENDED;  // trailing edge of RI
    if (changed & MSR_DCD) msr_delta_ |= MSR_DELTA_DCD;
    msr_inputs_ = inputs;
}

void UartModel::advance(int64_t now)
{
    if (kind_ == VpcUartKind::none) return;
    if (line_ != nullptr) line_->advance(now, frame_us(), speed());
    if (line_ != nullptr && line_->take_overrun()) lsr_errors_ |= LSR_OVERRUN;
    for (;;) {
        int64_t t_tx = tsr_busy_ ? tsr_end_ : NEVER;
        int64_t t_rx = line_ != nullptr ? line_->next_time(frame_us()) : NEVER;
        // A line that can wait keeps its character while the receiver has no room, and a
        // device keeps it while its flow control holds it back.
        if (t_rx <= now && !loopback() && ((rx_.size() >= capacity() && line_->waits_for_room()) || line_->holding())) {
            t_rx = NEVER;
        }
        if (t_tx > now && t_rx > now) break;
        if (t_tx <= t_rx) {
            tsr_busy_ = false;
            // In loopback the serial output is held at mark and the character goes to the
            // receiver instead.
            if (loopback()) receive(tsr_byte_, t_tx);
            else if (line_ != nullptr) line_->hear(tsr_byte_, t_tx, frame_us());
            start_transmitter(t_tx, false);
        } else {
            uint8_t byte = line_->take();
            if (!loopback()) receive(byte, t_rx);
        }
    }
    note_thr(now);
    // The modem status inputs follow the line (DCD with the carrier), outside loopback.
    if (line_ != nullptr && !loopback() && line_->status_lines() != msr_inputs_) update_modem_inputs();
    if (spurious_) pulser_.advance(now);
}

uint8_t UartModel::read(int offset, int64_t now)
{
    switch (offset) {
    case REG_DATA:
        if (lcr_ & LCR_DLAB) return dll_;
        if (!rx_.empty()) {
            rbr_ = rx_.front();
            rx_.pop_front();
        }
        rx_activity_ = now;
        return rbr_;
    case REG_IER: return (lcr_ & LCR_DLAB) ? dlm_ : ier_;
    case REG_IIR: {
        uint8_t v = iir_value(now);
        if ((v & IIR_ID_BITS) == IIR_THR_EMPTY) thre_pending_ = false;
        return v;
    }
    case REG_LCR: return lcr_;
    case REG_MCR: return mcr_;
    case REG_LSR: {
        uint8_t v = line_status(now);
        lsr_errors_ = 0;
        return v;
    }
    case REG_MSR: {
        uint8_t v = modem_status();
        msr_delta_ = 0;
        return v;
    }
    default:
        return scr_;
    }
}

void UartModel::write(int offset, uint8_t value, int64_t now)
{
    switch (offset) {
    case REG_DATA:
        if (lcr_ & LCR_DLAB) {
            dll_ = value;
            return;
        }
        thre_pending_ = false;
        if (tx_.size() >= capacity()) {
            if (!fifo_mode()) tx_.back() = value;  // a full FIFO drops the byte
        } else {
            tx_.push_back(value);
        }
        start_transmitter(now, true);
        note_thr(now);
        return;
    case REG_IER:
        if (lcr_ & LCR_DLAB) {
            dlm_ = value;
            return;
        }
        // Enabling the THR-empty interrupt while THR is empty raises it at once.
        if (!(ier_ & IER_THR_EMPTY) && (value & IER_THR_EMPTY) && thr_empty(now)) thre_pending_ = true;
        ier_ = (uint8_t)(value & IER_ALL);
        return;
    case REG_FCR: {
        if (!has_fifo_register()) return;
        bool enable = (value & FCR_ENABLE) != 0;
        if (kind_ == VpcUartKind::u16550a) {
            // Changing the FIFO enable empties both FIFOs.
            if (enable != fifo_enabled_) {
                rx_.clear();
                tx_.clear();
            } else if (enable) {
                if (value & FCR_CLEAR_RX) rx_.clear();
                if (value & FCR_CLEAR_TX) tx_.clear();
            }
        }
        fifo_enabled_ = enable;
        if (enable) {
            static const int levels[4] = {1, 4, 8, 14};
            trigger_ = levels[value >> 6];
        }
        note_thr(now);
        return;
    }
    case REG_LCR:
        lcr_ = value;
        if (line_ != nullptr) line_->set_control(lcr_, loopback() ? 0 : (uint8_t)(mcr_ & (MCR_DTR | MCR_RTS)));
        return;
    case REG_MCR: {
        bool was_loopback = loopback();
        mcr_ = (uint8_t)(value & MCR_BITS);
        if (!was_loopback && loopback()) ++loopback_entries_;
        update_modem_inputs();
        // In loopback the outputs to the line are held off.
        if (line_ != nullptr) line_->set_dtr((mcr_ & MCR_DTR) != 0 && !loopback(), now);
        if (line_ != nullptr) line_->set_control(lcr_, loopback() ? 0 : (uint8_t)(mcr_ & (MCR_DTR | MCR_RTS)));
        return;
    }
    case REG_SCR:
        // The 8250 has no scratch register: it reads what its floating bus gives.
        if (kind_ != VpcUartKind::u8250) scr_ = value;
        return;
    default:
        return;  // LSR and MSR are read-only
    }
}

bool UartModel::bus_interrupt(int64_t now) const
{
    if (kind_ == VpcUartKind::none || loopback() || !(mcr_ & MCR_OUT2)) return false;
    return (identification(now) & IIR_NONE_PENDING) == 0 || pulser_.high();
}

VpcUartState UartModel::state(int64_t now) const
{
    VpcUartState s;
    if (kind_ == VpcUartKind::none) {
        s.ier = s.iir = s.lcr = s.mcr = s.lsr = s.msr = s.scr = s.dll = s.dlm = 0xFF;
        s.fifo_enabled = false;
        return s;
    }
    s.ier = ier_;
    s.iir = iir_value(now);
    s.lcr = lcr_;
    s.mcr = mcr_;
    s.lsr = line_status(now);
    s.msr = modem_status();
    s.scr = scr_;
    s.dll = dll_;
    s.dlm = dlm_;
    s.fifo_enabled = fifo_enabled_;
    return s;
}

}  // namespace vpcx
