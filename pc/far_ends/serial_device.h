// A real serial device as the line of the virtual PC's COM port (a real modem behind it):
// the UART's speed and format become the device's termios settings, DTR and RTS its
// modem-control outputs, and its CTS, DSR, RI and DCD come back into the UART's status.
#ifndef PC_FAR_ENDS_SERIAL_DEVICE_H
#define PC_FAR_ENDS_SERIAL_DEVICE_H

#include <poll.h>
#include <stdint.h>
#include <termios.h>

#include <string>

#include "pc/virtual/vpc.h"

// The termios settings for a UART's speed (bit/s) and line control register: raw bytes,
// the receiver on, no flow control, reads that never wait. false when the device cannot take
// the speed. Shared by the modem's line here and LINKORA's modem probe.
bool serial_device_termios(int32_t bit_rate, uint8_t lcr, struct termios &t);

class SerialDevice : public VpcSerialLine {
public:
    ~SerialDevice() override;
    // Opens the device without waiting for a carrier; false with a Dutch message.
    bool open(const std::string &path, std::string &error);
    void close();
    int fd() const { return fd_; }
    // What a sleep waits on for this line: its bytes; nothing once it has hung up (a
    // descriptor that hung up would be ready at once, for ever).
    struct pollfd wait_for() const;
    // The device hung up (its other side closed, an I/O error): a carrier lost.
    bool hung_up() const { return hung_up_; }
    // The UART's speed, format and outputs, each time one changes.
    void format(int32_t bit_rate, uint8_t lcr) override;
    void outputs(bool dtr, bool rts) override;
    void transmit(uint8_t byte) override;
    // A byte that has come in, if any.
    bool receive(uint8_t &byte) override;
    // CTS, DSR, RI and DCD in MSR bits 4-7. A device without modem-control lines (a
    // pseudo-terminal) is a line with CTS, DSR and DCD wired on, as its CLOCAL says; one
    // that hung up has every line off.
    uint8_t status_lines() override;
    // The serial port's own overruns (the kernel's count); none on a pseudo-terminal.
    uint32_t bytes_lost() override;

private:
    int fd_ = -1;
    bool hung_up_ = false;
    struct termios saved_ = {};
    bool has_saved_ = false;
    int32_t bit_rate_ = 0;
    int lcr_ = -1;
    int outputs_ = -1;
    std::string pending_;   // bytes the device has not taken yet
    uint8_t in_[256];
    size_t in_len_ = 0, in_pos_ = 0;
};

#endif
