// linkora in a Linux guest under QEMU: the guest's kernel finds the UARTs QEMU gives it at
// the addresses and IRQs of the table, our Hayes modem or an echo plug sits on the host side
// of a port's line, and the guest's own setup makes kinds, wrong IRQs, held ports, a serial
// mouse and a user without the dialout group. Each guest's whole output is compared with the
// report for that machine. Without qemu, busybox-static or a kernel the guest is skipped.
#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

const std::string TITLE =
    "LINKORA 1.2a : onderzoek van de seriele poorten COM1 tot en met COM4 en de muis\n\n";
const std::string NO_MODEM = " IRQ 2\b3\b4\b5\b6\b7\b8\b? geen HAYES MODEM \n";

std::string modem_on(int irq)
{
    std::string s = " IRQ 2";
    for (int i = 3; i <= irq; ++i) s += "\b" + std::to_string(i);
    return s + "\b" + std::to_string(irq) + " HAYES MODEM \n";
}

std::string absent(int port) { return "COM" + std::to_string(port) + ": afwezig\n"; }

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ---- the initramfs, in the kernel's "newc" cpio form ----

class Cpio {
public:
    void folder(const std::string &name) { entry(name, 040755, ""); }
    void file(const std::string &name, const std::string &data, unsigned mode = 0100755) { entry(name, mode, data); }
    std::string finish()
    {
        entry("TRAILER!!!", 0, "");
        return out_;
    }

private:
    void entry(const std::string &name, unsigned mode, const std::string &data)
    {
        char header[111];
        snprintf(header, sizeof header, "070701%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X%08X", ++inode,
                 mode, 0u, 0u, 1u, 0u, (unsigned)data.size(), 0u, 0u, 0u, 0u, (unsigned)name.size() + 1, 0u);
        out_ += header;
        out_ += name;
        out_ += '\0';
        pad();
        out_ += data;
        pad();
    }
    void pad()
    {
        while (out_.size() % 4 != 0) out_ += '\0';
    }
    unsigned inode = 0;
    std::string out_;
};

// Whether an ELF program needs no loader (so it runs in the bare initramfs).
bool is_static_program(const std::string &path)
{
    const std::string elf = read_file(path);
    if (elf.size() < sizeof(Elf64_Ehdr) || elf.compare(0, 4, ELFMAG) != 0) return false;
    Elf64_Ehdr h;
    memcpy(&h, elf.data(), sizeof h);
    for (int i = 0; i < h.e_phnum; ++i) {
        Elf64_Phdr p;
        const size_t at = h.e_phoff + (size_t)i * h.e_phentsize;
        if (at + sizeof p > elf.size()) return false;
        memcpy(&p, elf.data() + at, sizeof p);
        if (p.p_type == PT_INTERP) return false;
    }
    return true;
}

std::string in_path(const std::string &program)
{
    const char *path = getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string candidate = dir + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return "";
}

// ---- what sits on a port's line on the host side ----

enum class LineKind { none, null, modem, echo_plug, mouse };

// Our Hayes modem (each byte echoed, "\r\nOK\r\n" after a command line with AT in it; bytes
// before the AT are junk it skips) or an echo plug, on a unix socket QEMU connects to.
class Peer {
public:
    Peer(const std::string &path, bool modem) : modem_(modem)
    {
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un a = {};
        a.sun_family = AF_UNIX;
        snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
        EXPECT_EQ(bind(listener_, (sockaddr *)&a, sizeof a), 0) << path;
        EXPECT_EQ(listen(listener_, 1), 0);
        thread_ = std::thread([this] { serve(); });
    }
    ~Peer()
    {
        stop_ = true;
        thread_.join();
        close(listener_);
    }
    std::string received()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return received_;
    }

private:
    void serve()
    {
        int line = -1;
        std::string command;
        while (!stop_) {
            struct pollfd p = {line < 0 ? listener_ : line, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            if (line < 0) {
                line = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                continue;
            }
            char buf[256];
            const ssize_t n = read(line, buf, sizeof buf);
            if (n <= 0) break;
            {
                std::lock_guard<std::mutex> hold(lock_);
                received_.append(buf, (size_t)n);
            }
            // QEMU may have ended when a byte goes back: a refused send is no signal.
            (void)send(line, buf, (size_t)n, MSG_NOSIGNAL);
            if (!modem_) continue;
            for (ssize_t i = 0; i < n; ++i) {
                if (buf[i] != '\r') {
                    command += buf[i];
                    continue;
                }
                if (command.find("AT") != std::string::npos) (void)send(line, "\r\nOK\r\n", 6, MSG_NOSIGNAL);
                command.clear();
            }
        }
        if (line >= 0) close(line);
    }
    bool modem_;
    int listener_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::string received_;
};

// ---- the table of guests ----

struct GuestPort {
    LineKind line = LineKind::none;   // none: no UART at all
    int irq = 0;
    bool left_alone = false;          // the test must send nothing there
};

struct Run {
    std::string label, command;
};

struct Guest {
    const char *name;
    const char *kernel;                 // "cloud" or "standard" (the mouse drivers)
    GuestPort com[4];
    std::string append;                 // more of the kernel's command line
    std::string setup;                  // shell lines before the runs
    std::vector<Run> runs;
    std::string expected;               // what the runs write, "proces N" for any pid
    LineKind usb[2] = {LineKind::none, LineKind::none};   // on two USB serial adapters (FTDI)
};

void PrintTo(const Guest &g, std::ostream *os) { *os << g.name; }

GuestPort port(LineKind line, int irq, bool left_alone = false)
{
    GuestPort p;
    p.line = line;
    p.irq = irq;
    p.left_alone = left_alone;
    return p;
}

std::string ran(const std::string &label, const std::string &out, int status)
{
    return "=== " + label + "\n" + out + "status " + std::to_string(status) + "\n";
}

const Run LINKORA = {"linkora", "/bin/linkora"};
const std::string MODPROBE_MICE =
    "$B insmod /modules/psmouse.ko\n"
    "/bin/guest_tool input-wait Phys=isa0060/serio1\n"
    "$B insmod /modules/serport.ko\n"
    "$B insmod /modules/sermouse.ko\n";

const std::string USB_SERIAL_DRIVERS =
    "for m in usb-common usbcore uhci-hcd usbserial ftdi_sio; do $B insmod /modules/$m.ko; done\n"
    "/bin/guest_tool file-wait /dev/ttyUSB0\n"
    "/bin/guest_tool file-wait /dev/ttyUSB1\n";

const Guest guests[] = {
    {"no_uart", "cloud", {}, "", "", {LINKORA}, ran("linkora", TITLE + absent(1) + absent(2) + absent(3) + absent(4), 0)},
    {"four_modems_at_usual_and_unusual_irqs", "cloud",
     {port(LineKind::modem, 4), port(LineKind::modem, 3), port(LineKind::modem, 5), port(LineKind::modem, 7)}, "", "",
     {LINKORA},
     ran("linkora", TITLE + "COM1: UART 16550A (FIFO) " + modem_on(4) + "COM2: UART 16550A (FIFO) " + modem_on(3) +
                        "COM3: UART 16550A (FIFO) " + modem_on(5) + "COM4: UART 16550A (FIFO) " + modem_on(7),
         0)},
    // The ports' own settings, made unlike the probe's, are as before after it.
    {"a_modem_and_an_echo_plug", "cloud", {port(LineKind::modem, 4), port(LineKind::echo_plug, 3)}, "",
     "$B stty -F /dev/ttyS0 9600 cs7 parenb\n$B stty -F /dev/ttyS1 2400 cstopb -clocal\n"
     "for n in 0 1; do $B stty -F /dev/ttyS$n -g > /stty$n; done\n",
     {LINKORA, {"settings", "for n in 0 1; do $B stty -F /dev/ttyS$n -g | $B cmp - /stty$n && "
                            "$B grep -q : /stty$n && echo ttyS$n unchanged; done"}},
     ran("linkora", TITLE + "COM1: UART 16550A (FIFO) " + modem_on(4) + "COM2: UART 16550A (FIFO) " + NO_MODEM +
                        absent(3) + absent(4),
         0) +
         ran("settings", "ttyS0 unchanged\nttyS1 unchanged\n", 0)},
    {"a_wrong_irq_found_by_the_kernel", "cloud", {{}, {}, {}, port(LineKind::modem, 5)}, "",
     "/bin/guest_tool serial /dev/ttyS3 irq 7\n",
     {LINKORA, {"linkora --irq-zoeken", "/bin/linkora --irq-zoeken"}, {"irq", "$B cat /sys/class/tty/ttyS3/irq"}},
     ran("linkora", TITLE + absent(1) + absent(2) + absent(3) + "COM4: UART 16550A (FIFO) " + NO_MODEM, 0) +
         ran("linkora --irq-zoeken", TITLE + absent(1) + absent(2) + absent(3) + "COM4: UART 16550A (FIFO) " + modem_on(5), 0) +
         ran("irq", "7\n", 0)},
    {"kinds_the_kernel_was_told", "cloud",
     {port(LineKind::modem, 4), port(LineKind::modem, 3), port(LineKind::modem, 5)}, "",
     "/bin/guest_tool serial /dev/ttyS0 type 1\n"
     "/bin/guest_tool serial /dev/ttyS1 type 2\n"
     "/bin/guest_tool serial /dev/ttyS2 type 3\n",
     {LINKORA},
     ran("linkora", TITLE + "COM1: UART 8250 " + modem_on(4) + "COM2: UART 16450 " + modem_on(3) +
                        "COM3: UART 16550 (GEEN FIFO) " + modem_on(5) + absent(4),
         0)},
    {"ports_held_and_the_console", "cloud",
     {port(LineKind::modem, 4, true), port(LineKind::modem, 3, true), port(LineKind::modem, 5, true),
      port(LineKind::modem, 7)},
     "console=ttyS2",
     "/bin/guest_tool hold /dev/ttyS0\n"
     "$B printf '%10d\\n' 1 > /var/lock/LCK..ttyS1\n",
     {LINKORA},
     ran("linkora", TITLE + "COM1: UART 16550A (FIFO)  in gebruik door proces N (guest_tool), niet onderzocht\n" +
                        "COM2: UART 16550A (FIFO)  in gebruik door proces N (init) volgens /var/lock/LCK..ttyS1, niet onderzocht\n" +
                        "COM3: UART 16550A (FIFO)  in gebruik als console van de kernel, niet onderzocht\n" +
                        "COM4: UART 16550A (FIFO) " + modem_on(7),
         0)},
    // Root opens a port another process holds exclusively, and the process holds it under
    // a name of its own: only the device's number tells that it is the port. --alle on a PC
    // without USB or ACM serial devices says that it found none.
    {"a_port_held_under_another_name", "cloud", {port(LineKind::modem, 4), port(LineKind::modem, 3, true)}, "",
     "$B mknod /dev/modem c 4 65\n/bin/guest_tool hold /dev/modem excl\n",
     {LINKORA, {"linkora --alle", "/bin/linkora --alle"}},
     ran("linkora", TITLE + "COM1: UART 16550A (FIFO) " + modem_on(4) +
                        "COM2: UART 16550A (FIFO)  in gebruik door proces N (guest_tool), niet onderzocht\n" +
                        absent(3) + absent(4),
         0) +
         ran("linkora --alle", TITLE + "COM1: UART 16550A (FIFO) " + modem_on(4) +
                                   "COM2: UART 16550A (FIFO)  in gebruik door proces N (guest_tool), niet onderzocht\n" +
                                   absent(3) + absent(4) + "Geen /dev/ttyUSB* of /dev/ttyACM* gevonden\n",
             0)},
    {"a_user_without_dialout", "cloud", {port(LineKind::modem, 4, true), port(LineKind::modem, 3, true)}, "",
     "$B chgrp 20 /dev/ttyS0\n$B chmod 660 /dev/ttyS0\n$B chmod 666 /dev/ttyS1\n"
     "/bin/guest_tool hold /dev/ttyS1 excl\n",
     {{"linkora", "/bin/guest_tool as 1000 1000 /bin/linkora"},
      {"linkora --irq-zoeken", "/bin/guest_tool as 1000 1000 /bin/linkora --irq-zoeken"}},
     ran("linkora", TITLE + "COM1: UART 16550A (FIFO)  geen toegang tot /dev/ttyS0 (alleen voor de groep dialout), niet onderzocht\n" +
                        "COM2: UART 16550A (FIFO)  in gebruik door een ander programma, niet onderzocht\n" + absent(3) + absent(4),
         0) +
         ran("linkora --irq-zoeken",
             "linkora: --irq-zoeken kan alleen als root: alleen root mag de kernel een IRQ laten zoeken\n", 2)},
    {"a_ps2_mouse_then_a_serial_one", "standard", {port(LineKind::modem, 4), port(LineKind::mouse, 3)}, "",
     MODPROBE_MICE,
     {LINKORA, {"inputattach", "/bin/guest_tool mouse /dev/ttyS1"}, LINKORA},
     ran("linkora", TITLE + "COM1: UART 16550A (FIFO) " + modem_on(4) + "COM2: UART 16550A (FIFO) " + NO_MODEM +
                        absent(3) + absent(4) + "\nMUIS: IRQ 12\n",
         0) +
         ran("inputattach", "", 0) +
         ran("linkora", TITLE + "COM1: UART 16550A (FIFO) " + modem_on(4) +
                            "COM2: UART 16550A (FIFO)  in gebruik door proces N (guest_tool), niet onderzocht\n" +
                            absent(3) + absent(4) + "\nMUIS: IRQ 3\n",
             0)},
    {"usb_modems_with_alle", "standard", {port(LineKind::modem, 4)}, "", USB_SERIAL_DRIVERS,
     {{"linkora --alle", "/bin/linkora --alle"}},
     ran("linkora --alle", TITLE + "COM1: UART 16550A (FIFO) " + modem_on(4) + absent(2) + absent(3) + absent(4) +
                               "ttyUSB0: HAYES MODEM \n" + "ttyUSB1: geen HAYES MODEM \n",
         0),
     {LineKind::modem, LineKind::echo_plug}},
};

const unsigned short BASES[4] = {0x3F8, 0x2F8, 0x3E8, 0x2E8};

class GuestDir {
public:
    GuestDir()
    {
        char dir[] = "/tmp/kz_guest_XXXXXX";
        path_ = mkdtemp(dir);
    }
    ~GuestDir()
    {
        nftw(path_.c_str(), [](const char *p, const struct stat *, int, struct FTW *) { return remove(p); }, 16,
             FTW_DEPTH | FTW_PHYS);
    }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

std::string init_script(const Guest &g)
{
    std::string s =
        "#!/bin/busybox sh\n"
        "B=/bin/busybox\n"
        "$B mount -t proc proc /proc\n"
        "$B mount -t sysfs sys /sys\n"
        "$B mount -t devtmpfs dev /dev\n"
        "echo booted > /booted\n/bin/guest_tool debugcon /booted\n" +
        g.setup;
    for (const Run &r : g.runs) {
        s += "echo '=== " + r.label + "' >> /out\n" + r.command + " >> /out 2>&1\necho \"status $?\" >> /out\n";
    }
    s += "/bin/guest_tool debugcon /out\n$B poweroff -f\n";
    return s;
}

// Runs QEMU until the guest powers off; a guest that hangs is ended after a long while so
// that it cannot hold the suite.
int run_qemu(const std::vector<std::string> &args)
{
    const pid_t pid = fork();
    if (pid == 0) {
        std::vector<char *> argv;
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    const time_t give_up = time(nullptr) + 240;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (time(nullptr) > give_up) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the guest did not power off";
            return -1;
        }
        usleep(50 * 1000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class LinkoraGuest : public ::testing::TestWithParam<Guest> {};

TEST_P(LinkoraGuest, ReportsTheMachineQemuGivesIt)
{
    const Guest &g = GetParam();
    const std::string qemu = in_path("qemu-system-x86_64");
    if (qemu.empty()) GTEST_SKIP() << "no qemu-system-x86_64 here (Debian package qemu-system-x86): guest not booted";
    const std::string busybox = "/bin/busybox";
    if (!is_static_program(busybox)) {
        GTEST_SKIP() << "no static /bin/busybox here (Debian package busybox-static): guest not booted";
    }
    const std::string kernels = GUEST_KERNELS;
    const std::string kernel = kernels + "/" + g.kernel + "/vmlinuz";
    if (access(kernel.c_str(), R_OK) != 0) {
        GTEST_SKIP() << "no " << g.kernel << " kernel in " << kernels
                     << " (scripts/test fetches it with tests/guest/fetch_kernels.sh): guest not booted";
    }

    GuestDir dir;
    Cpio image;
    for (const char *f : {"bin", "dev", "proc", "sys", "tmp", "etc", "var", "var/lock", "modules"}) image.folder(f);
    image.file("bin/busybox", read_file(busybox));
    image.file("bin/linkora", read_file(LINKORA_STATIC));
    image.file("bin/guest_tool", read_file(GUEST_TOOL));
    image.file("etc/group", "root:x:0:\ndialout:x:20:\nusers:x:1000:\n", 0100644);
    image.file("etc/passwd", "root:x:0:0:root:/:/bin/sh\nkz:x:1000:1000:kz:/:/bin/sh\n", 0100644);
    if (DIR *modules = opendir((kernels + "/" + g.kernel + "/modules").c_str())) {
        while (const dirent *d = readdir(modules)) {
            if (d->d_name[0] == '.') continue;
            const std::string module = kernels + "/" + g.kernel + "/modules/" + d->d_name;
            image.file(std::string("modules/") + d->d_name, read_file(module), 0100644);
        }
        closedir(modules);
    }
    image.file("init", init_script(g));
    const std::string initrd = dir.path() + "/initrd.cpio";
    std::ofstream(initrd, std::ios::binary) << image.finish();

    const std::string out = dir.path() + "/out";
    // no_timer_check: under software emulation on a loaded machine the kernel's boot-time
    // check can find the emulated timer too slow and stop the boot.
    std::vector<std::string> args = {qemu, "-machine", "pc,accel=tcg", "-cpu", "max", "-m", "256", "-nodefaults",
                                     "-no-user-config", "-display", "none", "-no-reboot", "-kernel", kernel,
                                     "-initrd", initrd, "-append", "panic=-1 quiet no_timer_check " + g.append,
                                     "-chardev", "file,id=con,path=" + out,
                                     "-device", "isa-debugcon,iobase=0xe9,chardev=con"};
    std::vector<std::unique_ptr<Peer>> peers(4);
    for (int i = 0; i < 4; ++i) {
        const GuestPort &p = g.com[i];
        if (p.line == LineKind::none) continue;
        const std::string id = "com" + std::to_string(i + 1);
        std::string chardev;
        if (p.line == LineKind::null) chardev = "null,id=" + id;
        if (p.line == LineKind::mouse) chardev = "msmouse,id=" + id;
        if (p.line == LineKind::modem || p.line == LineKind::echo_plug) {
            const std::string socket_path = dir.path() + "/" + id + ".sock";
            peers[i].reset(new Peer(socket_path, p.line == LineKind::modem));
            chardev = "socket,id=" + id + ",path=" + socket_path;
        }
        char device[96];
        snprintf(device, sizeof device, "isa-serial,index=%d,iobase=0x%x,irq=%d,chardev=%s", i, BASES[i], p.irq,
                 id.c_str());
        args.insert(args.end(), {"-chardev", chardev, "-device", device});
    }
    std::vector<std::unique_ptr<Peer>> usb_peers(2);
    for (int i = 0; i < 2; ++i) {
        if (g.usb[i] == LineKind::none) continue;
        if (i == 0) args.insert(args.end(), {"-device", "piix3-usb-uhci,id=uhci"});
        const std::string id = "usb" + std::to_string(i);
        const std::string socket_path = dir.path() + "/" + id + ".sock";
        usb_peers[i].reset(new Peer(socket_path, g.usb[i] == LineKind::modem));
        args.insert(args.end(), {"-chardev", "socket,id=" + id + ",path=" + socket_path, "-device",
                                 "usb-serial,bus=uhci.0,port=" + std::to_string(i + 1) + ",chardev=" + id});
    }
    EXPECT_EQ(run_qemu(args), 0);

    std::string seen = std::regex_replace(read_file(out), std::regex("proces [0-9]+"), "proces N");
    ASSERT_EQ(seen.compare(0, 7, "booted\n"), 0) << "the guest's kernel did not start its init: " << seen;
    seen.erase(0, 7);
    EXPECT_EQ(seen, g.expected);
    for (int i = 0; i < 4; ++i) {
        if (peers[i] && g.com[i].left_alone) {
            EXPECT_EQ(peers[i]->received().find("AT"), std::string::npos) << "COM" << i + 1 << " was sent to";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Guests, LinkoraGuest, ::testing::ValuesIn(guests),
                         [](const ::testing::TestParamInfo<Guest> &i) { return std::string(i.param.name); });

}  // namespace
