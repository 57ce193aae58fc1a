// PAGINO on the host with a pseudo-terminal as its terminal, driven from the host's own
// wait callback. For each page of a log: the bytes and write() calls that reach the
// terminal while the page is decoded and drawn, against a full redraw of the same screen,
// and the time from the key (PgDn written to the terminal) to the page being wholly on it,
// clock included: for a key typed a moment (100 ms) after the page was shown, and for one
// typed right after it (going back, PgUp, key after key, faster than the BIOS ticks). The
// clock redraws at a new BIOS tick only, and the tick count steps on a tick at each key, so
// that every page comes at once with its clock; the summary gives the slowest key and how
// often the terminal was left showing the 80-column banner without its clock.
// Then two ten-second waits for a key, on a page without flashing cells and on one with
// them: wake-ups a second, processor ticks and write() calls to the terminal. The program
// runs on the main thread, and those figures are the main thread's own; another thread
// reads what the terminal is sent.
//
//   host_bench [log] [/S0|/S1|/S2] [videotex]   (default samples/demo.log, /S0; videotex:
//                                                the Videotex picture, --picture=videotex)
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "bench/clock_and_files.h"
#include "pc/host/runtime.h"
#include "pc/picture/live_page.h"
#include "pc/picture/log_follower.h"
#include "pc/virtual/vpc.h"
#include "replay/replay_driver.h"

namespace {

constexpr double WAIT_SECONDS = 10.0;

int master_fd = -1;
dev_t terminal_device = 0;
std::atomic<size_t> bytes_seen{0};
std::atomic<size_t> terminal_writes{0};

bool is_terminal(int fd)
{
    struct stat st;
    return terminal_device != 0 && fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == terminal_device;
}

}  // namespace

// Every write() of the process passes here (curses' and the host's own): those that go to
// the terminal are counted.
extern "C" ssize_t write(int fd, const void *buf, size_t n)
{
    using WriteFn = ssize_t (*)(int, const void *, size_t);
    static WriteFn real_write = (WriteFn)dlsym(RTLD_NEXT, "write");
    ssize_t written = real_write(fd, buf, n);
    if (is_terminal(fd)) {
        ++terminal_writes;
        if (written > 0) bytes_seen += (size_t)written;
    }
    return written;
}

namespace {

enum class Phase { first_page, page, full_redraw, to_quiet_page, quiet_wait, to_flashing_page, flashing_wait, done };
Phase phase = Phase::first_page;
size_t page = 0, pages = 0;
std::vector<long> page_sizes;
constexpr int MOMENT_MS = 100;
std::atomic<double> key_sent{0};
// The key is on its way to the program; writes to the terminal when it was typed.
std::atomic<bool> key_typed{false};
std::atomic<size_t> writes_at_type{0};
bool pressed = false;
std::atomic<size_t> bytes_at_key{0}, writes_at_key{0};
size_t bytes_at_redraw = 0;

struct PageFigures {
    size_t sent, full, writes;
    double latency_ms;
    bool flashing;
    double latency_right_after_ms;
};
std::vector<PageFigures> figures;
// The 80-column layout has a clock in its banner: each time the host sleeps, is it there?
bool clock_expected = false;
size_t sleeps_without_clock = 0;
long quiet_page = -1, flashing_page = -1;

struct Sample {
    double wall;
    long voluntary_switches;
    long ticks;
    double cpu_ms;
    size_t writes;
    size_t sleeps;
};
size_t sleeps = 0;
Sample wait_start;
struct WaitFigures {
    bool measured = false;
    double seconds, wakeups_per_s, sleeps_per_s, cpu_ms;
    long ticks;
    size_t writes;
};
WaitFigures quiet, flashing;

// User and system time of this thread, in the kernel's clock ticks.
long thread_ticks()
{
    FILE *f = fopen("/proc/thread-self/stat", "r");
    if (f == nullptr) return -1;
    char line[1024];
    long ticks = -1;
    if (fgets(line, sizeof line, f) != nullptr) {
        const char *p = strrchr(line, ')');
        unsigned long utime = 0, stime = 0;
        // After the name: state, then fields 4-13, then utime and stime (fields 14 and 15).
        if (p != nullptr && sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) == 2) {
            ticks = (long)(utime + stime);
        }
    }
    fclose(f);
    return ticks;
}

Sample sample()
{
    struct rusage ru;
    getrusage(RUSAGE_THREAD, &ru);
    struct timespec cpu;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    return {now_s(), ru.ru_nvcsw, thread_ticks(), (double)cpu.tv_sec * 1e3 + (double)cpu.tv_nsec / 1e6, terminal_writes,
            sleeps};
}

// What the terminal is sent is read and thrown away as it comes.
void read_terminal()
{
    char buf[65536];
    for (;;) {
        struct pollfd p = {master_fd, POLLIN, 0};
        if (poll(&p, 1, -1) < 0) continue;
        if ((p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return;
        while (read(master_fd, buf, sizeof buf) > 0) {
        }
    }
}

void type(const char *keys)
{
    size_t left = strlen(keys);
    while (left > 0) {
        ssize_t n = ::write(master_fd, keys, left);
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            perror("write");
            return;
        }
        if (n > 0) {
            keys += n;
            left -= (size_t)n;
        }
    }
}

bool screen_flashes()
{
    for (int r = 0; r < vpc_rows(); ++r) {
        for (int c = 0; c < vpc_columns(); ++c) {
            if (vpc_cell(r, c) & 0x8000) return true;
        }
    }
    return false;
}

void press(const char *keys, int after_ms = 0)
{
    pressed = true;
    key_typed = false;
    std::thread([keys, after_ms] {
        usleep((useconds_t)after_ms * 1000);
        bytes_at_key = bytes_seen.load();
        writes_at_key = terminal_writes.load();
        writes_at_type = terminal_writes.load();
        key_sent = now_s();
        key_typed = true;
        type(keys);
    }).detach();
}

// The key has been typed and the terminal has been sent something since (a host that
// looks for keys while nothing happens may call the wait callback before then).
bool key_answered() { return key_typed && terminal_writes != writes_at_type; }

double ms_since_key() { return (now_s() - key_sent) * 1000.0; }

// A key typed right after a page brought this page.
bool note_arrival()
{
    if (pressed && !key_answered()) return false;
    if (pressed && page < figures.size()) figures[page].latency_right_after_ms = ms_since_key();
    pressed = false;
    return true;
}

// PgUp until the page wanted is shown; true once it is.
bool step_back_to(long wanted)
{
    if ((long)page == wanted) return true;
    --page;
    press("\x1b[5~");
    return false;
}

WaitFigures finish_wait()
{
    Sample end = sample();
    WaitFigures w;
    w.measured = true;
    w.seconds = end.wall - wait_start.wall;
    w.wakeups_per_s = (double)(end.voluntary_switches - wait_start.voluntary_switches) / w.seconds;
    w.sleeps_per_s = (double)(end.sleeps - wait_start.sleeps) / w.seconds;
    w.ticks = (long)(end.ticks - wait_start.ticks);
    w.cpu_ms = end.cpu_ms - wait_start.cpu_ms;
    w.writes = end.writes - wait_start.writes;
    return w;
}

bool banner_clock_shown()
{
    char text[9];
    for (int c = 0; c < 8; ++c) text[c] = (char)(vpc_cell(0, 70 + c) & 0xFF);
    text[8] = '\0';
    int h, m, sec;
    char tail;
    return sscanf(text, "%2d:%2d:%2d%c", &h, &m, &sec, &tail) == 3 && text[2] == ':' && text[5] == ':';
}

void print_wait(const char *what, long page_number, const WaitFigures &w)
{
    if (!w.measured) {
        printf("wait on a page %s: no such page in this log\n", what);
        return;
    }
    printf("wait on page %ld (%s): %.2f s, %.1f wake-ups/s (the host slept %.1f times/s), %ld processor ticks "
           "(%ld a second; %.2f ms of processor time), %zu write() calls\n",
           page_number + 1, what, w.seconds, w.wakeups_per_s, w.sleeps_per_s, w.ticks, sysconf(_SC_CLK_TCK), w.cpu_ms,
           w.writes);
}

void report()
{
    printf("                                                          key to page on terminal\n");
    printf("page  log bytes  sent to terminal  full redraw  write() calls  a moment later  right after\n");
    for (size_t i = 0; i < figures.size(); ++i) {
        const PageFigures &f = figures[i];
        printf("%4zu  %9ld  %16zu  %11zu  %13zu  ", i + 1, page_sizes[i], f.sent, f.full, f.writes);
        if (i == 0) {
            printf("  (first page)");
        } else {
            printf("%11.2f ms", f.latency_ms);
        }
        if (f.latency_right_after_ms >= 0) {
            printf("  %8.2f ms", f.latency_right_after_ms);
        } else {
            printf("  %11s", "");
        }
        printf("%s\n", f.flashing ? "  flashing" : "");
    }
    double slowest = 0;
    for (size_t i = 0; i < figures.size(); ++i) {
        if (i > 0 && figures[i].latency_ms > slowest) slowest = figures[i].latency_ms;
        if (figures[i].latency_right_after_ms > slowest) slowest = figures[i].latency_right_after_ms;
    }
    printf("slowest key to page on terminal: %.2f ms", slowest);
    if (clock_expected) printf("; the host slept %zu times with the banner's clock missing", sleeps_without_clock);
    printf("\n");
    print_wait("without flashing cells", quiet_page, quiet);
    print_wait("with flashing cells", flashing_page, flashing);
    if (flashing.measured) {
        // Four flash changes a second; the clock's second changes with every fourth.
        printf("write() calls per flash change: %.2f\n", (double)flashing.writes / (flashing.seconds * 4.0));
    }
    fflush(stdout);
}

bool wait_started = false;

// The wait is measured from the end of its first sleep, so that it holds whole periods.
void start_wait(Phase waiting)
{
    phase = waiting;
    wait_started = false;
}

bool wait_over()
{
    if (!wait_started) {
        wait_started = true;
        wait_start = sample();
        return false;
    }
    return now_s() - wait_start.wall >= WAIT_SECONDS;
}

// The host calls this whenever the program found no key and the terminal shows the screen.
void on_wait()
{
    ++sleeps;
    if (clock_expected && !banner_clock_shown()) ++sleeps_without_clock;
    switch (phase) {
    case Phase::page:
        if (!key_answered()) break;
        [[fallthrough]];
    case Phase::first_page:
        figures.push_back({bytes_seen - bytes_at_key, 0, terminal_writes - writes_at_key, ms_since_key(),
                           screen_flashes(), -1});
        pressed = false;
        if (quiet_page < 0 && !figures.back().flashing) quiet_page = (long)page;
        if (flashing_page < 0 && figures.back().flashing) flashing_page = (long)page;
        bytes_at_redraw = bytes_seen;
        host_redraw_all();
        phase = Phase::full_redraw;
        break;
    case Phase::full_redraw:
        figures.back().full = bytes_seen - bytes_at_redraw;
        if (++page < pages) {
            phase = Phase::page;
            press("\x1b[6~", MOMENT_MS);   // PgDn
            break;
        }
        page = pages - 1;
        phase = Phase::to_quiet_page;
        [[fallthrough]];
    case Phase::to_quiet_page:
        if (!note_arrival()) break;
        if (quiet_page < 0) {
            phase = Phase::to_flashing_page;
        } else if (step_back_to(quiet_page)) {
            start_wait(Phase::quiet_wait);
        }
        break;
    case Phase::quiet_wait:
        if (!wait_over()) break;
        quiet = finish_wait();
        phase = Phase::to_flashing_page;
        [[fallthrough]];
    case Phase::to_flashing_page:
        if (!note_arrival()) break;
        if (flashing_page < 0) {
            phase = Phase::done;
        } else if ((long)page < flashing_page) {
            ++page;
            press("\x1b[6~");
        } else if (step_back_to(flashing_page)) {
            start_wait(Phase::flashing_wait);
        }
        if (phase != Phase::done) break;
        [[fallthrough]];
    case Phase::flashing_wait:
        if (phase == Phase::flashing_wait) {
            if (!wait_over()) break;
            flashing = finish_wait();
        }
        report();
        phase = Phase::done;
        type("\x1bOR");   // F3
        break;
    case Phase::done:
        break;
    }
}

}  // namespace

int main(int argc, char **argv)
{
    std::string log = argc > 1 ? argv[1] : "samples/demo.log";
    std::string mode = argc > 2 ? argv[2] : "/S0";
    const bool videotex = argc > 3 && std::string(argv[3]) == "videotex";
    FILE *f = fopen(log.c_str(), "rb");
    if (f == nullptr) {
        fprintf(stderr, "cannot open %s\n", log.c_str());
        return 1;
    }
    long pos = 0, start = -1;
    for (int c; (c = fgetc(f)) != EOF; ++pos) {
        if (c != 0x0C) continue;
        if (start >= 0) page_sizes.push_back(pos - start);
        start = pos + 1;
    }
    fclose(f);
    if (start >= 0) page_sizes.push_back(pos - start);
    pages = page_sizes.size();
    if (pages == 0) {
        fprintf(stderr, "%s has no page\n", log.c_str());
        return 1;
    }

    struct winsize ws = {};
    ws.ws_col = 80;
    ws.ws_row = 25;
    int slave_fd = -1;
    char name[256];
    if (openpty(&master_fd, &slave_fd, name, nullptr, &ws) != 0) {
        perror("openpty");
        return 1;
    }
    struct stat st;
    if (fstat(slave_fd, &st) == 0) terminal_device = st.st_rdev;
    fcntl(master_fd, F_SETFL, fcntl(master_fd, F_GETFL) | O_NONBLOCK);
    setenv("TERM", "xterm-256color", 1);
    printf("%s %s%s, %zu pages, TERM=xterm-256color, 80x25\n", log.c_str(), mode.c_str(),
           videotex ? " videotex" : "", pages);

    // The program runs in the log's folder on the log's name, so that any path to a log
    // (an absolute one too) reaches it as a file name and not as an option.
    size_t slash = log.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : log.substr(0, slash);
    std::string file = slash == std::string::npos ? log : log.substr(slash + 1);
    if (chdir(folder.c_str()) != 0) {
        perror(folder.c_str());
        return 1;
    }

    clock_expected = mode == "/S0" || mode == "/s0";
    std::thread(read_terminal).detach();
    vpc_boot(host_pagino_machine());
    HostConfig config;
    config.tty_path = name;
    config.on_wait = on_wait;
    if (videotex) {
        follow_log(file);
        config.picture = {live_terminal_cell, live_page_version, live_page_flashes};
    }
    host_start(config);
    key_sent = now_s();
    std::vector<std::string> args = {"pagino", file, mode};
    std::vector<char *> av;
    for (std::string &a : args) av.push_back(&a[0]);
    av.push_back(nullptr);
    int code = pagino_main((int)args.size(), av.data());
    host_stop();
    return code;
}
