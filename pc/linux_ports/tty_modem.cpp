#include "pc/linux_ports/tty_modem.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include "pc/far_ends/serial_device.h"
#include "serial/uart_registers.h"

namespace {

const char COMMAND[] = "ATQ0E1V1\r";
const long ANSWER_WAIT_MS = 1000;
const long DRAIN_LIMIT_MS = 1000;
const size_t ANSWER_LAST_INDEX = 70;

long now_ms()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

void sleep_until(long deadline_ms)
{
    for (;;) {
        const long left = deadline_ms - now_ms();
        if (left <= 0) return;
        struct timespec t = {left / 1000, (left % 1000) * 1000000};
        nanosleep(&t, nullptr);
    }
}

// Until the command has left the transmitter, or a second has gone by: a line held up by
// nothing drains in 75 ms at 1200 bit/s.
void let_drain(int fd)
{
    const long limit = now_ms() + DRAIN_LIMIT_MS;
    int queued = 0;
    while (ioctl(fd, TIOCOUTQ, &queued) == 0 && queued > 0 && now_ms() < limit) {
        struct timespec t = {0, 5 * 1000000};
        nanosleep(&t, nullptr);
    }
}

}  // namespace

bool modem_answer_ok(const uint8_t *bytes, size_t count)
{
    const size_t i = count > ANSWER_LAST_INDEX ? ANSWER_LAST_INDEX : count;
    return i >= 4 && bytes[i - 4] == 'O' && bytes[i - 3] == 'K' && bytes[i - 2] == '\r';
}

TtyOpen tty_modem_open(const std::string &path, TtyModem &modem, int &error)
{
    error = 0;
    modem.fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (modem.fd < 0) {
        error = errno;
        if (error == EBUSY) return TtyOpen::busy;
        if (error == EACCES || error == EPERM) return TtyOpen::no_access;
        return TtyOpen::failed;
    }
    if (tcgetattr(modem.fd, &modem.saved) != 0) {
        error = errno;
        close(modem.fd);
        modem.fd = -1;
        return TtyOpen::failed;
    }
    (void)ioctl(modem.fd, TIOCEXCL);
    return TtyOpen::opened;
}

bool tty_modem_probe(TtyModem &modem, int slices, const std::function<void(int)> &slice_done)
{
    // As the modem's line of VERBINDO sets a device up, at the probe's 1200 bit/s 8N1.
    struct termios line = modem.saved;
    (void)serial_device_termios(1200, LCR_8N1, line);
    (void)tcsetattr(modem.fd, TCSANOW, &line);
    // Earlier bytes are not the answer.
    (void)tcflush(modem.fd, TCIFLUSH);
    (void)!write(modem.fd, COMMAND, sizeof COMMAND - 1);
    let_drain(modem.fd);

    const long start = now_ms();
    for (int s = 1; s <= slices; ++s) {
        sleep_until(start + ANSWER_WAIT_MS * s / slices);
        if (slice_done) slice_done(s);
    }
    sleep_until(start + ANSWER_WAIT_MS);

    uint8_t answer[ANSWER_LAST_INDEX + 1];
    size_t count = 0;
    while (count < sizeof answer) {
        const ssize_t n = read(modem.fd, answer + count, sizeof answer - count);
        if (n <= 0) break;
        count += (size_t)n;
    }
    return modem_answer_ok(answer, count);
}

void tty_modem_close(TtyModem &modem)
{
    if (modem.fd < 0) return;
    (void)tcflush(modem.fd, TCIOFLUSH);
    (void)tcsetattr(modem.fd, TCSANOW, &modem.saved);
    (void)ioctl(modem.fd, TIOCNXCL);
    close(modem.fd);
    modem.fd = -1;
}
