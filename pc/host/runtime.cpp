#include "pc/host/runtime.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "pc/host/key_wait.h"
#include "pc/texts/catalogue.h"
#include "pc/texts/message_text.h"
#include "pc/host/tty_screen.h"

namespace {

constexpr int64_t REFRESH_US = 1000000 / 30;
constexpr uint16_t F3_WORD = 0x3D00;
// The machine's next work closer than this is slept for this long: a line's bytes wait while
// the host sleeps (a full receiver holds them back, and the line's time catches up), so at
// 38400 bit/s and above, where characters come this close, a wake takes several of them
// together instead of one wake, or a spin, for each. Well inside the 32 characters the FIFO
// and the modem hold (2.8 ms at 115200 bit/s), so that the line never waits on the host.
constexpr int64_t MACHINE_BATCH_US = 1000;
// The clock is read once per this many machine calls.
constexpr uint32_t CALLS_PER_CLOCK_READ = 64;

HostConfig config;
bool started = false;
bool ending = false;        // F3 was typed while the window was too small: let it through
uint32_t calls = 0;
bool seen_first_call = false;
int64_t last_refresh_us = 0;

volatile sig_atomic_t busy = 0;
volatile sig_atomic_t pending_signal = 0;

const int TERMINATING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2};
const int FATAL_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGXCPU, SIGXFSZ};
char alternate_stack[65536];

int64_t monotonic_us()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

[[noreturn]] void die_of(int sig)
{
    // A second signal while the terminal is being given back waits for that to finish.
    busy = 1;
    host_terminal_give_up_waiting();
    host_terminal_close();
    if (config.before_signal_end != nullptr) config.before_signal_end(sig);
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

// Outside our own use of curses the terminal is given back at once; inside it, as soon as
// that use is over.
void on_terminating_signal(int sig)
{
    if (busy || config.before_signal_end != nullptr) {
        pending_signal = sig;
        host_terminal_give_up_waiting();
        host_terminal_interrupt_wait();
        return;
    }
    die_of(sig);
}

void on_fatal_signal(int sig)
{
    host_terminal_give_up_waiting();
    host_terminal_close();
    raise(sig);   // the handler was reset: the default action follows
}

void enter_busy() { busy = 1; }

void leave_busy()
{
    busy = 0;
    if (pending_signal) die_of(pending_signal);
}

[[noreturn]] void terminal_lost()
{
    host_terminal_close();
    fprintf(stderr, TR("De terminal is weggevallen.\n"));
    exit(1);
}

size_t bios_buffer_room()
{
    const uint8_t *m = vpc_memory();
    auto word_at = [m](uint32_t a) { return (uint32_t)(m[a] | m[a + 1] << 8); };
    uint32_t start = word_at(0x480), end = word_at(0x482);
    uint32_t head = word_at(0x41A), tail = word_at(0x41C);
    if (end <= start) return 0;
    uint32_t size = end - start;
    uint32_t used = (tail + size - head) % size;
    return (size - 2 - used) / 2;
}

bool bios_buffer_empty() { return vpc_keyboard_buffer_empty(); }

// Keys the program has not taken yet, up to the F3 behind them, are let go.
void drop_keys_before_f3()
{
    std::deque<uint16_t> &keys = host_terminal_keys();
    auto f3 = std::find(keys.begin(), keys.end(), F3_WORD);
    if (f3 == keys.end()) return;
    keys.erase(keys.begin(), f3);
    vpc_drop_typed_keys();
}

void feed_bios()
{
    std::deque<uint16_t> &keys = host_terminal_keys();
    if (config.f3_drops_type_ahead) drop_keys_before_f3();
    while (!keys.empty() && bios_buffer_room() > 0) {
        vpc_type_key(keys.front());
        keys.pop_front();
    }
}

bool f3_typed()
{
    for (uint16_t w : host_terminal_keys()) {
        if (w == F3_WORD) return true;
    }
    return false;
}

void open_terminal()
{
    if (host_terminal_is_open()) return;
    std::string error;
    if (!host_terminal_open(config.tty_path, error)) {
        fprintf(stderr, "%s\n", message_text(error, stderr).c_str());
        exit(1);
    }
}

// What the terminal sent. Its interrupt character (Ctrl-C), where it ends the program, does
// so as the signal it stands for: at once, once the terminal is given back.
void read_input()
{
    host_terminal_read_input();
    if (host_terminal_take_interrupt()) raise(SIGINT);
}

// The flash phase and the clock's seconds run on the same time: the machine's time of day.
int64_t flash_clock_ms() { return (int64_t)(vpc_time_of_day() * 1000.0); }

// Keys in, screen out. While the window is too small the machine stands still (the user
// could not see what it does), until the window grows or F3 is typed.
void refresh()
{
    enter_busy();
    open_terminal();
    host_terminal_set_mono(config.mono_screen != nullptr && config.mono_screen());
    read_input();
    while (!host_terminal_render(flash_clock_ms()) && !ending) {
        if (f3_typed()) {
            ending = true;
            break;
        }
        if (host_terminal_wait_us(-1) == HostWait::hangup) terminal_lost();
        if (pending_signal) leave_busy();
        read_input();
    }
    feed_bios();
    last_refresh_us = monotonic_us();
    leave_busy();
}

bool keys_for_the_program() { return !bios_buffer_empty() || !host_terminal_keys().empty(); }

// Bytes are streaming in: the machine has work again within a refresh, and the terminal was
// brought up to date within one. A wait for a key then takes the keys but leaves the drawing
// to the steady refresh (at most one write a refresh); once the bytes stop, the wait draws at
// once.
bool streaming()
{
    const int64_t due = vpc_next_work_us();
    return due >= 0 && due - vpc_now_us() < REFRESH_US && monotonic_us() - last_refresh_us < REFRESH_US;
}

HostShown show_screen()
{
    if (host_terminal_is_open() && streaming()) {
        enter_busy();
        read_input();
        feed_bios();
        leave_busy();
        return {keys_for_the_program(), host_terminal_flashing()};
    }
    refresh();
    if (config.on_wait != nullptr) config.on_wait();
    return {keys_for_the_program(), host_terminal_flashing()};
}

HostSleepEnd sleep_until(int64_t at_us)
{
    enter_busy();
    HostSleepEnd end = HostSleepEnd::time;
    for (;;) {
        int64_t until = at_us;
        bool machine_first = false;
        const int64_t due = vpc_next_work_us();
        if (due >= 0 && due < until) {
            until = due;
            machine_first = true;
        }
        int64_t left = until - vpc_now_us();
        if (left <= 0) {
            if (machine_first) end = HostSleepEnd::machine;
            break;
        }
        if (machine_first && left < MACHINE_BATCH_US) left = MACHINE_BATCH_US;
        struct pollfd far_end = {-1, 0, 0};
        if (config.far_end_descriptor != nullptr) far_end = config.far_end_descriptor();
        HostWait w = host_terminal_wait_us(left, far_end.fd >= 0 && far_end.events != 0 ? &far_end : nullptr);
        if (w == HostWait::hangup) terminal_lost();
        if (w == HostWait::far_end) {
            end = HostSleepEnd::machine;
            break;
        }
        if (w == HostWait::interrupted) {
            end = HostSleepEnd::signal;
            break;
        }
        if (w == HostWait::input) {
            read_input();
            feed_bios();
            end = keys_for_the_program() ? HostSleepEnd::keys : HostSleepEnd::terminal;
            break;
        }
        // The machine's own time has come: it runs now. Asked again instead, a time the
        // machine gives from now on (its next look at held bytes) would never come.
        if (w == HostWait::timeout && machine_first) {
            end = HostSleepEnd::machine;
            break;
        }
    }
    leave_busy();
    return end;
}

const HostWaitPorts WAIT_PORTS = {show_screen, sleep_until};

void on_machine_call()
{
    if (pending_signal && !busy) die_of(pending_signal);
    if (!seen_first_call) {
        seen_first_call = true;
        last_refresh_us = monotonic_us();
        return;
    }
    if (++calls % CALLS_PER_CLOCK_READ != 0) return;
    if (monotonic_us() - last_refresh_us >= REFRESH_US) refresh();
}

// Keys typed beyond what the BIOS buffer holds wait in the host's queue until there is room.
void on_key_check()
{
    feed_bios();
    if (!bios_buffer_empty()) {
        host_wait_key_found();
        return;
    }
    host_wait_no_key(WAIT_PORTS);
}

void at_exit() { host_stop(); }

void install_signal_handlers()
{
    stack_t ss;
    memset(&ss, 0, sizeof ss);
    ss.ss_sp = alternate_stack;
    ss.ss_size = sizeof alternate_stack;
    sigaltstack(&ss, nullptr);
    for (int sig : TERMINATING_SIGNALS) {
        struct sigaction old;
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN) continue;   // nohup and friends keep their meaning
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_handler = on_terminating_signal;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
    for (int sig : FATAL_SIGNALS) {
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_handler = on_fatal_signal;
        sa.sa_flags = SA_RESETHAND | SA_NODEFER | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

}  // namespace

VpcMachine host_pagino_machine()
{
    VpcMachine m;
    m.real_time = true;
    m.start_video_mode = 3;
    m.text_rows = 25;
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm local;
    localtime_r(&ts.tv_sec, &local);
    m.start_time_of_day = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + (double)ts.tv_nsec / 1e9;
    return m;
}

void host_start(const HostConfig &c)
{
    config = c;
    host_terminal_set_reveal(config.reveal, config.revealed);
    host_terminal_set_picture(config.picture);
    host_terminal_set_interrupt_ends(config.interrupt_ends);
    if (!started) {
        started = true;
        atexit(at_exit);
        install_signal_handlers();
    }
    VpcHostHooks hooks;
    hooks.key_check = on_key_check;
    hooks.machine_call = on_machine_call;
    vpc_set_host_hooks(hooks);
}

void host_stop()
{
    VpcHostHooks none = {nullptr, nullptr};
    vpc_set_host_hooks(none);
    // A signal that comes while curses gives the terminal back ends the program only once
    // that is done.
    enter_busy();
    host_terminal_close();
    leave_busy();
}

void host_redraw_all() { host_terminal_redraw_all(); }
