// The real serial device behind COM1, on a pseudo-terminal pair: the UART's speed and
// format as termios settings, bytes both ways, the device given back as it was found.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include "pc/far_ends/serial_device.h"

namespace {

TEST(SerialDeviceTermios, TheUartsSpeedAndFormatBecomeTheDevicesSettings)
{
    struct Case {
        int32_t bit_rate;
        uint8_t lcr;
        speed_t speed;
        tcflag_t size;
        bool two_stops, parity, odd, stick;
    } cases[] = {
        {1200, 0x03, B1200, CS8, false, false, false, false},      // 8N1
        {115200, 0x03, B115200, CS8, false, false, false, false},
        {2400, 0x1A, B2400, CS7, false, true, false, false},       // 7E1
        {9600, 0x0A, B9600, CS7, false, true, true, false},        // 7O1
        {300, 0x04, B300, CS5, true, false, false, false},         // 5N1.5 (stop bits: two)
        {19200, 0x07, B19200, CS8, true, false, false, false},     // 8N2
        {57600, 0x2B, B57600, CS8, false, true, true, true},       // 8, mark parity
        {38400, 0x01, B38400, CS6, false, false, false, false},
        {4800, 0x83, B4800, CS8, false, false, false, false},      // DLAB set: not the format's
    };
    for (const Case &c : cases) {
        struct termios t = {};
        ASSERT_TRUE(serial_device_termios(c.bit_rate, (uint8_t)(c.lcr & 0x7F), t)) << c.bit_rate;
        EXPECT_EQ(cfgetospeed(&t), c.speed) << c.bit_rate;
        EXPECT_EQ(cfgetispeed(&t), c.speed) << c.bit_rate;
        EXPECT_EQ(t.c_cflag & CSIZE, c.size) << c.bit_rate;
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.two_stops) << c.bit_rate;
        EXPECT_EQ((t.c_cflag & PARENB) != 0, c.parity) << c.bit_rate;
        EXPECT_EQ((t.c_cflag & PARODD) != 0, c.odd) << c.bit_rate;
        EXPECT_EQ((t.c_cflag & CMSPAR) != 0, c.stick) << c.bit_rate;
        EXPECT_NE(t.c_cflag & CREAD, 0u);
        EXPECT_NE(t.c_cflag & CLOCAL, 0u);
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(t.c_iflag & (IXON | ICRNL | ISTRIP | INPCK), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
    }
    struct termios t = {};
    EXPECT_FALSE(serial_device_termios(12345, 0x03, t));
}

class SerialDeviceOnPty : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[256];
        ASSERT_EQ(openpty(&master_, &slave_, name, nullptr, nullptr), 0);
        path_ = name;
        tcgetattr(slave_, &before_);
    }
    void TearDown() override
    {
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }
    std::string read_master(size_t want)
    {
        std::string got;
        while (got.size() < want) {
            struct pollfd p = {master_, POLLIN, 0};
            if (poll(&p, 1, 10000) <= 0) break;
            char buf[256];
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, (size_t)n);
        }
        return got;
    }
    int master_ = -1, slave_ = -1;
    std::string path_;
    struct termios before_;
};

TEST_F(SerialDeviceOnPty, TakesTheProgramsSettingsCarriesBytesBothWaysAndIsGivenBackAsFound)
{
    SerialDevice line;
    std::string error;
    ASSERT_TRUE(line.open(path_, error)) << error;
    line.format(2400, 0x1A);   // 7E1
    line.outputs(true, true);
    struct termios now;
    ASSERT_EQ(tcgetattr(slave_, &now), 0);
    // Linux keeps a pseudo-terminal at 8 bits without parity whatever is asked (the table
    // above holds the format); the speed and the raw mode it keeps.
    EXPECT_EQ(cfgetospeed(&now), B2400);
    EXPECT_EQ(now.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(now.c_oflag & OPOST, 0u);
    line.format(115200, 0x03);
    ASSERT_EQ(tcgetattr(slave_, &now), 0);
    EXPECT_EQ(cfgetospeed(&now), B115200);

    for (uint8_t b : {(uint8_t)'A', (uint8_t)'\r', (uint8_t)'\n', (uint8_t)0x7F}) line.transmit(b);
    EXPECT_EQ(read_master(4), "A\r\n\x7f");

    ASSERT_EQ(write(master_, "\fCONNECT\r\n", 10), 10);
    std::string got;
    for (int i = 0; i < 100 && got.size() < 10; ++i) {
        uint8_t b;
        if (line.receive(b)) {
            got += (char)b;
            continue;
        }
        struct pollfd p = {line.fd(), POLLIN, 0};
        poll(&p, 1, 10000);
    }
    EXPECT_EQ(got, "\fCONNECT\r\n");
    // A pseudo-terminal has no modem-control lines: a line wired on.
    EXPECT_EQ(line.status_lines(), 0xB0);

    line.close();
    ASSERT_EQ(tcgetattr(slave_, &now), 0);
    EXPECT_EQ(cfgetospeed(&now), cfgetospeed(&before_));
    EXPECT_EQ(now.c_cflag, before_.c_cflag);
    EXPECT_EQ(now.c_lflag, before_.c_lflag);
}

// The other side gone (a pseudo-terminal's master closed, as a modem unplugged): the line has
// hung up, which the UART sees as every status line off (the carrier lost), and there is
// nothing left to wait on, so a sleep does not wake at once for ever.
TEST_F(SerialDeviceOnPty, AHangUpIsTheCarrierLostWithNothingLeftToWaitOn)
{
    SerialDevice line;
    std::string error;
    ASSERT_TRUE(line.open(path_, error)) << error;
    ASSERT_EQ(write(master_, "X", 1), 1);
    uint8_t b = 0;
    for (int i = 0; i < 100 && !line.receive(b); ++i) {
        struct pollfd p = line.wait_for();
        poll(&p, 1, 10000);
    }
    EXPECT_EQ(b, 'X');
    EXPECT_EQ(line.status_lines(), 0xB0);
    EXPECT_GE(line.wait_for().fd, 0);
    close(master_);
    master_ = -1;
    EXPECT_FALSE(line.receive(b));
    EXPECT_TRUE(line.hung_up());
    EXPECT_EQ(line.status_lines() & 0x80, 0);
    EXPECT_LT(line.wait_for().fd, 0);
    line.transmit('A');   // into nothing, without complaint
}

TEST(SerialDevice, WhatIsNoSerialPortIsRefusedInDutch)
{
    SerialDevice line;
    std::string error;
    EXPECT_FALSE(line.open("/dev/null", error));
    EXPECT_EQ(error, "/dev/null is geen seriele poort");
    EXPECT_FALSE(line.open("/geen/apparaat", error));
    EXPECT_EQ(error, "Kan /geen/apparaat niet openen: No such file or directory");
}

}  // namespace
