// LINKORA's report on this machine's ports in English, on a fake tree of the kernel's files:
// the words change, the form and the counting IRQ digit stay as in Dutch.
#include <libintl.h>
#include <locale.h>
#include <stdlib.h>

#include <gtest/gtest.h>

#include <string>

#include "common/shown_text.h"
#include "tests/linux_ports/fake_system.h"
#include "tests/texts/dutch_words.h"

using fake_system::FakeSystem;
using fake_system::Line;

namespace {

const char *english(const char *dutch) { return dgettext(KZ_TEXT_DOMAIN, dutch); }

TEST(ReportWords, TheReportOnThisMachinesPortsIsInEnglish)
{
    if (system("locale -a 2>/dev/null | grep -qx en_GB.utf8") != 0) GTEST_SKIP() << "no en_GB.UTF-8 locale";
    FakeSystem sys;
    Line modem(true), plain(false), console(false), held(false);
    sys.serial(0, 4, 4);
    sys.link("/dev/ttyS0", modem.device());
    sys.serial(1, 1, 3);
    sys.link("/dev/ttyS1", plain.device());
    sys.serial(2, 4, 4);
    sys.link("/dev/ttyS2", console.device());
    sys.file("/proc/consoles", "ttyS2                -W- (EC p a)    4:66\n");
    sys.serial(3, 3, 5);
    sys.link("/dev/ttyS3", held.device());
    sys.file("/var/lock/LCK..ttyS3", "      3131\n");
    sys.file("/proc/3131/comm", "minicom\n");
    sys.file("/proc/bus/input/devices", "P: Phys=isa0060/serio1/input0\nH: Handlers=mouse0 event2 \n\n");
    PortReportOptions all;
    all.usb_modems = true;
    const std::string report = fake_system::report(all, (uid_t)-1, [] {
        setenv("LANGUAGE", "en", 1);
        if (setlocale(LC_MESSAGES, "en_GB.UTF-8") == nullptr) _exit(125);
        bindtextdomain(KZ_TEXT_DOMAIN, KZ_LOCALE_BUILD_DIR);
        use_text_lookup(english);
    });
    EXPECT_EQ(report,
              "LINKORA 1.2a : examination of the serial ports COM1 to COM4 and the mouse\n\n"
              "COM1: UART 16550A (FIFO)  IRQ 2\b3\b4\b4 HAYES MODEM \n"
              "COM2: UART 8250  IRQ 2\b3\b4\b5\b6\b7\b8\b? no HAYES MODEM \n"
              "COM3: UART 16550A (FIFO)  in use as the kernel's console, not examined\n"
              "COM4: UART 16550 (NO FIFO)  in use by process 3131 (minicom) according to /var/lock/LCK..ttyS3, not examined\n"
              "No /dev/ttyUSB* or /dev/ttyACM* found\n"
              "\nMOUSE: IRQ 12\n");
    EXPECT_EQ(dutch_words(report), std::vector<std::string>{}) << report;
    EXPECT_EQ(modem.received().substr(0, 9), "ATQ0E1V1\r");
}

}  // namespace
