#include "pc/linux_ports/port_report.h"

#include <dirent.h>
#include <errno.h>
#include <grp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "pc/linux_ports/input_mouse.h"
#include "pc/linux_ports/irq_search.h"
#include "common/shown_text.h"
#include "pc/linux_ports/port_use.h"
#include "pc/linux_ports/system_root.h"
#include "pc/linux_ports/sysfs_ports.h"
#include "pc/linux_ports/tty_modem.h"
#include "pc/texts/catalogue.h"
#include "pc/texts/error_text.h"
#include "porttest/report_text.h"

namespace {

// The answer wait is cut into one slice per IRQ the DOS program tries, so the IRQ digit
// counts as it does there while the one probe runs.
const int WAIT_SLICES = REPORT_LAST_IRQ - REPORT_FIRST_IRQ + 1;
// A PS/2 mouse is on the keyboard controller's auxiliary port, whose line on a PC is IRQ 12:
// the report gives the mouse's line, as it does for a serial mouse.
const int16_t PS2_MOUSE_IRQ = 12;

void say(const std::string &text)
{
    fputs(text.c_str(), stdout);
    fflush(stdout);
}

std::string not_tested(const std::string &why) { return formatted(TR(" %s, niet onderzocht"), why.c_str()); }

std::string in_use_text(const std::string &tty, const PortUse &use)
{
    std::string who = formatted(TR("proces %d"), (int)use.pid);
    if (!use.program.empty()) who += " (" + use.program + ")";
    switch (use.kind) {
    case PortUse::console: return not_tested(TR("in gebruik als console van de kernel"));
    case PortUse::locked:
        if (use.pid <= 0) return not_tested(formatted(TR("in gebruik volgens /var/lock/LCK..%s"), tty.c_str()));
        return not_tested(formatted(TR("in gebruik door %s volgens /var/lock/LCK..%s"), who.c_str(), tty.c_str()));
    case PortUse::open_elsewhere: return not_tested(formatted(TR("in gebruik door %s"), who.c_str()));
    case PortUse::available: break;
    }
    return "";
}

// Names the device's group when the group may read and write it (dialout, as a rule).
std::string no_access_text(const std::string &device)
{
    struct stat st;
    std::string group;
    if (stat(system_path(device).c_str(), &st) == 0 && (st.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP)) {
        const struct group *g = getgrgid(st.st_gid);
        group = g != nullptr ? g->gr_name : std::to_string(st.st_gid);
    }
    if (group.empty()) return not_tested(formatted(TR("geen toegang tot %s"), device.c_str()));
    return not_tested(formatted(TR("geen toegang tot %s (alleen voor de groep %s)"), device.c_str(), group.c_str()));
}

// Opens the port, or says why it is left alone. False when it was left alone.
bool open_port(const std::string &tty, TtyModem &modem)
{
    const std::string device = "/dev/" + tty;
    const PortUse use = port_use(tty);
    if (use.kind != PortUse::available) {
        say(in_use_text(tty, use));
        return false;
    }
    int error = 0;
    switch (tty_modem_open(system_path(device), modem, error)) {
    case TtyOpen::opened: return true;
    case TtyOpen::busy: say(not_tested(TR("in gebruik door een ander programma"))); break;
    case TtyOpen::no_access: say(no_access_text(device)); break;
    case TtyOpen::failed: say(not_tested(formatted(TR("%s gaat niet open (%s)"), device.c_str(), error_text(error).c_str()))); break;
    }
    return false;
}

// The kernel's search, and the moves of the port onto the found line and back, each run on
// an open of their own: the driver serves a port on a changed line only from its next open.
bool on_own_open(const std::string &tty, const std::function<void(int)> &work, int &error)
{
    TtyModem modem;
    if (tty_modem_open(system_path("/dev/" + tty), modem, error) != TtyOpen::opened) return false;
    work(modem.fd);
    tty_modem_close(modem);
    return true;
}

// The IRQ field of a COM port's line, as the DOS program's search writes it for a modem on
// the kernel's IRQ.
void probe_com_port(const std::string &tty, int irq, bool irq_search)
{
    TtyModem modem;
    if (!open_port(tty, modem)) return;
    int found = -1;
    int search_error = 0;
    IrqMove move;
    if (irq_search) {
        tty_modem_close(modem);
        int error = 0;
        if (!on_own_open(tty, [&](int fd) { found = irq_search_find(fd); search_error = errno; }, error)) {
            search_error = error;
        }
        // The probe runs on the found line when the port could be put there; else, and when
        // the kernel found none, on the kernel's line as before.
        bool on_found = false;
        if (found > 0) (void)on_own_open(tty, [&](int fd) { on_found = irq_search_move(fd, found, move); }, error);
        if (on_found) irq = found;
        if (tty_modem_open(system_path("/dev/" + tty), modem, error) != TtyOpen::opened) {
            say(not_tested(formatted(TR("/dev/%s gaat niet meer open (%s)"), tty.c_str(), error_text(error).c_str())));
            if (move.moved) (void)on_own_open(tty, [&](int fd) { irq_search_restore(fd, move); }, error);
            return;
        }
    }
    int16_t shown = REPORT_FIRST_IRQ;
    const int16_t beyond = REPORT_LAST_IRQ + 1;
    const int16_t target = irq >= REPORT_FIRST_IRQ && irq <= REPORT_LAST_IRQ ? (int16_t)irq : beyond;
    report_irq_start();
    const bool answered = tty_modem_probe(modem, WAIT_SLICES, [&](int) {
        if (shown < target) report_irq(++shown);
    });
    if (answered) {
        report_irq((int16_t)irq);
        report_modem();
    } else {
        while (shown < beyond) report_irq(++shown);
        report_no_modem();
    }
    // What the kernel found, unless the line already shows it as the modem's.
    if (irq_search) {
        if (found < 0) say(formatted(TR("(de kernel kon de IRQ niet zoeken: %s)"), error_text(search_error).c_str()));
        else if (found == 0) say(TR("(de kernel vond geen IRQ)"));
        else if (!answered || irq != found) say(formatted(TR("(de kernel vond IRQ %d)"), found));
    }
    tty_modem_close(modem);
    if (move.moved) {
        int error = 0;
        (void)on_own_open(tty, [&](int fd) { irq_search_restore(fd, move); }, error);
    }
}

void probe_usb_modem(const std::string &tty)
{
    TtyModem modem;
    if (!open_port(tty, modem)) return;
    const bool answered = tty_modem_probe(modem, 0, nullptr);
    say(answered ? " HAYES MODEM " : TR(" geen HAYES MODEM "));
    tty_modem_close(modem);
}

// /dev/ttyUSB0, ttyUSB1, ..., then ttyACM0, ...: in number order within each kind.
std::vector<std::string> usb_modems()
{
    std::vector<std::string> found;
    for (const char *kind : {"ttyUSB", "ttyACM"}) {
        std::vector<std::pair<long, std::string>> of_kind;
        DIR *dev = opendir(system_path("/dev").c_str());
        if (dev == nullptr) break;
        const size_t n = strlen(kind);
        while (const dirent *d = readdir(dev)) {
            const std::string name = d->d_name;
            if (name.compare(0, n, kind) != 0 || name.size() == n ||
                name.find_first_not_of("0123456789", n) != std::string::npos) continue;
            of_kind.push_back({strtol(name.c_str() + n, nullptr, 10), name});
        }
        closedir(dev);
        std::sort(of_kind.begin(), of_kind.end());
        for (const auto &k : of_kind) found.push_back(k.second);
    }
    return found;
}

}  // namespace

int port_report(const PortReportOptions &options)
{
    report_title();
    for (int16_t port = 1; port <= 4; ++port) {
        const std::string tty = "ttyS" + std::to_string(port - 1);
        report_port(port);
        const KernelPort kernel = sysfs_port(tty);
        if (!kernel.uart) {
            report_absent();
        } else {
            report_uart(kernel.type);
            probe_com_port(tty, kernel.irq, options.irq_search);
        }
        report_port_end();
    }
    if (options.usb_modems) {
        const std::vector<std::string> ttys = usb_modems();
        for (const std::string &tty : ttys) {
            say(tty + ":");
            probe_usb_modem(tty);
            report_port_end();
        }
        if (ttys.empty()) say(TR("Geen /dev/ttyUSB* of /dev/ttyACM* gevonden\n"));
    }
    const KernelMouse mouse = input_mouse();
    if (mouse.kind == KernelMouse::serial) report_mouse((int16_t)sysfs_port(mouse.tty).irq);
    else if (mouse.kind == KernelMouse::ps2) report_mouse(PS2_MOUSE_IRQ);
    return 0;
}
