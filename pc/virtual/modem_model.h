// What sits on a UART's serial line: nothing, a Hayes modem, a serial mouse. A device
// hears the bytes the UART sends and offers bytes back, each finishing at a given time.
#ifndef PC_VIRTUAL_MODEM_MODEL_H
#define PC_VIRTUAL_MODEM_MODEL_H

#include <stdint.h>

#include <deque>
#include <memory>
#include <string>

#include "pc/virtual/vpc.h"

namespace vpcx {

constexpr int64_t NEVER = INT64_MAX;
// A line that fell behind its time (the host was off the processor, the receiver had no
// room) catches up by up to this much: the bytes due meanwhile follow as fast as they are
// taken, so the rate over a second stays the line's. Past it, the time lost is let go.
constexpr int64_t CATCH_UP_US = 100000;

class LineDevice {
public:
    virtual ~LineDevice() = default;
    // A byte from the UART has fully arrived at time `at`; `frame_us` is how long one
    // character takes at the UART's speed and format.
    void hear(uint8_t byte, int64_t at, int64_t frame_us)
    {
        heard_ += (char)byte;
        on_byte(byte, at, frame_us);
    }
    const std::string &heard() const { return heard_; }
    // When the next byte toward the UART has fully arrived, or NEVER. `frame_us` is the
    // UART's character time, for a device that has not yet heard at which speed to talk.
    virtual int64_t next_time(int64_t frame_us) { (void)frame_us; return NEVER; }
    virtual uint8_t take() { return 0; }
    // true: a character due while the UART's receiver is full waits for room (the far end
    // waits, as TCP lets it, or a device's own buffer holds it); false: it arrives anyway and
    // overruns.
    virtual bool waits_for_room() const { return false; }
    // true while the device holds its next character back by itself (flow control).
    virtual bool holding() const { return false; }
    // true once after the device lost characters of its own: the UART reports an overrun.
    virtual bool take_overrun() { return false; }
    // CTS, DSR, RI and DCD as the device drives them, in MSR bits 4-7.
    virtual uint8_t status_lines() const { return 0x00; }
    // Time passes up to `now`, the UART at `frame_us` a character and `speed` bit/s.
    virtual void advance(int64_t now, int64_t frame_us, int32_t speed)
    {
        (void)now; (void)frame_us; (void)speed;
    }
    // DTR as it reaches the line (held off in loopback), from time `at` on.
    virtual void set_dtr(bool on, int64_t at) { (void)on; (void)at; }
    // The UART's line control register and the outputs as they reach the line (MCR bits
    // 0-1, held off in loopback), each time one is written.
    virtual void set_control(uint8_t lcr, uint8_t outputs) { (void)lcr; (void)outputs; }
    // What the device's telephone line reaches, if it has one.
    virtual void attach_remote(std::shared_ptr<VpcRemote> remote) { (void)remote; }
    // When the device next acts by itself, or NEVER. A character held for room counts, at
    // the time it was due: the line is not quiet while it waits.
    virtual int64_t next_event(int64_t frame_us) { return next_time(frame_us); }

protected:
    virtual void on_byte(uint8_t byte, int64_t at, int64_t frame_us)
    {
        (void)byte; (void)at; (void)frame_us;
    }

private:
    std::string heard_;
};

// A Hayes modem. In command mode it takes the speed and format of the commands it hears
// (autobaud) and answers at the same speed, each byte after the one before; it listens
// whatever DTR and RTS say. ATD dials the attached VpcRemote; connected, it passes bytes
// both ways at the UART's speed until the far end closes, ATH after +++, or DTR drops.
class HayesModem : public LineDevice {
public:
    explicit HayesModem(const VpcSerialPort &port);
    ~HayesModem() override { end_call(); }
    int64_t next_time(int64_t frame_us) override;
    uint8_t take() override;
    // CTS and DSR on; DCD while connected.
    uint8_t status_lines() const override
    {
        return (uint8_t)(0x30 | (carrier_ || dcd_mode_ == 0 ? 0x80 : 0));
    }
    void advance(int64_t now, int64_t frame_us, int32_t speed) override;
    void set_dtr(bool on, int64_t at) override;
    // RTS/CTS flow control, as modems do it by default: while the UART holds RTS off in a
    // call, the far end's bytes wait.
    void set_control(uint8_t lcr, uint8_t outputs) override;
    bool waits_for_room() const override { return !floods_; }
    bool holding() const override { return call_ && !rts_ && !ignores_rts_; }
    void attach_remote(std::shared_ptr<VpcRemote> remote) override { remote_ = std::move(remote); }
    int64_t next_event(int64_t frame_us) override;

protected:
    void on_byte(uint8_t byte, int64_t at, int64_t frame_us) override;

private:
    struct Outgoing { uint8_t byte; int64_t done; };
    enum class Mode { command, dialling, online, online_command };
    void send(const std::string &bytes, int64_t at, int64_t frame_us);
    void execute(int64_t at, int64_t frame_us);
    void result(int code, int64_t at, int64_t frame_us);
    void reset_settings();
    void command_byte(uint8_t byte, int64_t at, int64_t frame_us);
    void data_byte(uint8_t byte, int64_t at);
    void dial(const std::string &number, int64_t at);
    void connect(int64_t at, int64_t frame_us);
    void end_call();
    void poll_remote(int64_t now, int64_t frame_us);
    int64_t guard_us() const { return (int64_t)registers_[12] * 20000; }
    int64_t escape_due() const;

    bool echo_allowed_;
    bool silent_;
    std::string fixed_reply_;
    bool floods_;
    int64_t flood_next_ = NEVER;
    int64_t flood_frame_ = 0;
    uint8_t flood_count_ = 0;  // a counter 00h-FFh, so that a byte lost or taken twice shows
    bool echo_ = true, quiet_ = false, verbose_ = true;
    int extended_ = 4;       // X: which result codes it tells apart
    int dtr_mode_ = 2;       // &D: 0 ignores DTR, 1 goes to command mode, 2 and 3 hang up
    int dcd_mode_ = 1;       // &C: 0 DCD always on, 1 DCD with the carrier
    bool ignores_dtr_;
    bool ignores_rts_;
    bool dcd_always_on_;
    bool dcd_drops_at_close_;
    uint8_t dial_seconds_;
    uint8_t registers_[32] = {};
    std::string command_;    // the command being typed
    bool prev_a_ = false;    // the previous byte was 'A': the next 'T' starts a command
    bool in_command_ = false;
    int64_t line_free_ = 0;  // when the modem's transmitter is next free
    std::deque<Outgoing> out_;
    // The telephone line.
    std::shared_ptr<VpcRemote> remote_;   // what ATD reaches
    std::shared_ptr<VpcRemote> call_;     // the call being dialled or held
    Mode mode_ = Mode::command;
    bool carrier_ = false;
    bool dtr_ = false;
    bool rts_ = false;
    bool far_end_dry_ = true;             // the far end had nothing at the last look with room
    int64_t dial_started_ = 0;
    int64_t carrier_drop_ = NEVER;        // the far end has closed: carrier off once its bytes are out
    int32_t speed_ = 0;                   // the UART's speed, which CONNECT reports
    int64_t frame_us_ = 8333;             // the UART's character time, as last seen
    int64_t poll_due_ = 0;                // the far end is asked again from then on
    // +++: pluses seen in a row, when the last one came and when the last other byte did.
    int pluses_ = 0;
    int64_t last_plus_ = 0, last_data_ = 0;
};

// A serial mouse: it listens and says nothing.
class SerialMouse : public LineDevice {};

std::unique_ptr<LineDevice> make_line_device(const VpcSerialPort &port);
// A line outside the machine (vpc_set_serial_line).
std::unique_ptr<LineDevice> make_outside_line(std::shared_ptr<VpcSerialLine> line);

}  // namespace vpcx

#endif
