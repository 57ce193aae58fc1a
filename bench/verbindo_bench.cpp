// verbindo in a pseudo-terminal (80x25) against a Videotex service of the benchmark's own on
// 127.0.0.1, at 115200 bit/s through the virtual UART and its interrupt:
// - a stream of pages (the demo log many times over) sent as fast as TCP takes it, the
//   modem pacing it at the line's speed while the pages are drawn: bytes lost (the log
//   against what was sent) and the rate the log grew at, against the line's 11520 bytes/s;
// - single bytes sent one by one once the line is quiet: the time from the byte leaving
//   here to its glyph reaching the terminal;
// - connected and idle on a page without flashing cells: wake-ups a second (voluntary
//   context switches) and processor time.
//
//   verbindo_bench [verbindo] [log] [times]   (defaults: build/verbindo, samples/demo.log, 20)
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/clock_and_files.h"

namespace {

long file_size(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long)st.st_size : -1;
}

// /proc/PID/status's voluntary context switches, and the processor time in ticks.
long voluntary_switches(pid_t pid)
{
    std::string s = read_file("/proc/" + std::to_string(pid) + "/status");
    size_t at = s.find("voluntary_ctxt_switches:");
    return at == std::string::npos ? -1 : atol(s.c_str() + at + 24);
}

long cpu_ticks(pid_t pid)
{
    std::string s = read_file("/proc/" + std::to_string(pid) + "/stat");
    size_t close = s.rfind(')');
    if (close == std::string::npos) return -1;
    // Fields after the name: state is the 3rd field; utime and stime the 14th and 15th.
    const char *p = s.c_str() + close + 2;
    long utime = 0, stime = 0;
    for (int field = 3; field <= 15 && *p; ++field) {
        if (field == 14) utime = atol(p);
        if (field == 15) stime = atol(p);
        p = strchr(p, ' ');
        if (p == nullptr) break;
        ++p;
    }
    return utime + stime;
}

// Everything the terminal has been sent, read as it comes.
struct Terminal {
    int master = -1;
    std::string seen;
    void drain(int timeout_ms)
    {
        struct pollfd p = {master, POLLIN, 0};
        while (poll(&p, 1, timeout_ms) > 0) {
            char buf[65536];
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) return;
            seen.append(buf, (size_t)n);
            timeout_ms = 0;
        }
    }
};

}  // namespace

int main(int argc, char **argv)
{
    signal(SIGPIPE, SIG_IGN);
    const std::string program = argc > 1 ? argv[1] : "build/verbindo";
    const std::string log_path = argc > 2 ? argv[2] : "samples/demo.log";
    const int times = argc > 3 ? atoi(argv[3]) : 20;
    const std::string page = read_file(log_path);
    if (page.empty()) {
        fprintf(stderr, "verbindo_bench: cannot read %s\n", log_path.c_str());
        return 2;
    }
    std::string bulk;
    for (int i = 0; i < times; ++i) bulk += page;
    // Last, a page that does not flash, for the idle figures; its bottom row for the bytes
    // sent one at a time.
    bulk += "\f\x1b" "CRustig: niets knippert hier.\r\n";
    for (size_t i = 0; i < bulk.size(); ++i) bulk[i] = (char)(bulk[i] & 0x7F);

    int listener = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(listener, (struct sockaddr *)&a, sizeof a) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, (struct sockaddr *)&a, &len) != 0) {
        perror("verbindo_bench: listen");
        return 2;
    }
    char dir_template[] = "/tmp/kz_verbindo_bench_XXXXXX";
    const std::string dir = mkdtemp(dir_template);
    const std::string session_log = dir + "/BENCH.LOG";
    const std::string number = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));

    Terminal term;
    struct winsize ws = {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid_t child = forkpty(&term.master, nullptr, nullptr, &ws);
    if (child == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        execl(program.c_str(), program.c_str(), number.c_str(), session_log.c_str(), "/B115200", (char *)nullptr);
        _exit(127);
    }
    struct pollfd lp = {listener, POLLIN, 0};
    while (poll(&lp, 1, 100) == 0) term.drain(0);
    int conn = accept(listener, nullptr, nullptr);
    int one = 1;
    setsockopt(conn, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

    // The stream: sent as fast as TCP takes it.
    const double sent_from = now_s();
    size_t off = 0;
    fcntl(conn, F_SETFL, O_NONBLOCK);
    long first_size = -1;
    double first_at = 0, last_at = 0;
    long last_size = -1;
    // The log is written at each form feed and once a second: the last write, of the short
    // page after the last form feed, comes up to a second after its bytes did, so the rate is
    // taken up to the write before it.
    long prev_size = -1;
    double prev_at = 0;
    double quiet_since = now_s();
    while (true) {
        if (off < bulk.size()) {
            ssize_t n = send(conn, bulk.data() + off, bulk.size() - off, 0);
            if (n > 0) off += (size_t)n;
        }
        term.drain(5);
        const long size = file_size(session_log);
        const double t = now_s();
        if (size > 0 && first_size < 0) {
            first_size = size;
            first_at = t;
        }
        if (size != last_size) {
            prev_size = last_size;
            prev_at = last_at;
            last_size = size;
            last_at = t;
            quiet_since = t;
        }
        if (size >= (long)bulk.size() || t - quiet_since > 3.0) break;
    }
    const std::string logged = read_file(session_log);
    size_t same = 0;
    while (same < logged.size() && same < bulk.size() && logged[same] == bulk[same]) ++same;
    const double line_rate = 115200.0 / 10.0;
    const double rate = prev_at > first_at ? (double)(prev_size - first_size) / (prev_at - first_at) : 0;
    printf("stream at 115200 bit/s: %zu bytes sent in %.1f s; log %zu bytes, the first %zu as sent; "
           "%ld lost or changed\n",
           bulk.size(), last_at - sent_from, logged.size(), same, (long)bulk.size() - (long)same);
    printf("  log grew at %.0f bytes/s (the line carries %.0f): %.1f %% of the line's rate "
           "(to the write before the last, which came %.2f s after it)\n",
           rate, line_rate, 100.0 * rate / line_rate, last_at - prev_at);

    // One byte at a time, on a quiet line: from here to the terminal.
    fcntl(conn, F_SETFL, 0);
    term.drain(500);
    std::vector<double> latencies;
    for (int i = 0; i < 20; ++i) {
        term.seen.clear();
        const double t0 = now_s();
        if (send(conn, "Q", 1, 0) != 1) break;
        while (term.seen.find('Q') == std::string::npos && now_s() - t0 < 2.0) term.drain(50);
        if (term.seen.find('Q') != std::string::npos) latencies.push_back(now_s() - t0);
        term.drain(100);
    }
    std::sort(latencies.begin(), latencies.end());
    if (!latencies.empty()) {
        printf("a byte from the far end to the terminal: %zu of 20 seen; median %.1f ms, worst %.1f ms\n",
               latencies.size(), 1000 * latencies[latencies.size() / 2], 1000 * latencies.back());
    } else {
        printf("a byte from the far end to the terminal: none of 20 seen\n");
    }

    // Connected and idle.
    term.drain(1000);
    const long switches0 = voluntary_switches(child), ticks0 = cpu_ticks(child);
    const double idle_from = now_s();
    while (now_s() - idle_from < 10.0) term.drain(200);
    const double idle = now_s() - idle_from;
    const long switches1 = voluntary_switches(child), ticks1 = cpu_ticks(child);
    printf("connected and idle for %.1f s (no flashing cells): %.2f wake-ups a second, %.2f %% of a processor\n", idle,
           (double)(switches1 - switches0) / idle, 100.0 * (double)(ticks1 - ticks0) / (double)sysconf(_SC_CLK_TCK) / idle);

    // F3, and the session's end.
    if (write(term.master, "\x1bOR", 3) != 3) kill(child, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        term.drain(50);
        int status;
        if (waitpid(child, &status, WNOHANG) == child) break;
    }
    close(conn);
    close(listener);
    unlink(session_log.c_str());
    rmdir(dir.c_str());
    return 0;
}
