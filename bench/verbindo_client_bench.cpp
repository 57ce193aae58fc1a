// verbindo beside a bare client of our own (it reads the socket and writes what it reads to
// the terminal, nothing more), each in a pseudo-terminal of 80x25 against a service of the
// benchmark's own on 127.0.0.1 that sends a stream of pages as fast as TCP takes it:
// - start to accept: from the start of the client to the service's accept, time and CPU;
// - CPU per KB received, terminal bytes per KB and per page, write() calls per page;
// - the rate, quiet and with the client stopped for 5 ms in every 20 ms (a loaded machine),
//   against the line's 11520 bytes/s at 115200 bit/s, and the bytes lost.
// verbindo runs with --telnet at /B115200; the bare client takes what TCP gives.
//
//   verbindo_client_bench [verbindo] [log] [times]   (defaults: build/verbindo, samples/demo.log, 6)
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
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "bench/clock_and_files.h"

namespace {

// Processor time the process has had, in seconds (the scheduler's own count, to the ns).
double cpu_s(pid_t pid)
{
    const std::string s = read_file("/proc/" + std::to_string(pid) + "/schedstat");
    return s.empty() ? -1 : (double)atoll(s.c_str()) / 1e9;
}

// write() and the like the process has called.
long write_calls(pid_t pid)
{
    const std::string s = read_file("/proc/" + std::to_string(pid) + "/io");
    const size_t at = s.find("syscw:");
    return at == std::string::npos ? -1 : atol(s.c_str() + at + 6);
}

// The bare client: the socket's bytes to the terminal as they come.
int bare_client(const char *port)
{
    struct termios t;
    if (tcgetattr(1, &t) == 0) {
        cfmakeraw(&t);
        tcsetattr(1, TCSANOW, &t);
    }
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)atoi(port));
    if (connect(fd, (struct sockaddr *)&a, sizeof a) != 0) return 2;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0) return 0;
        for (ssize_t off = 0; off < n;) {
            const ssize_t w = write(1, buf + off, (size_t)(n - off));
            if (w <= 0) return 1;
            off += w;
        }
    }
}

struct Figures {
    double accept_s = 0, accept_cpu_s = 0;
    double cpu_s = 0, seconds = 0;
    size_t received = 0, terminal_bytes = 0;
    long writes = 0, lost = 0;
};

Figures run(bool bare, const std::string &self, const std::string &verbindo, const std::string &bulk, bool stalled,
            const std::string &dir)
{
    Figures f;
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (bind(listener, (struct sockaddr *)&a, sizeof a) != 0 || listen(listener, 1) != 0 ||
        getsockname(listener, (struct sockaddr *)&a, &len) != 0) {
        perror("verbindo_client_bench: listen");
        exit(2);
    }
    const std::string port = std::to_string(ntohs(a.sin_port));
    const std::string log = dir + (stalled ? "/STALLED.LOG" : "/QUIET.LOG");
    unlink(log.c_str());
    int master = -1;
    struct winsize ws = {};
    ws.ws_row = 25;
    ws.ws_col = 80;
    const double started = now_s();
    const pid_t child = forkpty(&master, nullptr, nullptr, &ws);
    if (child == 0) {
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        if (bare) {
            execl(self.c_str(), self.c_str(), "--bare", port.c_str(), (char *)nullptr);
        } else {
            const std::string number = "127.0.0.1:" + port;
            execl(verbindo.c_str(), verbindo.c_str(), "--telnet", number.c_str(), log.c_str(), "/B115200", (char *)nullptr);
        }
        _exit(127);
    }
    std::string seen;
    auto drain = [&](int timeout_ms) {
        struct pollfd p = {master, POLLIN, 0};
        while (poll(&p, 1, timeout_ms) > 0) {
            char buf[65536];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) return;
            seen.append(buf, (size_t)n);
            timeout_ms = 0;
        }
    };
    struct pollfd lp = {listener, POLLIN, 0};
    while (poll(&lp, 1, 1) == 0) drain(0);
    const int conn = accept(listener, nullptr, nullptr);
    f.accept_s = now_s() - started;
    f.accept_cpu_s = cpu_s(child);
    int one = 1;
    setsockopt(conn, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fcntl(conn, F_SETFL, O_NONBLOCK);
    // Until the screen has settled after the dial, then the stream.
    drain(300);
    const double cpu_before = cpu_s(child);
    const long writes_before = write_calls(child);
    const size_t seen_before = seen.size();
    std::atomic<bool> done(false);
    std::thread stopper([&] {
        while (stalled && !done) {
            kill(child, SIGSTOP);
            usleep(5000);
            kill(child, SIGCONT);
            usleep(15000);
        }
    });
    const double from = now_s();
    size_t off = 0;
    double quiet_since = now_s();
    size_t last = 0;
    for (;;) {
        if (off < bulk.size()) {
            const ssize_t n = send(conn, bulk.data() + off, bulk.size() - off, MSG_NOSIGNAL);
            if (n > 0) off += (size_t)n;
        }
        drain(2);
        // verbindo writes its log out at each form feed (the stream ends in one); the bare
        // client's bytes are what the terminal got.
        const size_t got = bare ? seen.size() - seen_before : (size_t)std::max<long>(0, (long)read_file(log).size());
        if (got != last) {
            last = got;
            quiet_since = now_s();
        }
        if (got >= bulk.size() || now_s() - quiet_since > 5.0) break;
    }
    f.seconds = now_s() - from;
    done = true;
    stopper.join();
    kill(child, SIGCONT);
    f.cpu_s = cpu_s(child) - cpu_before;
    f.writes = write_calls(child) - writes_before;
    drain(200);
    f.terminal_bytes = seen.size() - seen_before;
    const std::string received = bare ? seen.substr(seen_before) : read_file(log);
    f.received = received.size();
    size_t same = 0;
    while (same < received.size() && same < bulk.size() && received[same] == bulk[same]) ++same;
    f.lost = (long)bulk.size() - (long)same;
    kill(child, SIGTERM);
    int status;
    waitpid(child, &status, 0);
    close(conn);
    close(listener);
    close(master);
    return f;
}

void print(const char *who, const Figures &quiet, const Figures &stalled, size_t pages)
{
    const double kb = (double)quiet.received / 1024.0;
    printf("%-9s start to accept %.3f s (%.3f s CPU); %.1f ms CPU per KB; terminal %.0f bytes per KB, "
           "%.0f bytes and %.1f writes per page\n",
           who, quiet.accept_s, quiet.accept_cpu_s, kb > 0 ? 1000.0 * quiet.cpu_s / kb : 0,
           kb > 0 ? (double)quiet.terminal_bytes / kb : 0, (double)quiet.terminal_bytes / (double)pages,
           (double)quiet.writes / (double)pages);
    const double line = 11520.0;
    printf("%-9s quiet: %zu bytes in %.2f s, %.0f bytes/s (%.0f %% of 115200 bit/s), %ld lost; "
           "stopped 5 ms in 20: %.0f bytes/s (%.0f %%), %ld lost\n",
           who, quiet.received, quiet.seconds, (double)quiet.received / quiet.seconds,
           100.0 * (double)quiet.received / quiet.seconds / line, quiet.lost,
           (double)stalled.received / stalled.seconds, 100.0 * (double)stalled.received / stalled.seconds / line,
           stalled.lost);
}

}  // namespace

int main(int argc, char **argv)
{
    signal(SIGPIPE, SIG_IGN);
    if (argc == 3 && strcmp(argv[1], "--bare") == 0) return bare_client(argv[2]);
    const std::string self = "/proc/self/exe";
    char path[4096];
    const ssize_t n = readlink(self.c_str(), path, sizeof path - 1);
    const std::string me = n > 0 ? std::string(path, (size_t)n) : std::string(argv[0]);
    const std::string verbindo = argc > 1 ? argv[1] : "build/verbindo";
    const std::string page = read_file(argc > 2 ? argv[2] : "samples/demo.log");
    const int times = argc > 3 ? atoi(argv[3]) : 6;
    if (page.empty()) {
        fprintf(stderr, "verbindo_client_bench: cannot read the log\n");
        return 2;
    }
    std::string bulk;
    for (int i = 0; i < times; ++i) bulk += page;
    bulk += "\f";
    for (char &c : bulk) c = (char)(c & 0x7F);
    const size_t pages = (size_t)std::count(bulk.begin(), bulk.end(), '\f');
    char dir_template[] = "/tmp/kz_client_bench_XXXXXX";
    const std::string dir = mkdtemp(dir_template);
    printf("%zu bytes, %zu pages (%.2f KB a page)\n", bulk.size(), pages, (double)bulk.size() / 1024.0 / (double)pages);
    const Figures vq = run(false, me, verbindo, bulk, false, dir), vs = run(false, me, verbindo, bulk, true, dir);
    const Figures bq = run(true, me, verbindo, bulk, false, dir), bs = run(true, me, verbindo, bulk, true, dir);
    print("verbindo", vq, vs, pages);
    print("bare", bq, bs, pages);
    unlink((dir + "/QUIET.LOG").c_str());
    unlink((dir + "/STALLED.LOG").c_str());
    rmdir(dir.c_str());
    return 0;
}
