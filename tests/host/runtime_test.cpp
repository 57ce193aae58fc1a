// The host runtime on a pseudo-terminal: the screen reaches the terminal while a program
// draws and before a wait for a key sleeps, every key typed reaches the program in order
// however many there are, and a wait for a key sleeps until the clock's next second.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <math.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "pc/host/runtime.h"
#include "pc/host/tty_screen.h"
#include "pc/pc.h"
#include "pc/virtual/scripted_remote.h"
#include "pc/virtual/vpc.h"
#include "serial/uart.h"

namespace {

double now_seconds()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

class Pty {
public:
    Pty()
    {
        struct winsize ws;
        memset(&ws, 0, sizeof ws);
        ws.ws_col = 80;
        ws.ws_row = 25;
        char name[256];
        EXPECT_EQ(openpty(&master_, &slave_, name, nullptr, &ws), 0);
        path_ = name;
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        setenv("TERM", "xterm-256color", 1);
    }
    ~Pty()
    {
        host_stop();
        drain();
        close(slave_);
        close(master_);
    }
    const char *path() const { return path_.c_str(); }
    // What the terminal has been sent so far, without waiting.
    std::string drain()
    {
        char buf[4096];
        for (;;) {
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) break;
            out_.append(buf, (size_t)n);
        }
        return out_;
    }
    void forget() { out_.clear(); }
    // Reads what the terminal is sent until it holds the text, for ten seconds at most.
    bool wait_for(const std::string &text)
    {
        const double give_up = now_seconds() + 10;
        while (drain().find(text) == std::string::npos) {
            if (now_seconds() > give_up) return false;
            struct pollfd p = {master_, POLLIN, 0};
            poll(&p, 1, 100);
        }
        return true;
    }
    // The window changes size, as a terminal tells its program.
    void resize(int cols, int rows)
    {
        struct winsize ws;
        memset(&ws, 0, sizeof ws);
        ws.ws_col = (unsigned short)cols;
        ws.ws_row = (unsigned short)rows;
        ASSERT_EQ(ioctl(master_, TIOCSWINSZ, &ws), 0);
        raise(SIGWINCH);
    }
    void type(const std::string &bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }

private:
    int master_ = -1, slave_ = -1;
    std::string path_;
    std::string out_;
};

double seconds() { return now_seconds(); }

void start_on(const Pty &pty, void (*on_wait)() = nullptr, bool real_time = true)
{
    VpcMachine machine = host_pagino_machine();
    machine.real_time = real_time;
    vpc_boot(machine);
    HostConfig config;
    config.tty_path = pty.path();
    config.on_wait = on_wait;
    host_start(config);
}

int waits = 0;
void count_wait() { ++waits; }

// Called each time the host is about to sleep.
int line_sleeps = 0;
struct pollfd count_sleep()
{
    ++line_sleeps;
    return {-1, 0, 0};
}

void poke(int row, int col, const char *text, uint8_t attr)
{
    for (; *text; ++text, ++col) pc_pokew(0xB800, (uint16_t)(2 * (row * 80 + col)), (uint16_t)(attr << 8 | (uint8_t)*text));
}

bool key_waiting()
{
    PcRegs r = {};
    r.ax = 0x1100;
    pc_int(0x16, r);
    return !r.zf();
}

uint16_t read_key()
{
    PcRegs r = {};
    r.ax = 0x1000;
    pc_int(0x16, r);
    return r.ax;
}

}  // namespace

TEST(HostRuntime, TheScreenReachesTheTerminalWhileTheProgramDraws)
{
    Pty pty;
    start_on(pty);
    // A program that draws for a long while and never looks at the keyboard.
    poke(3, 10, "BUSY", 0x1E);
    const double give_up = seconds() + 10;
    uint16_t n = 0;
    while (pty.drain().find("BUSY") == std::string::npos && seconds() < give_up) {
        pc_pokew(0xB800, (uint16_t)(2 * (10 * 80 + 40)), (uint16_t)(0x0700 | ('0' + n++ % 10)));
    }
    EXPECT_NE(pty.drain().find("BUSY"), std::string::npos);
    EXPECT_EQ(vpc_stats().key_checks, 0u);
    // And it goes on being brought up to date.
    pty.forget();
    poke(5, 10, "STILL", 0x1E);
    while (pty.drain().find("STILL") == std::string::npos && seconds() < give_up + 10) {
        pc_pokew(0xB800, (uint16_t)(2 * (10 * 80 + 40)), (uint16_t)(0x0700 | ('0' + n++ % 10)));
    }
    EXPECT_NE(pty.drain().find("STILL"), std::string::npos);
    EXPECT_EQ(vpc_stats().key_checks, 0u);
}

TEST(HostRuntime, TheTerminalShowsTheScreenWheneverAWaitForAKeySleeps)
{
    Pty pty;
    start_on(pty, count_wait);
    key_waiting();   // the terminal is taken over
    usleep(100000);
    pty.drain();
    for (const char *word : {"EERSTE", "TWAALF", "DOOR"}) {
        pty.forget();
        poke(7, 20, word, 0x2F);
        const int before = waits;
        while (waits == before) key_waiting();
        // No drawing went on in between, so only the wait can have sent it.
        EXPECT_TRUE(pty.wait_for(word)) << word;
    }
}

TEST(HostRuntime, EveryKeyTypedReachesTheProgramInOrder)
{
    Pty pty;
    start_on(pty);
    key_waiting();
    // Far more keys than the BIOS buffer's fifteen, typed while the program draws.
    std::string typed;
    for (int i = 0; i < 60; ++i) typed += (char)('a' + i % 26);
    typed += "\x1b[6~\x1b[5~\x1bOR";
    pty.type(typed);
    usleep(100000);
    for (int i = 0; i < 2000; ++i) poke(1, 0, "drawing", 0x07);
    std::vector<uint16_t> got;
    const double give_up = seconds() + 10;
    while (got.size() < 63 && seconds() < give_up) {
        if (key_waiting()) got.push_back(read_key());
    }
    ASSERT_EQ(got.size(), 63u);
    for (int i = 0; i < 60; ++i) EXPECT_EQ(got[(size_t)i] & 0xFF, (unsigned)('a' + i % 26)) << i;
    EXPECT_EQ(got[60], 0x51E0);
    EXPECT_EQ(got[61], 0x49E0);
    EXPECT_EQ(got[62], 0x3D00);
    EXPECT_FALSE(key_waiting());
}

TEST(HostRuntime, AWaitForAKeySleepsUntilTheClocksNextSecond)
{
    Pty pty;
    start_on(pty, count_wait);
    key_waiting();
    int checks = 0;
    const int first = waits;
    while (waits < first + 3) {
        const int before = waits;
        const double second = floor(vpc_time_of_day());
        EXPECT_FALSE(key_waiting());
        ++checks;
        // Nothing was typed: a check that slept woke for the next second, not sooner.
        if (waits != before) {
            EXPECT_GT(floor(vpc_time_of_day()), second);
        }
    }
    // A handful of checks for each sleep, not a busy loop.
    EXPECT_LE(checks, 3 * 6);
}

TEST(HostRuntime, AResizeWhileTheProgramDrawsRedrawsEverythingOrSaysItIsTooSmall)
{
    {
        // A terminal taken over and given back before: the program's second one still
        // hears of resizes.
        Pty earlier;
        start_on(earlier);
        key_waiting();
    }
    Pty pty;
    start_on(pty);
    poke(2, 0, "KOPREGEL", 0x1E);
    poke(24, 70, "ONDERAAN", 0x4F);
    key_waiting();
    usleep(50000);
    pty.drain();
    uint16_t n = 0;
    auto draw_until = [&](const char *text) {
        pty.forget();
        const double give_up = seconds() + 10;
        while (pty.drain().find(text) == std::string::npos && seconds() < give_up) {
            pc_pokew(0xB800, (uint16_t)(2 * (10 * 80 + 40)), (uint16_t)(0x0700 | ('0' + n++ % 10)));
        }
        return pty.drain().find(text) != std::string::npos;
    };
    // Larger: the whole screen again, the cells that did not change included.
    pty.resize(100, 30);
    EXPECT_TRUE(draw_until("KOPREGEL"));
    EXPECT_NE(pty.drain().find("ONDERAAN"), std::string::npos);
    // Too small: the machine stands still with the message up until F3 is typed.
    pty.resize(60, 20);
    pty.type("\x1bOR");
    EXPECT_TRUE(draw_until("te klein"));
    EXPECT_NE(pty.drain().find("80 kolommen en 24 regels"), std::string::npos);
    const double give_up = seconds() + 10;
    uint16_t word = 0;
    while (seconds() < give_up && word == 0) {
        if (key_waiting()) word = read_key();
    }
    EXPECT_EQ(word, 0x3D00);
}

namespace {

// Sleeps and key checks while nothing is typed, until the clock has passed this many more
// seconds.
struct WaitCost {
    int sleeps, checks;
};
WaitCost wait_through_seconds(int seconds)
{
    const int first = waits;
    const double until = floor(vpc_time_of_day()) + seconds;
    int checks = 0;
    while (vpc_time_of_day() < until) {
        EXPECT_FALSE(key_waiting());
        ++checks;
    }
    return {waits - first, checks};
}

}  // namespace

// A resize wakes the host, which shows the screen again and then sleeps as before: one sleep
// for each second of the clock, not a busy loop.
TEST(HostRuntime, AfterAResizeAWaitForAKeyStillSleepsUntilTheClocksNextSecond)
{
    Pty pty;
    start_on(pty, count_wait);
    poke(2, 0, "KOPREGEL", 0x1E);
    while (waits == 0) key_waiting();
    for (int resizes = 1; resizes <= 2; ++resizes) {
        SCOPED_TRACE(resizes);
        pty.forget();
        pty.resize(80 + resizes, 25 + resizes);
        const WaitCost cost = wait_through_seconds(2);
        EXPECT_TRUE(pty.wait_for("KOPREGEL"));
        // The sleep the resize ended, the one that shows the screen again, and one for each
        // second (the first second may be cut short).
        EXPECT_LE(cost.sleeps, 2 + 2);
        EXPECT_LE(cost.checks, 6 * cost.sleeps);
    }
}

namespace {

// The key typed at the next sleep (when armed), and the number of sleeps by then.
const char *key_to_type = nullptr;
Pty *typing_pty = nullptr;
int waits_when_typed = -1;

void type_at_wait()
{
    ++waits;
    if (key_to_type == nullptr) return;
    typing_pty->type(key_to_type);
    key_to_type = nullptr;
    waits_when_typed = waits;
}

// Ends the test process when a key has not been taken in that long.
class Watchdog {
public:
    explicit Watchdog(const char *what) : what_(what), thread_([this] { watch(); }) {}
    ~Watchdog()
    {
        done_ = true;
        thread_.join();
    }

private:
    void watch()
    {
        const double give_up = now_seconds() + 30;
        while (!done_) {
            if (now_seconds() > give_up) {
                fprintf(stderr, "%s: not done after 30 s\n", what_);
                _exit(1);
            }
            usleep(10000);
        }
    }
    const char *what_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace

// On virtual time a sleep without a key never ends, as time passes only by the machine's own
// calls: a key typed just as the host goes to sleep must end that very sleep, and the
// program has it before the host sleeps again.
TEST(HostRuntime, AKeyTypedDuringASleepIsThereAtOnce)
{
    Pty pty;
    typing_pty = &pty;
    start_on(pty, type_at_wait, false);
    key_waiting();
    struct Case { const char *bytes; uint16_t word; } cases[] = {
        {"a", 0x1E61}, {"\x1b[6~", 0x51E0}, {"\x1bOR", 0x3D00},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.word);
        Watchdog watchdog("a key typed during a sleep");
        key_to_type = k.bytes;
        waits_when_typed = -1;
        while (!key_waiting()) {
        }
        EXPECT_EQ(waits, waits_when_typed);
        EXPECT_EQ(read_key(), k.word);
    }
}

// After a resize the screen is sent whole once; later changes send only themselves.
TEST(HostRuntime, AfterAResizeOnlyChangesAreSent)
{
    Pty pty;
    start_on(pty, count_wait);
    poke(2, 0, "KOPREGEL", 0x1E);
    poke(24, 70, "ONDERAAN", 0x4F);
    while (waits == 0) key_waiting();
    ASSERT_TRUE(pty.wait_for("ONDERAAN"));
    pty.resize(100, 30);
    pty.forget();
    wait_through_seconds(1);
    ASSERT_TRUE(pty.wait_for("KOPREGEL"));
    ASSERT_TRUE(pty.wait_for("ONDERAAN"));
    const char *changes[] = {"Q", "R", "S", "T"};
    int col = 40;
    for (const char *change : changes) {
        SCOPED_TRACE(change);
        pty.forget();
        // The program draws the one cell, over and over, until the terminal has it.
        const double give_up = seconds() + 10;
        while (pty.drain().find(change) == std::string::npos && seconds() < give_up) poke(12, col, change, 0x2F);
        ++col;
        const std::string sent = pty.drain();
        ASSERT_NE(sent.find(change), std::string::npos);
        EXPECT_EQ(sent.find("KOPREGEL"), std::string::npos) << sent.size() << " bytes";
        EXPECT_EQ(sent.find("ONDERAAN"), std::string::npos) << sent.size() << " bytes";
    }
}

namespace {

int line_pipe[2] = {-1, -1};
int line_looks = 0;
struct pollfd line_ready()
{
    ++line_looks;
    return {line_pipe[0], POLLIN, 0};
}

// COM1 with a modem that answers nothing, at 600 bit/s: a character written to it is out on
// the line a character time (16.7 ms) later, a time the machine knows.
VpcMachine machine_with_a_slow_line()
{
    VpcMachine machine = host_pagino_machine();
    machine.com[0].kind = VpcUartKind::u16550a;
    machine.com[0].irq = 4;
    machine.com[0].line = VpcLineDevice::hayes_modem;
    machine.com[0].modem_echo = false;
    machine.com[0].modem_silent = true;
    machine.com[0].divisor = 192;
    return machine;
}

}  // namespace

// A serial line's far end (VERBINDO's connection) ends the sleep of a wait for a key: its
// descriptor being ready, or the time the line next acts, brings the program back before the
// clock's next second would.
TEST(HostRuntime, AWaitForAKeyWakesForTheLinesDescriptor)
{
    Pty pty;
    ASSERT_EQ(pipe(line_pipe), 0);
    ASSERT_EQ(write(line_pipe[1], "x", 1), 1);   // ready, and stays so
    vpc_boot(host_pagino_machine());
    HostConfig config;
    config.tty_path = pty.path();
    config.on_wait = count_wait;
    config.far_end_descriptor = line_ready;
    host_start(config);
    key_waiting();
    const double start = vpc_time_of_day();
    const int first = waits;
    while (waits < first + 20) EXPECT_FALSE(key_waiting());
    EXPECT_GE(line_looks, 20);
    // Twenty sleeps to the next second would have taken twenty seconds.
    EXPECT_LT(vpc_time_of_day() - start, 5.0);
    close(line_pipe[0]);
    close(line_pipe[1]);
}

TEST(HostRuntime, AWaitForAKeyWakesWhenTheLineIsDueAndNotBefore)
{
    Pty pty;
    vpc_boot(machine_with_a_slow_line());
    HostConfig config;
    config.tty_path = pty.path();
    config.far_end_descriptor = count_sleep;
    host_start(config);
    key_waiting();
    const double start = vpc_time_of_day();
    for (int i = 0; i < 20; ++i) {
        pc_outb(0x3F8, 'x');
        const int before = line_sleeps;
        while (line_sleeps == before) EXPECT_FALSE(key_waiting());
        // It slept and is back once the character is out (LSR: transmitter empty), not
        // before.
        while ((pc_inb(0x3FD) & 0x40) == 0 && line_sleeps == before + 1) EXPECT_FALSE(key_waiting());
        EXPECT_NE(pc_inb(0x3FD) & 0x40, 0) << i;
    }
    EXPECT_LT(vpc_time_of_day() - start, 5.0);
}

namespace {

int sleeps = 0;
int sleeps_with_a_byte_waiting = 0;
struct pollfd look_before_sleeping()
{
    ++sleeps;
    if (uart_received_waiting() != 0 || vpc_received_unread()) ++sleeps_with_a_byte_waiting;
    return {-1, 0, 0};
}

}  // namespace

// A page the driver's ring took in while the program was busy elsewhere is drawn as VERBINDO
// draws it, a burst of bytes between key checks, on a line gone quiet: the host sleeps in
// none of those checks while a byte waits in the ring or the UART.
TEST(HostRuntime, TheHostNeverSleepsWhileAByteWaitsForTheProgram)
{
    Pty pty;
    VpcMachine machine = host_pagino_machine();
    machine.com[0].kind = VpcUartKind::u16550a;
    machine.com[0].irq = 4;
    machine.com[0].line = VpcLineDevice::hayes_modem;
    auto far = std::make_shared<VpcScriptedRemote>(VpcRemote::State::connected, 0);
    std::string page;
    for (int i = 0; i < 1500; ++i) page += (char)('A' + i % 26);
    far->add_bytes(0, page);
    vpc_set_remote(1, far);
    vpc_boot(machine);
    HostConfig config;
    config.tty_path = pty.path();
    config.far_end_descriptor = look_before_sleeping;
    host_start(config);
    ASSERT_EQ(uart_open(1, 4), 0);
    uart_set_speed(115200);
    ASSERT_EQ(uart_put_string("ATDT1\r"), 0);
    // The whole page into the ring, without a key check.
    while (far->handed_over().size() < page.size() || vpc_next_line_event_us() >= 0) (void)pc_inb(0x3FD);
    ASSERT_NE(uart_received_waiting(), 0);
    uint16_t cell = 0;
    uint8_t byte;
    while (uart_received_waiting() != 0 || vpc_received_unread()) {
        for (int n = 0; n < 32 && uart_get_char(&byte) == 0; ++n) {
            pc_pokew(0xB800, cell, (uint16_t)(0x0700 | byte));
            cell = (uint16_t)((cell + 2) % 4000);
        }
        EXPECT_FALSE(key_waiting());
    }
    EXPECT_EQ(sleeps_with_a_byte_waiting, 0) << sleeps << " sleeps";
    // With nothing left the host does sleep, and looks then as it did above.
    while (sleeps == 0) EXPECT_FALSE(key_waiting());
    EXPECT_EQ(sleeps_with_a_byte_waiting, 0);
    uart_close();
    vpc_set_remote(1, nullptr);
}

namespace {

const char *signal_note_path = nullptr;
void note_signal(int sig)
{
    FILE *f = fopen(signal_note_path, "w");
    if (f != nullptr) {
        fprintf(f, "signal %d, terminal %s", sig, host_terminal_is_open() ? "open" : "given back");
        fclose(f);
    }
}

}  // namespace

// With a last word to say, a terminating signal ends the program outside the handler: the
// word is said after the terminal is given back, and the signal still ends the process.
TEST(HostRuntime, ATerminatingSignalLetsTheFrontFinishItsWorkThenEndsTheProgram)
{
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        char path[] = "/tmp/kz_signal_XXXXXX";
        int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        close(fd);
        pid_t child = fork();
        if (child == 0) {
            Pty pty;
            signal_note_path = path;
            vpc_boot(host_pagino_machine());
            HostConfig config;
            config.tty_path = pty.path();
            config.before_signal_end = note_signal;
            host_start(config);
            key_waiting();
            kill(getpid(), sig);
            // The program goes on to its next call into the machine, where it ends.
            for (int i = 0; i < 1000000; ++i) key_waiting();
            _exit(3);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status)) << sig;
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), sig);
        }
        FILE *f = fopen(path, "r");
        char note[64] = "";
        if (f != nullptr) {
            if (fgets(note, sizeof note, f) == nullptr) note[0] = '\0';
            fclose(f);
        }
        EXPECT_EQ(std::string(note), "signal " + std::to_string(sig) + ", terminal given back");
        unlink(path);
    }
}

