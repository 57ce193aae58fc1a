#include "tests/testhost/videotex_host.h"

#include <arpa/inet.h>
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <deque>

namespace {

constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240, NOP = 241;
constexpr uint8_t OPT_ECHO = 1, OPT_SGA = 3, OPT_TTYPE = 24;
constexpr uint8_t SEND_KEY = 0x5F;

int64_t now_us()
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (int64_t)ts.tv_sec * 1000000 + ts.tv_nsec / 1000;
}

int open_record(const std::string &path)
{
    if (path.empty()) return -1;
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
}

void write_all(int fd, const void *data, size_t n)
{
    const char *p = (const char *)data;
    while (fd >= 0 && n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= (size_t)w;
    }
}

uint8_t with_even_parity(uint8_t b)
{
    b &= 0x7F;
    int ones = 0;
    for (int i = 0; i < 7; ++i) ones += (b >> i) & 1;
    return (ones & 1) ? (uint8_t)(b | 0x80) : b;
}

// One byte on the wire: data (what the caller's log must hold) or telnet.
struct WireByte {
    uint8_t byte;
    bool data;
};

class Host {
public:
    explicit Host(const TestHostConfig &c) : c_(c), byte_us_(c.bit_rate > 0 ? 10000000 / c.bit_rate : 0) {}
    int run(int port_out);

private:
    bool listen_on_loopback(int backlog);
    void start_session();
    void end_session();
    void queue_data(const std::string &bytes);
    void queue_telnet(std::initializer_list<uint8_t> bytes);
    void queue_page(int number);
    void queue_next_page();
    void on_received(const uint8_t *p, size_t n);
    void on_telnet_option(uint8_t verb, uint8_t option);
    void on_key(uint8_t key);
    void send_due(int64_t now);
    int poll_timeout_ms(int64_t now, int64_t deadline) const;

    const TestHostConfig &c_;
    const int64_t byte_us_;
    int listener_ = -1, conn_ = -1, filler_ = -1;
    int received_fd_ = -1, sent_fd_ = -1;
    uint16_t port_ = 0;
    std::deque<WireByte> out_;
    int64_t line_free_at_ = 0;
    long data_sent_ = 0;
    bool cut_ = false, shut_ = false;
    int sessions_done_ = 0;
    int current_page_ = 0;
    // The caller's keys: "*nn" being typed.
    bool entering_ = false;
    std::string digits_;
    // Telnet parser state.
    enum class In { data, iac, option, sb, sb_iac } in_ = In::data;
    uint8_t verb_ = 0;
};

bool Host::listen_on_loopback(int backlog)
{
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return false;
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    if (bind(listener_, (struct sockaddr *)&a, sizeof a) != 0) return false;
    if (getsockname(listener_, (struct sockaddr *)&a, &len) != 0) return false;
    port_ = ntohs(a.sin_port);
    if (c_.refuse) {
        // The port stays ours no longer than it takes to name it: a call to it is refused.
        close(listener_);
        listener_ = -1;
        return true;
    }
    if (listen(listener_, backlog) != 0) return false;
    if (c_.never_accept) {
        // A backlog of 0 holds one connection; ours fills it, so the kernel answers no
        // caller's SYN and a connect waits until the caller gives up.
        filler_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        connect(filler_, (struct sockaddr *)&a, sizeof a);
    }
    return true;
}

void Host::queue_data(const std::string &bytes)
{
    if (out_.empty() && line_free_at_ < now_us()) line_free_at_ = now_us();
    for (char ch : bytes) {
        uint8_t b = (uint8_t)ch;
        if (c_.parity) b = with_even_parity(b);
        if (c_.telnet && b == IAC) out_.push_back({IAC, false});
        out_.push_back({b, true});
    }
}

void Host::queue_telnet(std::initializer_list<uint8_t> bytes)
{
    if (out_.empty() && line_free_at_ < now_us()) line_free_at_ = now_us();
    for (uint8_t b : bytes) out_.push_back({b, false});
}

void Host::queue_page(int number)
{
    auto it = c_.pages.find(number);
    if (it == c_.pages.end()) return;
    current_page_ = number;
    const std::string &page = it->second;
    if (!c_.telnet || page.size() < 2) {
        queue_data(page);
        return;
    }
    // A command in the middle of a page, as a telnet server may send at any time.
    queue_data(page.substr(0, page.size() / 2));
    queue_telnet({IAC, NOP});
    queue_data(page.substr(page.size() / 2));
}

void Host::queue_next_page()
{
    auto it = c_.pages.upper_bound(current_page_);
    if (it != c_.pages.end()) queue_page(it->first);
    else if (current_page_ != 0) queue_page(current_page_);
}

void Host::start_session()
{
    out_.clear();
    data_sent_ = 0;
    cut_ = false;
    shut_ = false;
    current_page_ = 0;
    entering_ = false;
    digits_.clear();
    in_ = In::data;
    line_free_at_ = now_us();
    if (c_.telnet) {
        // What telnet servers of viewdata services say first: they echo and suppress
        // go-ahead, and ask what the terminal is.
        queue_telnet({IAC, WILL, OPT_ECHO, IAC, WILL, OPT_SGA, IAC, DO, OPT_TTYPE});
    }
    if (c_.has_play) queue_data(c_.play);
    else if (!c_.pages.empty()) queue_page(c_.pages.begin()->first);
}

void Host::end_session()
{
    if (conn_ >= 0) close(conn_);
    conn_ = -1;
    out_.clear();
    ++sessions_done_;
}

void Host::on_key(uint8_t key)
{
    key &= 0x7F;
    if (key == '*') {
        entering_ = true;
        digits_.clear();
        queue_data("*");
    } else if (entering_ && key >= '0' && key <= '9' && digits_.size() < 6) {
        digits_ += (char)key;
        queue_data(std::string(1, (char)key));
    } else if (key == SEND_KEY) {
        if (entering_ && !digits_.empty()) queue_page(atoi(digits_.c_str()));
        else if (!entering_) queue_next_page();
        entering_ = false;
        digits_.clear();
    }
}

void Host::on_telnet_option(uint8_t verb, uint8_t option)
{
    // Echo and suppress-go-ahead are offered already; everything else is refused once.
    if (verb == DO && option != OPT_ECHO && option != OPT_SGA) queue_telnet({IAC, WONT, option});
    if (verb == DONT && (option == OPT_ECHO || option == OPT_SGA)) queue_telnet({IAC, WONT, option});
}

void Host::on_received(const uint8_t *p, size_t n)
{
    write_all(received_fd_, p, n);
    for (size_t i = 0; i < n; ++i) {
        uint8_t b = p[i];
        if (!c_.telnet) {
            on_key(b);
            continue;
        }
        switch (in_) {
        case In::data:
            if (b == IAC) in_ = In::iac;
            else on_key(b);
            break;
        case In::iac:
            if (b == IAC) {
                on_key(b);
                in_ = In::data;
            } else if (b >= WILL) {
                verb_ = b;
                in_ = In::option;
            } else if (b == SB) {
                in_ = In::sb;
            } else {
                in_ = In::data;
            }
            break;
        case In::option:
            on_telnet_option(verb_, b);
            in_ = In::data;
            break;
        case In::sb:
            if (b == IAC) in_ = In::sb_iac;
            break;
        case In::sb_iac:
            in_ = b == SE ? In::data : In::sb;
            break;
        }
    }
}

void Host::send_due(int64_t now)
{
    std::string wire;
    std::string data;
    while (!out_.empty() && !cut_) {
        if (byte_us_ > 0) {
            // A byte is handed over once the line would have carried it.
            if (line_free_at_ + byte_us_ > now) break;
            line_free_at_ += byte_us_;
        }
        WireByte w = out_.front();
        out_.pop_front();
        wire += (char)w.byte;
        if (w.data) {
            data += (char)(w.byte & 0x7F);
            if (c_.cut_after >= 0 && ++data_sent_ >= c_.cut_after) cut_ = true;
        }
    }
    if (!wire.empty()) {
        write_all(conn_, wire.data(), wire.size());
        write_all(sent_fd_, data.data(), data.size());
    }
    if (c_.cut_after == 0) cut_ = true;
    if (cut_ && !shut_) {
        // Mid-page: no more from us; the caller sees the end of the stream once it has
        // everything sent before it, and what it sends after is still recorded.
        shut_ = true;
        out_.clear();
        shutdown(conn_, SHUT_WR);
    }
}

int Host::poll_timeout_ms(int64_t now, int64_t deadline) const
{
    int64_t until = deadline;
    if (conn_ >= 0 && !out_.empty() && !cut_) {
        int64_t due = byte_us_ > 0 ? line_free_at_ + byte_us_ : now;
        if (due < until) until = due;
    }
    int64_t ms = (until - now + 999) / 1000;
    return ms < 0 ? 0 : (int)ms;
}

int Host::run(int port_out)
{
    received_fd_ = open_record(c_.received_file);
    sent_fd_ = open_record(c_.sent_file);
    if ((!c_.received_file.empty() && received_fd_ < 0) || (!c_.sent_file.empty() && sent_fd_ < 0)) {
        fprintf(stderr, "testhost: cannot write a record: %s\n", strerror(errno));
        return 2;
    }
    if (!listen_on_loopback(c_.never_accept ? 0 : 4)) {
        fprintf(stderr, "testhost: cannot listen on 127.0.0.1: %s\n", strerror(errno));
        return 2;
    }
    char line[32];
    int len = snprintf(line, sizeof line, "port %u\n", port_);
    if (!c_.port_file.empty()) {
        // Written under another name and renamed, so a reader never sees half of it.
        std::string tmp = c_.port_file + ".tmp";
        int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        write_all(fd, line, (size_t)len);
        if (fd >= 0) close(fd);
        rename(tmp.c_str(), c_.port_file.c_str());
    }
    write_all(port_out, line, (size_t)len);
    if (c_.refuse) return 0;

    const int64_t deadline = now_us() + (int64_t)(c_.lifetime_s * 1e6);
    while (sessions_done_ < c_.sessions) {
        int64_t now = now_us();
        if (now >= deadline) break;
        if (conn_ >= 0) send_due(now);
        struct pollfd fds[2];
        int n = 0;
        if (conn_ >= 0) {
            fds[n++] = {conn_, POLLIN, 0};
        } else if (!c_.never_accept) {
            fds[n++] = {listener_, POLLIN, 0};
        }
        int r = poll(fds, (nfds_t)n, poll_timeout_ms(now, deadline));
        if (r < 0 && errno != EINTR) break;
        if (r <= 0) continue;
        if (conn_ < 0) {
            conn_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (conn_ >= 0) {
                int one = 1;
                setsockopt(conn_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                start_session();
            }
            continue;
        }
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            uint8_t buf[4096];
            ssize_t got = read(conn_, buf, sizeof buf);
            if (got > 0) on_received(buf, (size_t)got);
            else if (got == 0 || errno != EINTR) end_session();
        }
    }
    if (conn_ >= 0) close(conn_);
    if (listener_ >= 0) close(listener_);
    if (filler_ >= 0) close(filler_);
    return 0;
}

}  // namespace

std::map<int, std::string> test_host_pages_of_log(const std::string &log)
{
    std::map<int, std::string> pages;
    size_t at = log.find('\f');
    int number = 1;
    while (at != std::string::npos) {
        size_t next = log.find('\f', at + 1);
        pages[number++] = log.substr(at, next == std::string::npos ? std::string::npos : next - at);
        at = next;
    }
    return pages;
}

std::string test_host_unescape(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
            continue;
        }
        char e = text[++i];
        switch (e) {
        case 'f': out += '\f'; break;
        case 'r': out += '\r'; break;
        case 'n': out += '\n'; break;
        case 'e': out += '\x1b'; break;
        case 'x':
            if (i + 2 < text.size() && isxdigit((unsigned char)text[i + 1]) && isxdigit((unsigned char)text[i + 2])) {
                out += (char)strtol(text.substr(i + 1, 2).c_str(), nullptr, 16);
                i += 2;
            } else {
                out += "\\x";
            }
            break;
        default: out += e; break;
        }
    }
    return out;
}

int test_host_run(const TestHostConfig &config, int port_out)
{
    Host host(config);
    return host.run(port_out);
}
