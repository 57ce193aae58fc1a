// The whole report on this machine's ports, byte for byte, on fake trees: sysfs, /proc, the
// lock files and /dev, with pseudo-terminals for the lines and our own modem on some.
#include <errno.h>
#include <grp.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pc/linux_ports/port_report.h"
#include "tests/linux_ports/fake_system.h"

using fake_system::FakeSystem;
using fake_system::Line;
using fake_system::report;

namespace {

const std::string TITLE =
    "LINKORA 1.2a : onderzoek van de seriele poorten COM1 tot en met COM4 en de muis\n\n";
const std::string NO_MODEM = " IRQ 2\b3\b4\b5\b6\b7\b8\b? geen HAYES MODEM ";
const std::string PS2_MOUSE = "P: Phys=isa0060/serio1/input0\nH: Handlers=mouse0 event2 \n\n";

std::string modem_on(int irq)
{
    std::string s = " IRQ 2";
    for (int i = 3; i <= irq; ++i) s += "\b" + std::to_string(i);
    return s + "\b" + std::to_string(irq) + " HAYES MODEM ";
}

struct Machine {
    FakeSystem sys;
    std::vector<std::unique_ptr<Line>> lines;
    // ttySn (or any tty) as a line with or without a modem on it.
    Line &line(const std::string &tty, bool modem)
    {
        lines.emplace_back(new Line(modem));
        sys.link("/dev/" + tty, lines.back()->device());
        return *lines.back();
    }
};

struct ReportCase {
    const char *name;
    std::function<void(Machine &)> build;
    PortReportOptions options;
    std::string expected;
};

void PrintTo(const ReportCase &c, std::ostream *os) { *os << c.name; }

PortReportOptions with_usb()
{
    PortReportOptions o;
    o.usb_modems = true;
    return o;
}

const ReportCase cases[] = {
    {"nothing",
     [](Machine &) {}, {},
     TITLE + "COM1: afwezig\nCOM2: afwezig\nCOM3: afwezig\nCOM4: afwezig\n"},
    {"modem_plain_line_console_and_ps2_mouse",
     [](Machine &m) {
         m.sys.serial(0, 4, 4);
         m.line("ttyS0", true);
         m.sys.serial(1, 1, 3);
         m.line("ttyS1", false);
         m.sys.serial(2, 4, 4);
         m.line("ttyS2", true);
         m.sys.file("/proc/consoles", "ttyS2                -W- (EC p a)    4:66\n");
         m.sys.file("/proc/bus/input/devices", PS2_MOUSE);
     },
     {},
     TITLE + "COM1: UART 16550A (FIFO) " + modem_on(4) + "\n" +
         "COM2: UART 8250 " + NO_MODEM + "\n" +
         "COM3: UART 16550A (FIFO)  in gebruik als console van de kernel, niet onderzocht\n" +
         "COM4: afwezig\n" + "\nMUIS: IRQ 12\n"},
    {"kinds_and_irqs_the_dos_search_would_not_reach",
     [](Machine &m) {
         m.sys.serial(0, 2, 11);
         m.line("ttyS0", true);
         m.sys.serial(1, 3, 2);
         m.line("ttyS1", true);
         m.sys.serial(2, 14, 7);
         m.line("ttyS2", true);
         m.sys.serial(3, 4, 0);
         m.line("ttyS3", false);
     },
     {},
     TITLE + "COM1: UART 16450  IRQ 2\b3\b4\b5\b6\b7\b8\b11 HAYES MODEM \n" +
         "COM2: UART 16550 (GEEN FIFO) " + modem_on(2) + "\n" +
         "COM3: UART ? " + modem_on(7) + "\n" +
         "COM4: UART 16550A (FIFO) " + NO_MODEM + "\n"},
    {"ports_held_by_others_and_a_serial_mouse",
     [](Machine &m) {
         m.sys.serial(0, 4, 4);
         m.line("ttyS0", true);
         m.sys.file("/var/lock/LCK..ttyS0", "      3131\n");
         m.sys.file("/proc/3131/comm", "minicom\n");
         m.sys.serial(1, 4, 3);
         // The kernel links an open file to the device itself.
         m.sys.file("/proc/99/comm", "inputattach\n");
         m.sys.link("/proc/99/fd/3", m.line("ttyS1", false).device());
         m.sys.file("/proc/bus/input/devices",
                    PS2_MOUSE + "P: Phys=ttyS1/serio0/input0\nH: Handlers=mouse1 event4 \n\n");
         // A stale lock holds nothing.
         m.sys.serial(2, 4, 5);
         m.line("ttyS2", true);
         m.sys.file("/var/lock/LCK..ttyS2", "      3232\n");
         m.sys.serial(3, 4, 3);
         m.sys.file("/var/lock/LCK..ttyS3", "\n");
         m.line("ttyS3", true);
     },
     {},
     TITLE + "COM1: UART 16550A (FIFO)  in gebruik door proces 3131 (minicom) volgens /var/lock/LCK..ttyS0, niet onderzocht\n" +
         "COM2: UART 16550A (FIFO)  in gebruik door proces 99 (inputattach), niet onderzocht\n" +
         "COM3: UART 16550A (FIFO) " + modem_on(5) + "\n" +
         "COM4: UART 16550A (FIFO)  in gebruik volgens /var/lock/LCK..ttyS3, niet onderzocht\n" +
         "\nMUIS: IRQ 3\n"},
    {"usb_modems_with_alle",
     [](Machine &m) {
         m.line("ttyUSB10", false);
         m.line("ttyUSB2", true);
         m.line("ttyUSB0", true);
         m.line("ttyACM0", false);
         m.sys.file("/dev/ttyUSBx", "");
         m.sys.file("/proc/5/comm", "gpsd\n");
         m.sys.link("/proc/5/fd/7", m.line("ttyACM1", true).device());
     },
     with_usb(),
     TITLE + "COM1: afwezig\nCOM2: afwezig\nCOM3: afwezig\nCOM4: afwezig\n" +
         "ttyUSB0: HAYES MODEM \n" + "ttyUSB2: HAYES MODEM \n" + "ttyUSB10: geen HAYES MODEM \n" +
         "ttyACM0: geen HAYES MODEM \n" + "ttyACM1: in gebruik door proces 5 (gpsd), niet onderzocht\n"},
    {"a_port_whose_device_is_missing",
     [](Machine &m) { m.sys.serial(0, 4, 4); }, {},
     TITLE + "COM1: UART 16550A (FIFO)  /dev/ttyS0 gaat niet open (bestaat niet), niet onderzocht\n" +
         "COM2: afwezig\nCOM3: afwezig\nCOM4: afwezig\n"},
    {"usb_modems_only_with_alle",
     [](Machine &m) { m.line("ttyUSB0", true); }, {},
     TITLE + "COM1: afwezig\nCOM2: afwezig\nCOM3: afwezig\nCOM4: afwezig\n"},
    {"alle_without_usb_or_acm_devices",
     [](Machine &m) {
         m.sys.serial(0, 4, 4);
         m.line("ttyS0", true);
         m.sys.file("/dev/ttyUSB", "");
         m.sys.file("/dev/ttyACMx", "");
     },
     with_usb(),
     TITLE + "COM1: UART 16550A (FIFO) " + modem_on(4) + "\n" + "COM2: afwezig\nCOM3: afwezig\nCOM4: afwezig\n" +
         "Geen /dev/ttyUSB* of /dev/ttyACM* gevonden\n"},
    // A process that holds the device under another name (a link of udev's, a node made
    // elsewhere) holds the port: the device is compared, not its name. Another device a
    // process holds is not the port.
    {"a_port_held_under_another_name",
     [](Machine &m) {
         m.sys.serial(0, 4, 4);
         m.sys.link("/dev/serial/by-id/usb-modem", m.line("ttyS0", true).device());
         m.sys.file("/proc/77/comm", "cu\n");
         m.sys.link("/proc/77/fd/4", m.sys.root() + "/dev/serial/by-id/usb-modem");
         m.sys.serial(1, 4, 3);
         m.line("ttyS1", true);
         m.sys.file("/proc/78/comm", "screen\n");
         m.lines.emplace_back(new Line(false));
         m.sys.link("/proc/78/fd/1", m.lines.back()->device());
         m.sys.link("/proc/78/fd/2", m.sys.root() + "/dev/ttyS1-geen");
     },
     {},
     TITLE + "COM1: UART 16550A (FIFO)  in gebruik door proces 77 (cu), niet onderzocht\n" +
         "COM2: UART 16550A (FIFO) " + modem_on(3) + "\n" + "COM3: afwezig\nCOM4: afwezig\n"},
};

class PortReport : public ::testing::TestWithParam<ReportCase> {};

TEST_P(PortReport, IsTheWholeReportForThatMachine)
{
    Machine m;
    GetParam().build(m);
    EXPECT_EQ(report(GetParam().options), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Machines, PortReport, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<ReportCase> &i) { return std::string(i.param.name); });

}  // namespace

TEST(PortReportLeavesAlone, PortsInUseGetNoByte)
{
    Machine m;
    m.sys.serial(0, 4, 4);
    Line &console = m.line("ttyS0", true);
    m.sys.file("/proc/consoles", "ttyS0                -W- (EC p a)    4:64\n");
    m.sys.serial(1, 4, 3);
    Line &locked = m.line("ttyS1", true);
    m.sys.file("/var/lock/LCK..ttyS1", "      1\n");
    m.sys.folder("/proc/1");
    const std::string out = report({});
    EXPECT_NE(out.find("COM2: UART 16550A (FIFO)  in gebruik door proces 1 volgens"), std::string::npos) << out;
    EXPECT_EQ(console.received(), "");
    EXPECT_EQ(locked.received(), "");
}

TEST(PortReportLeavesAlone, APortItMayNotOpenIsToldWithTheGroupThatMay)
{
    // Root opens anything: the report is then made as nobody. The group is named only when
    // it may read and write the device.
    const bool root = geteuid() == 0;
    for (mode_t mode : {0660, 0600}) {
        SCOPED_TRACE(mode);
        Machine m;
        m.sys.serial(0, 4, 4);
        Line &line = m.line("ttyS0", true);
        std::string device = line.device();
        if (!root) {
            // A device file of our own, which we may not open.
            m.sys.file("/dev/ttyS9", "");
            device = m.sys.root() + "/dev/ttyS9";
            unlink((m.sys.root() + "/dev/ttyS0").c_str());
            m.sys.link("/dev/ttyS0", device);
        }
        ASSERT_EQ(chmod(device.c_str(), root ? mode : mode & 070), 0);
        struct stat st;
        ASSERT_EQ(stat(device.c_str(), &st), 0);
        const struct group *g = getgrgid(st.st_gid);
        const std::string group = g != nullptr ? g->gr_name : std::to_string(st.st_gid);
        const std::string told = mode == 0660 ? " (alleen voor de groep " + group + ")" : "";
        EXPECT_EQ(report({}, root ? 65534 : (uid_t)-1),
                  TITLE + "COM1: UART 16550A (FIFO)  geen toegang tot /dev/ttyS0" + told + ", niet onderzocht\n" +
                      "COM2: afwezig\nCOM3: afwezig\nCOM4: afwezig\n");
        EXPECT_EQ(line.received(), "");
    }
}

TEST(PortReportIrqSearch, APortTheKernelCannotSearchIsStillProbedOnItsIrq)
{
    // A pseudo-terminal has no UART settings for the kernel to search with.
    Machine m;
    m.sys.serial(1, 4, 3);
    Line &line = m.line("ttyS1", true);
    PortReportOptions options;
    options.irq_search = true;
    const std::string out = report(options);
    // The reason in Dutch, as the rest of the line.
    EXPECT_EQ(out, TITLE + "COM1: afwezig\n" + "COM2: UART 16550A (FIFO) " + modem_on(3) +
                       "(de kernel kon de IRQ niet zoeken: ongeschikte ioctl voor het apparaat)\n" +
                       "COM3: afwezig\nCOM4: afwezig\n");
    EXPECT_EQ(line.received(), "ATQ0E1V1\r");
}

TEST(PortReportOnATerminal, TheIrqDigitCountsWhileTheOneProbeWaits)
{
    // A modem on IRQ 7: the digits 3 to 7 come during the answer wait, the modem's text
    // only after it, so the read that brings the 3 finds the probe still running.
    Machine m;
    m.sys.serial(0, 4, 7);
    m.line("ttyS0", true);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    fflush(stdout);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        _exit(port_report({}));
    }
    close(out[1]);
    std::string seen;
    char buf[4096];
    ssize_t n = 0;
    while (seen.find("\b3") == std::string::npos && (n = read(out[0], buf, sizeof buf)) > 0) seen.append(buf, (size_t)n);
    EXPECT_EQ(seen.find("HAYES"), std::string::npos) << seen;
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "the report came all at once";
    while ((n = read(out[0], buf, sizeof buf)) > 0) seen.append(buf, (size_t)n);
    close(out[0]);
    waitpid(pid, &status, 0);
    EXPECT_EQ(seen, TITLE + "COM1: UART 16550A (FIFO) " + modem_on(7) + "\nCOM2: afwezig\nCOM3: afwezig\nCOM4: afwezig\n");
}
