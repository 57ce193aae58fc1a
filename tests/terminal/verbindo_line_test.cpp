// VERBINDO with a real serial device as COM1's line (--line): the device is a pseudo-terminal
// whose other side is the tests' own modem. A pseudo-terminal has no modem-control lines, so
// the device's ioctl calls for them are answered here with the modem's: DTR reaches it, its
// DCD comes back.
#include <gtest/gtest.h>
#include <linux/serial.h>
#include <poll.h>
#include <pty.h>
#include <stdarg.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "pc/far_ends/serial_device.h"
#include "tests/replay/pagino_run.h"
#include "tests/terminal/verbindo_run.h"

namespace {

// The modem whose lines the device's descriptor has.
TestModem *line_modem = nullptr;
int line_fd = -1;
int line_outputs = 0;

// Waits for the descriptor to have something to read, for as long as a loaded machine may
// take to pass bytes through a pseudo-terminal.
bool readable(int fd)
{
    struct pollfd p = {fd, POLLIN, 0};
    return poll(&p, 1, 20000) > 0;
}

// The modem behind the device: each byte the program sends is taken off the other side of
// the pseudo-terminal as it is written, and each byte the modem says is put there and waited
// for, so that the run stays on machine time.
class ModemBehindDevice : public VpcSerialLine {
public:
    ModemBehindDevice(std::shared_ptr<TestModem> modem, int master) : modem_(std::move(modem)), master_(master) {}
    SerialDevice device;

    void format(int32_t bit_rate, uint8_t lcr) override { device.format(bit_rate, lcr); }
    void outputs(bool dtr, bool rts) override { device.outputs(dtr, rts); }
    void transmit(uint8_t byte) override
    {
        device.transmit(byte);
        uint8_t heard;
        if (readable(master_) && read(master_, &heard, 1) == 1) modem_->transmit(heard);
    }
    bool receive(uint8_t &byte) override
    {
        // One byte at a time, so that the modem's words and the far end's bytes leave it at
        // the pace the line takes them.
        uint8_t b;
        if (in_flight_ == 0 && modem_->receive(b) && write(master_, &b, 1) == 1) ++in_flight_;
        if (in_flight_ == 0) return device.receive(byte);
        for (int tries = 0; tries < 100; ++tries) {
            if (device.receive(byte)) {
                --in_flight_;
                return true;
            }
            if (!readable(device.fd())) break;
        }
        return false;
    }
    uint8_t status_lines() override { return device.status_lines(); }
    uint32_t bytes_lost() override { return device.bytes_lost(); }

private:
    std::shared_ptr<TestModem> modem_;
    int master_;
    int in_flight_ = 0;
};

}  // namespace

// The device's modem-control lines, as the modem behind it has them.
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept
{
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    if (line_modem != nullptr && fd == line_fd) {
        int *bits = (int *)arg;
        switch (request) {
        case TIOCMGET:
            *bits = TIOCM_CTS | TIOCM_DSR | TIOCM_DTR | (line_modem->carrier() ? TIOCM_CD : 0);
            return 0;
        case TIOCGICOUNT: {
            // The serial port's own overruns, as the modem's buffer has them.
            struct serial_icounter_struct *count = (struct serial_icounter_struct *)arg;
            memset(count, 0, sizeof *count);
            count->overrun = (int)line_modem->bytes_lost();
            return 0;
        }
        case TIOCMBIS:
        case TIOCMBIC:
            line_outputs = request == TIOCMBIS ? line_outputs | *bits : line_outputs & ~*bits;
            line_modem->outputs((line_outputs & TIOCM_DTR) != 0, (line_outputs & TIOCM_RTS) != 0);
            return 0;
        default:
            break;
        }
    }
    return (int)syscall(SYS_ioctl, fd, request, arg);
}

namespace {

using namespace vtx;

class VerbindoOnALine : public ::testing::Test {
protected:
    void TearDown() override
    {
        line_modem = nullptr;
        line_fd = -1;
        for (int fd : fds_) close(fd);
    }
    // A run whose COM1 line is a device on a new pseudo-terminal, the modem on its other side.
    VerbindoRun run_on_line(const TestModem::Script &script, std::vector<SessionKey> keys)
    {
        VerbindoRun run;
        run.args = {"0201234567", "SESSIE.LOG"};
        run.keys = keys;
        run.far_port = 0;
        run.modem = std::make_shared<TestModem>(script);
        int master = -1, slave = -1;
        char name[256];
        EXPECT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        fds_.push_back(master);
        fds_.push_back(slave);
        auto line = std::make_shared<ModemBehindDevice>(run.modem, master);
        std::string error;
        EXPECT_TRUE(line->device.open(name, error)) << error;
        line_modem = run.modem.get();
        line_fd = line->device.fd();
        line_outputs = 0;
        run.line = line;
        return run;
    }
    std::vector<int> fds_;
};

const std::string PAGE = FF + esc('C') + "Over de lijn" + CRLF + "Tweede regel";

// The far end hangs up and the modem drops DCD without a word: the call has ended.
TEST_F(VerbindoOnALine, TheCarrierLostOnTheLineIsSeen)
{
    TestModem::Script script;
    script.far_bytes = PAGE;
    script.far_hangs_up = true;
    script.says_no_carrier = false;
    VerbindoRun run = run_on_line(script, {{'x', SessionKey::after_connect, 8000000},
                                           {VPC_KEY_F3, SessionKey::after_connect, 9000000}});
    VerbindoResult r = run_verbindo(run);
    EXPECT_EQ(r.run.exit_code, 0);
    EXPECT_EQ(r.log, PAGE);
    ASSERT_EQ(r.run.screens.size(), 2u);
    EXPECT_NE(r.run.screens[0].find("Verbinding verbroken"), std::string::npos);
    EXPECT_EQ(r.far_sent, "");
    EXPECT_EQ(r.run.err, "\a");
}

// Bytes the serial port itself lost (its own overruns, a line without flow control) are
// shown: a mark on the status line, and a word after the session.
TEST_F(VerbindoOnALine, BytesTheSerialPortLostAreShown)
{
    TestModem::Script script;
    script.far_bytes = PAGE;
    script.loses = 3;
    VerbindoRun run = run_on_line(script, {{VPC_KEY_F3, SessionKey::after_connect, 3000000}});
    VerbindoResult r = run_verbindo(run);
    EXPECT_EQ(r.run.exit_code, 0);
    ASSERT_EQ(r.run.screens.size(), 1u);
    EXPECT_NE(r.run.screens[0].find("Verloren: "), std::string::npos) << r.run.screens[0];
    EXPECT_NE(r.run.out.find("Onderweg verloren: "), std::string::npos) << r.run.out;
    EXPECT_EQ(r.log, PAGE);
}

// F3 drops DTR; only where the carrier stays does the escape and ATH0 follow.
TEST_F(VerbindoOnALine, F3HangsUpByDtrOrElseByEscapeAndAth)
{
    for (bool honours_dtr : {true, false}) {
        SCOPED_TRACE(honours_dtr ? "modem hangs up on DTR" : "modem ignores DTR");
        TestModem::Script script;
        script.far_bytes = PAGE;
        script.honours_dtr = honours_dtr;
        VerbindoRun run = run_on_line(script, {{VPC_KEY_F3, SessionKey::when_quiet, 300000}});
        VerbindoResult r = run_verbindo(run);
        EXPECT_EQ(r.run.exit_code, 0);
        EXPECT_EQ(r.far_hangups, 1);
        EXPECT_EQ(r.far_sent, honours_dtr ? "" : "+++");
        const std::string tail = r.line_heard.size() >= 8 ? r.line_heard.substr(r.line_heard.size() - 8) : "";
        if (honours_dtr) {
            EXPECT_NE(tail, "+++ATH0\r");
        } else {
            EXPECT_EQ(tail, "+++ATH0\r");
        }
        EXPECT_EQ(r.log, PAGE);
    }
}

}  // namespace
