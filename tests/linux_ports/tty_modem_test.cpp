// The modem probe through the tty driver, on pseudo-terminals: the command, the judgement of
// the answer, and the line's settings as they were afterwards.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/linux_ports/tty_modem.h"
#include "tests/linux_ports/fake_system.h"

using fake_system::Line;

TEST(ModemAnswer, JudgedAsTheReceiveRingIs)
{
    const std::string ok = "ATQ0E1V1\r\r\nOK\r\n";
    struct Case { const char *name; std::string answer; bool ok; } cases[] = {
        {"echo and word answer", ok, true},
        {"word answer alone", "\r\nOK\r\n", true},
        {"OK without its line feed", "ATQ0E1V1\r\r\nOK\r", false},
        {"ERROR", "ATQ0E1V1\r\r\nERROR\r\n", false},
        {"nothing", "", false},
        {"three bytes", "K\r\n", false},
        {"four bytes", "OK\r\n", true},
        {"OK and two more", "\r\nOK\r\n\n", false},
        {"OK with a line feed and no CR", "\r\nOK\n\r", false},
        {"OK inside a word", "\r\nOKAY", false},
        // Of more than 70 bytes the first 71 are taken and positions 66 to 68 tested.
        {"OK at 66", std::string(66, 'x') + "OK\r\n" + std::string(10, 'y'), true},
        {"OK at the end of 80", std::string(76, 'x') + "OK\r\n", false},
        {"70 bytes ending in OK", std::string(66, 'x') + "OK\r\n", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(modem_answer_ok((const uint8_t *)c.answer.data(), c.answer.size()), c.ok);
    }
}

namespace {

bool same_settings(const termios &a, const termios &b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetospeed(&a) == cfgetospeed(&b);
}

}  // namespace

TEST(TtyModem, AModemAnswersTheCommandAtTwelveHundredBitsEightNOne)
{
    for (bool modem : {true, false}) {
        SCOPED_TRACE(modem ? "modem" : "silent line");
        Line line(modem);
        termios before;
        ASSERT_EQ(tcgetattr(line.slave(), &before), 0);
        TtyModem m;
        int error = -1;
        ASSERT_EQ(tty_modem_open(line.device(), m, error), TtyOpen::opened);
        EXPECT_EQ(error, 0);
        std::vector<int> slices;
        termios during;
        const bool answered = tty_modem_probe(m, 6, [&](int s) {
            slices.push_back(s);
            if (s == 1) tcgetattr(m.fd, &during);
        });
        EXPECT_EQ(answered, modem);
        EXPECT_EQ(slices, (std::vector<int>{1, 2, 3, 4, 5, 6}));
        EXPECT_EQ(cfgetospeed(&during), (speed_t)B1200);
        EXPECT_EQ(during.c_cflag & (CSIZE | PARENB | CSTOPB | CLOCAL), (tcflag_t)(CS8 | CLOCAL));
        EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);
        tty_modem_close(m);
        EXPECT_EQ(m.fd, -1);
        EXPECT_EQ(line.received(), "ATQ0E1V1\r");
        termios after;
        ASSERT_EQ(tcgetattr(line.slave(), &after), 0);
        EXPECT_TRUE(same_settings(before, after));
    }
}

namespace {

// What another program of an ordinary user meets that opens the device now: 0 when it
// opens. Under root the suite's own user could open anything, so a child that has become
// nobody tries it, the device handed to nobody first.
int ordinary_users_open(const std::string &device)
{
    const bool root = geteuid() == 0;
    if (root && chown(device.c_str(), 65534, 65534) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        if (root && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) _exit(255);
        const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        _exit(fd >= 0 ? 0 : errno);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

TEST(TtyModem, WhileOpenTheDeviceIsItsOwnAndAHeldOneIsBusy)
{
    Line line(false);
    TtyModem m;
    int error = 0;
    ASSERT_EQ(tty_modem_open(line.device(), m, error), TtyOpen::opened);
    TtyModem second;
    // Exclusive use keeps out anyone but root.
    if (geteuid() != 0) {
        EXPECT_EQ(tty_modem_open(line.device(), second, error), TtyOpen::busy);
        EXPECT_EQ(error, EBUSY);
    }
    EXPECT_EQ(ordinary_users_open(line.device()), EBUSY);
    tty_modem_close(m);
    EXPECT_EQ(ordinary_users_open(line.device()), 0);
    ASSERT_EQ(tty_modem_open(line.device(), second, error), TtyOpen::opened);
    tty_modem_close(second);
}

TEST(TtyModem, ADeviceThatIsNotThereOrNotATerminalFails)
{
    TtyModem m;
    int error = 0;
    EXPECT_EQ(tty_modem_open("/tmp/kz_geen_poort_hier", m, error), TtyOpen::failed);
    EXPECT_EQ(error, ENOENT);
    EXPECT_EQ(tty_modem_open("/dev/null", m, error), TtyOpen::failed);
    EXPECT_EQ(error, ENOTTY);
    EXPECT_EQ(m.fd, -1);
}
