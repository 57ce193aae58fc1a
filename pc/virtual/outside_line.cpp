// A UART's line that leads out of the machine (vpc_set_serial_line): the UART's settings
// go out as they change, its characters go out as they finish, and what comes in reaches
// the receiver no faster than the line's speed carries it.
#include <memory>

#include "pc/virtual/modem_model.h"
#include "serial/uart_registers.h"

namespace vpcx {

namespace {

// The outside is asked for bytes and status no more often than this (or a character time,
// when that is shorter): a look may cost the host a system call.
constexpr int64_t LOOK_US = 1000;

class OutsideLine : public LineDevice {
public:
    explicit OutsideLine(std::shared_ptr<VpcSerialLine> line) : line_(std::move(line)) { status_ = line_->status_lines(); }

    void advance(int64_t now, int64_t frame_us, int32_t speed) override
    {
        now_ = now;
        frame_us_ = frame_us;
        if (speed != speed_) {
            speed_ = speed;
            line_->format(speed_, lcr_);
        }
        if (now < look_due_) return;
        look_due_ = now + (frame_us < LOOK_US ? frame_us : LOOK_US);
        status_ = line_->status_lines();
        const uint32_t lost = line_->bytes_lost();
        if (lost != lost_seen_) {
            lost_seen_ = lost;
            overrun_ = true;
        }
        fetch();
    }
    bool take_overrun() override
    {
        const bool was = overrun_;
        overrun_ = false;
        return was;
    }
    int64_t next_time(int64_t frame_us) override
    {
        (void)frame_us;
        // Behind a character just taken, the next one may already be there.
        if (!have_ && took_) {
            took_ = false;
            fetch();
        }
        return have_ ? due_ : NEVER;
    }
    uint8_t take() override
    {
        have_ = false;
        took_ = true;
        last_done_ = due_;
        return byte_;
    }
    uint8_t status_lines() const override { return status_; }
    // What the UART cannot take yet waits in the device's own buffer.
    bool waits_for_room() const override { return true; }
    void set_control(uint8_t lcr, uint8_t outputs) override
    {
        lcr &= LCR_FORMAT_BITS;
        if (lcr != lcr_) {
            lcr_ = lcr;
            if (speed_ > 0) line_->format(speed_, lcr_);
        }
        if (outputs != outputs_) {
            outputs_ = outputs;
            line_->outputs((outputs & MCR_DTR) != 0, (outputs & MCR_RTS) != 0);
        }
    }

protected:
    void on_byte(uint8_t byte, int64_t at, int64_t frame_us) override
    {
        (void)at; (void)frame_us;
        line_->transmit(byte);
    }

private:
    void fetch()
    {
        if (have_ || !line_->receive(byte_)) return;
        have_ = true;
        // Held up (the host off the processor, the receiver full), the bytes the device has
        // kept meanwhile follow as fast as they are taken, within the catch-up.
        const int64_t after_last = last_done_ + frame_us_;
        const int64_t earliest = now_ - CATCH_UP_US;
        due_ = earliest > after_last ? now_ : after_last;
    }

    std::shared_ptr<VpcSerialLine> line_;
    int64_t now_ = 0, frame_us_ = 8333, look_due_ = 0;
    int32_t speed_ = 0;
    uint8_t lcr_ = 0xFF, outputs_ = 0xFF, status_ = 0;
    bool have_ = false, took_ = false;
    uint32_t lost_seen_ = 0;
    bool overrun_ = false;
    uint8_t byte_ = 0;
    int64_t due_ = 0, last_done_ = 0;
};

}  // namespace

std::unique_ptr<LineDevice> make_outside_line(std::shared_ptr<VpcSerialLine> line)
{
    return std::unique_ptr<LineDevice>(new OutsideLine(std::move(line)));
}

}  // namespace vpcx
