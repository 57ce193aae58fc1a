// Whether a Hayes modem answers OK on a serial device, asked through the kernel's tty
// driver: "ATQ0E1V1\r" at 1200 bit/s, 8N1, and the answer judged after one second as the
// DOS program judges what reached its receive ring. The port's settings are put back.
#ifndef PC_LINUX_PORTS_TTY_MODEM_H
#define PC_LINUX_PORTS_TTY_MODEM_H

#include <stddef.h>
#include <stdint.h>
#include <termios.h>

#include <functional>
#include <string>

// One open device, from tty_modem_open to tty_modem_close.
struct TtyModem {
    int fd = -1;
    struct termios saved;   // as found, put back at close
};

enum class TtyOpen { opened, busy, no_access, failed };

// Opens without blocking and without becoming the controlling terminal, and takes the
// device for itself (TIOCEXCL) while it is open. `error` is the errno of a failure.
TtyOpen tty_modem_open(const std::string &path, TtyModem &modem, int &error);

// The answer wait is cut into `slices`; `slice_done` runs after each, so a report can show
// progress while it waits. True when the answer counts as OK.
bool tty_modem_probe(TtyModem &modem, int slices, const std::function<void(int)> &slice_done);

// Discards what is left in both directions (closing would otherwise wait for output that
// may never leave), puts the settings back and closes.
void tty_modem_close(TtyModem &modem);

// The judgement of an answer: of the bytes received, at most the first 71 are taken, and
// they count as OK when the last but three, two and one are 'O', 'K' and carriage return
// (the word answer's line feed follows them).
bool modem_answer_ok(const uint8_t *bytes, size_t count);

#endif
