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
    // CTS, DSR, RI and DCD as the device drives them, in MSR bits 4-7.
    virtual uint8_t status_lines() const { return 0x00; }

protected:
    virtual void on_byte(uint8_t byte, int64_t at, int64_t frame_us)
    {
        (void)byte; (void)at; (void)frame_us;
    }

private:
    std::string heard_;
};

// A Hayes modem in command mode. It takes the speed and format of the commands it hears
// (autobaud) and answers at the same speed, each byte after the one before. It listens
// whatever DTR and RTS say.
class HayesModem : public LineDevice {
public:
    explicit HayesModem(const VpcSerialPort &port);
    int64_t next_time(int64_t frame_us) override;
    uint8_t take() override;
    uint8_t status_lines() const override { return 0x30; }  // CTS and DSR on, no carrier

protected:
    void on_byte(uint8_t byte, int64_t at, int64_t frame_us) override;

private:
    struct Outgoing { uint8_t byte; int64_t done; };
    void send(const std::string &bytes, int64_t at, int64_t frame_us);
    void execute(int64_t at, int64_t frame_us);
    void result(int code, int64_t at, int64_t frame_us);
    void reset_settings();

    bool echo_allowed_;
    bool silent_;
    std::string fixed_reply_;
    bool floods_;
    int64_t flood_next_ = NEVER;
    int64_t flood_frame_ = 0;
    uint8_t flood_count_ = 0;  // a counter 00h-FFh, so that a byte lost or taken twice shows
    bool echo_ = true, quiet_ = false, verbose_ = true;
    uint8_t registers_[32] = {};
    std::string line_;       // the command line being typed
    bool prev_a_ = false;    // the previous byte was 'A': the next 'T' starts a command
    bool in_command_ = false;
    int64_t line_free_ = 0;  // when the modem's transmitter is next free
    std::deque<Outgoing> out_;
};

// A serial mouse: it listens and says nothing.
class SerialMouse : public LineDevice {};

std::unique_ptr<LineDevice> make_line_device(const VpcSerialPort &port);

}  // namespace vpcx

#endif
