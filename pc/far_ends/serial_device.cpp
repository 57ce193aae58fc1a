#include "pc/far_ends/serial_device.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "pc/texts/catalogue.h"
#include "serial/uart_registers.h"

namespace {

struct Speed {
    int32_t bit_rate;
    speed_t code;
};
const Speed SPEEDS[] = {
    {50, B50},       {75, B75},       {110, B110},     {134, B134},     {150, B150},
    {300, B300},     {600, B600},     {1200, B1200},   {1800, B1800},   {2400, B2400},
    {4800, B4800},   {9600, B9600},   {19200, B19200}, {38400, B38400}, {57600, B57600},
    {115200, B115200},
};

}  // namespace

bool serial_device_termios(int32_t bit_rate, uint8_t lcr, struct termios &t)
{
    speed_t code = 0;
    bool found = false;
    for (const Speed &s : SPEEDS) {
        if (s.bit_rate == bit_rate) {
            code = s.code;
            found = true;
        }
    }
    if (!found) return false;
    cfmakeraw(&t);
    t.c_cflag &= ~(tcflag_t)(CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS | CLOCAL | HUPCL);
    static const tcflag_t SIZES[4] = {CS5, CS6, CS7, CS8};
    // CLOCAL: the kernel never hangs the device up on a lost carrier, so the same descriptor
    // dials again; DCD is read and passed on to the UART instead.
    t.c_cflag |= SIZES[lcr & LCR_WORD_BITS] | CREAD | CLOCAL;
    if (lcr & LCR_TWO_STOP) t.c_cflag |= CSTOPB;
    if (lcr & LCR_PARITY) {
        t.c_cflag |= PARENB;
        if (!(lcr & LCR_EVEN)) t.c_cflag |= PARODD;
        if (lcr & LCR_STICK) t.c_cflag |= CMSPAR;
    }
    // Parity errors and breaks reach the program as the bytes they are, as a UART's RBR
    // gives them; nothing is marked or dropped.
    t.c_iflag &= ~(tcflag_t)(INPCK | PARMRK | IGNPAR | IGNBRK | BRKINT | IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, code);
    cfsetospeed(&t, code);
    return true;
}

SerialDevice::~SerialDevice() { close(); }

bool SerialDevice::open(const std::string &path, std::string &error)
{
    close();
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        const char *cause = strerror(errno);   // before the lookup of the words around it
        error = formatted(TR("Kan %s niet openen: %s"), path.c_str(), cause);
        return false;
    }
    if (!isatty(fd_) || tcgetattr(fd_, &saved_) != 0) {
        error = formatted(TR("%s is geen seriele poort"), path.c_str());
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    has_saved_ = true;
    // Until the program sets the UART: 1200 bit/s, 8 data bits, no parity.
    bit_rate_ = 0;
    lcr_ = -1;
    outputs_ = -1;
    format(1200, LCR_8N1);
    return true;
}

void SerialDevice::close()
{
    if (fd_ < 0) return;
    if (has_saved_) tcsetattr(fd_, TCSANOW, &saved_);
    ::close(fd_);
    fd_ = -1;
    has_saved_ = false;
    hung_up_ = false;
    pending_.clear();
    in_len_ = in_pos_ = 0;
}

void SerialDevice::format(int32_t bit_rate, uint8_t lcr)
{
    lcr &= LCR_FORMAT_BITS;   // DLAB and break are the UART's own
    if (fd_ < 0 || (bit_rate == bit_rate_ && lcr == lcr_)) return;
    struct termios t;
    if (tcgetattr(fd_, &t) != 0) return;
    // A speed the device cannot take keeps the one it has: the bytes then arrive garbled,
    // as between a UART and a modem at different speeds.
    struct termios wanted = t;
    if (serial_device_termios(bit_rate, lcr, wanted)) tcsetattr(fd_, TCSADRAIN, &wanted);
    bit_rate_ = bit_rate;
    lcr_ = lcr;
}

void SerialDevice::outputs(bool dtr, bool rts)
{
    const int wanted = (dtr ? 1 : 0) | (rts ? 2 : 0);
    if (fd_ < 0 || wanted == outputs_) return;
    int on = 0, off = 0;
    (dtr ? on : off) |= TIOCM_DTR;
    (rts ? on : off) |= TIOCM_RTS;
    // A pseudo-terminal has no modem-control lines; there is nothing to set.
    if (on) ioctl(fd_, TIOCMBIS, &on);
    if (off) ioctl(fd_, TIOCMBIC, &off);
    outputs_ = wanted;
}

void SerialDevice::transmit(uint8_t byte)
{
    if (fd_ < 0) return;
    pending_ += (char)byte;
    ssize_t n = write(fd_, pending_.data(), pending_.size());
    if (n > 0) pending_.erase(0, (size_t)n);
    if (n < 0 && errno != EAGAIN && errno != EINTR) {
        hung_up_ = true;
        pending_.clear();
    }
}

struct pollfd SerialDevice::wait_for() const
{
    struct pollfd p = {hung_up_ ? -1 : fd_, POLLIN, 0};
    return p;
}

bool SerialDevice::receive(uint8_t &byte)
{
    if (fd_ < 0) return false;
    if (!pending_.empty()) {
        ssize_t n = write(fd_, pending_.data(), pending_.size());
        if (n > 0) pending_.erase(0, (size_t)n);
    }
    if (in_pos_ >= in_len_ && !hung_up_) {
        ssize_t n = read(fd_, in_, sizeof in_);
        in_pos_ = 0;
        in_len_ = n > 0 ? (size_t)n : 0;
        // Nothing read is no byte yet (the device reads without waiting), unless the device
        // says it hung up; an error other than "nothing yet" is the line gone.
        if (n < 0 && errno != EAGAIN && errno != EINTR) hung_up_ = true;
        if (n == 0) {
            struct pollfd p = {fd_, POLLIN, 0};
            if (poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) hung_up_ = true;
        }
    }
    if (in_pos_ >= in_len_) return false;
    byte = in_[in_pos_++];
    return true;
}

uint32_t SerialDevice::bytes_lost()
{
    struct serial_icounter_struct count;
    memset(&count, 0, sizeof count);
    if (fd_ < 0 || hung_up_ || ioctl(fd_, TIOCGICOUNT, &count) != 0) return 0;
    return (uint32_t)(count.overrun + count.buf_overrun);
}

uint8_t SerialDevice::status_lines()
{
    int lines = 0;
    if (fd_ < 0 || hung_up_) return 0;
    if (ioctl(fd_, TIOCMGET, &lines) != 0) return MSR_CTS | MSR_DSR | MSR_DCD;
    uint8_t s = 0;
    if (lines & TIOCM_CTS) s |= MSR_CTS;
    if (lines & TIOCM_DSR) s |= MSR_DSR;
    if (lines & TIOCM_RI) s |= MSR_RI;
    if (lines & TIOCM_CD) s |= MSR_DCD;
    return s;
}
