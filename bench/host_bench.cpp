// PAGINO on the host with a pseudo-terminal as its terminal, driven from the host's own
// wait callback: for each page of a log, the bytes written to the terminal while the page
// is decoded and drawn, against a full redraw of the same screen, and the time from the
// key (PgDn written to the terminal) to the page being wholly on it; then the processor
// time of a five-second wait for a key.
//
//   host_bench [log] [/S0|/S1|/S2]      (default samples/demo.log, /S0)
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pc/host/runtime.h"
#include "replay/replay_driver.h"

namespace {

int master_fd = -1;
size_t bytes_seen = 0;

enum class Phase { first_page, page, full_redraw, idle, done };
Phase phase = Phase::first_page;
size_t page = 0, pages = 0;
std::vector<long> page_sizes;
double key_sent = 0;
size_t bytes_at_key = 0, bytes_at_redraw = 0;
double idle_start = 0;
double idle_cpu_start = 0;

struct PageFigures {
    size_t sent, full;
    double latency_ms;
};
std::vector<PageFigures> figures;

double now_s()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

double cpu_s()
{
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    return (double)ru.ru_utime.tv_sec + (double)ru.ru_utime.tv_usec / 1e6 + (double)ru.ru_stime.tv_sec +
           (double)ru.ru_stime.tv_usec / 1e6;
}

void drain()
{
    char buf[65536];
    ssize_t n;
    while ((n = read(master_fd, buf, sizeof buf)) > 0) bytes_seen += (size_t)n;
}

void type(const char *keys)
{
    if (write(master_fd, keys, strlen(keys)) < 0) perror("write");
}

void report()
{
    printf("page  log bytes  sent to terminal  full redraw  key to page on terminal\n");
    for (size_t i = 0; i < figures.size(); ++i) {
        const PageFigures &f = figures[i];
        if (i == 0) {
            printf("%4zu  %9ld  %16zu  %11zu  (first page)\n", i + 1, page_sizes[i], f.sent, f.full);
        } else {
            printf("%4zu  %9ld  %16zu  %11zu  %8.2f ms\n", i + 1, page_sizes[i], f.sent, f.full, f.latency_ms);
        }
    }
    double idle_wall = now_s() - idle_start, idle_cpu = cpu_s() - idle_cpu_start;
    printf("wait for a key: %.2f s, processor time %.4f s = %.2f %% of a core\n", idle_wall, idle_cpu,
           100.0 * idle_cpu / idle_wall);
    fflush(stdout);
}

// The host calls this whenever the program found no key and the terminal shows the screen.
void on_wait()
{
    drain();
    switch (phase) {
    case Phase::first_page:
    case Phase::page:
        figures.push_back({bytes_seen - bytes_at_key, 0, (now_s() - key_sent) * 1000.0});
        bytes_at_redraw = bytes_seen;
        host_redraw_all();
        phase = Phase::full_redraw;
        break;
    case Phase::full_redraw:
        figures.back().full = bytes_seen - bytes_at_redraw;
        if (++page < pages) {
            bytes_at_key = bytes_seen;
            key_sent = now_s();
            phase = Phase::page;
            type("\x1b[6~");   // PgDn
        } else {
            phase = Phase::idle;
            idle_start = now_s();
            idle_cpu_start = cpu_s();
        }
        break;
    case Phase::idle:
        if (now_s() - idle_start >= 5.0) {
            report();
            phase = Phase::done;
            type("\x1bOR");   // F3
        }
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

    struct winsize ws = {};
    ws.ws_col = 80;
    ws.ws_row = 25;
    int slave_fd = -1;
    char name[256];
    if (openpty(&master_fd, &slave_fd, name, nullptr, &ws) != 0) {
        perror("openpty");
        return 1;
    }
    fcntl(master_fd, F_SETFL, fcntl(master_fd, F_GETFL) | O_NONBLOCK);
    setenv("TERM", "xterm-256color", 1);
    printf("%s %s, %zu pages, TERM=xterm-256color, 80x25\n", log.c_str(), mode.c_str(), pages);

    vpc_boot(host_pagino_machine());
    HostConfig config;
    config.tty_path = name;
    config.on_wait = on_wait;
    host_start(config);
    key_sent = now_s();
    std::vector<std::string> args = {"pagino", log, mode};
    std::vector<char *> av;
    for (std::string &a : args) av.push_back(&a[0]);
    av.push_back(nullptr);
    int code = pagino_main((int)args.size(), av.data());
    host_stop();
    return code;
}
