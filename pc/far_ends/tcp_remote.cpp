#include "pc/far_ends/tcp_remote.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <thread>

#include "pc/far_ends/tcp_address.h"
#include "pc/texts/catalogue.h"

namespace {

// Far-end bytes read ahead of the modem; the rest wait in the kernel, so a host that sends
// faster than the line carries is held back by TCP itself.
constexpr size_t READ_AHEAD = 4096;
// Telnet answers the far end has not taken yet; beyond them nothing more is read, so a far
// end that asks without end and never reads cannot make the queue grow (it waits, as TCP
// lets it).
constexpr size_t ANSWERS_AHEAD = 4096;

}  // namespace

// A name looked up on a thread of its own; whichever of the thread and the call lets go
// last frees it. The pipe becomes readable when the answer is there.
struct TcpLookup {
    std::mutex mutex;
    bool done = false;
    int error = 0;
    struct addrinfo *result = nullptr;
    int pipe_fds[2] = {-1, -1};
    ~TcpLookup()
    {
        if (result != nullptr) freeaddrinfo(result);
        for (int fd : pipe_fds)
            if (fd >= 0) close(fd);
    }
};

namespace {

void look_up(std::shared_ptr<TcpLookup> lookup, std::string host, std::string port, bool numeric)
{
    struct addrinfo hints;
    memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV | (numeric ? AI_NUMERICHOST : 0);
    struct addrinfo *result = nullptr;
    int error = getaddrinfo(host.c_str(), port.c_str(), &hints, &result);
    std::lock_guard<std::mutex> lock(lookup->mutex);
    lookup->done = true;
    lookup->error = error;
    lookup->result = error == 0 ? result : nullptr;
    const char one = 1;
    if (write(lookup->pipe_fds[1], &one, 1) < 0) {
        // The pipe is for waking a sleep; the answer is in `done` either way.
    }
}

}  // namespace

TcpRemote::TcpRemote(bool telnet) : telnet_(telnet) {}

TcpRemote::~TcpRemote() { hangup(); }

void TcpRemote::close_socket()
{
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    connecting_ = false;
}

void TcpRemote::fail(const std::string &why)
{
    failure_ = why;
    close_socket();
    lookup_.reset();
    state_ = State::no_carrier;
}

void TcpRemote::dial(const std::string &number)
{
    hangup();
    failure_.clear();
    TcpAddress address;
    std::string error;
    if (!parse_tcp_address(number, address, error)) {
        fail(error);
        return;
    }
    host_ = address.host;
    port_ = address.port;
    auto lookup = std::make_shared<TcpLookup>();
    if (pipe2(lookup->pipe_fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        const char *cause = strerror(errno);   // before the lookup of the words around it
        fail(formatted(TR("Kan niet bellen: %s"), cause));
        return;
    }
    lookup_ = lookup;
    state_ = State::dialling;
    std::thread(look_up, lookup, host_, port_, address.numeric).detach();
}

void TcpRemote::start_connect()
{
    while (next_address_ != nullptr) {
        struct addrinfo *a = (struct addrinfo *)next_address_;
        next_address_ = a->ai_next;
        fd_ = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd_ < 0) continue;
        if (connect(fd_, a->ai_addr, a->ai_addrlen) == 0 || errno == EINPROGRESS) {
            connecting_ = true;
            return;
        }
        last_error_ = errno;
        close_socket();
    }
}

void TcpRemote::connect_failed()
{
    const std::string where = host_ + ":" + port_;
    if (last_error_ == ECONNREFUSED) fail(formatted(TR("%s weigert de verbinding"), where.c_str()));
    else fail(formatted(TR("Geen verbinding met %s: %s"), where.c_str(), strerror(last_error_)));
}

void TcpRemote::flush()
{
    while (fd_ >= 0 && !out_.empty()) {
        ssize_t n = ::send(fd_, out_.data(), out_.size(), MSG_NOSIGNAL);
        if (n > 0) {
            out_.erase(0, (size_t)n);
        } else {
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
            far_end_closed_ = true;   // the reading side tells the rest
            out_.clear();
            return;
        }
    }
}

void TcpRemote::fill()
{
    while (fd_ >= 0 && !far_end_closed_ && in_.size() < READ_AHEAD && out_.size() < ANSWERS_AHEAD) {
        uint8_t buf[READ_AHEAD];
        ssize_t n = read(fd_, buf, READ_AHEAD - in_.size());
        if (n > 0) {
            if (telnet_) {
                std::string reply;
                telnet_state_.receive(buf, (size_t)n, in_, reply);
                out_ += reply;
            } else {
                in_.append((const char *)buf, (size_t)n);
            }
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        far_end_closed_ = true;
    }
}

void TcpRemote::advance()
{
    if (state_ == State::dialling && lookup_ && !connecting_) {
        bool done;
        int error;
        {
            std::lock_guard<std::mutex> lock(lookup_->mutex);
            done = lookup_->done;
            error = lookup_->error;
            if (done && error == 0 && addresses_ == nullptr) {
                addresses_ = lookup_->result;
                lookup_->result = nullptr;
            }
        }
        if (!done) return;
        lookup_.reset();
        if (error != 0) {
            if (error == EAI_NONAME || error == EAI_AGAIN || error == EAI_FAIL
#ifdef EAI_NODATA
                || error == EAI_NODATA
#endif
            ) {
                fail(formatted(TR("Onbekende host: %s"), host_.c_str()));
            } else if (error == EAI_SERVICE) {
                fail(formatted(TR("Onbekende poort: %s"), port_.c_str()));
            } else {
                fail(formatted(TR("Onbekende host: %s (%s)"), host_.c_str(), gai_strerror(error)));
            }
            return;
        }
        next_address_ = addresses_;
        last_error_ = ECONNREFUSED;
        start_connect();
        if (!connecting_) {
            connect_failed();
            return;
        }
    }
    if (state_ == State::dialling && connecting_) {
        struct pollfd p = {fd_, POLLOUT, 0};
        if (poll(&p, 1, 0) <= 0) return;
        int error = 0;
        socklen_t len = sizeof error;
        getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &len);
        if (error != 0) {
            close_socket();
            last_error_ = error;
            start_connect();
            if (!connecting_) connect_failed();
            return;
        }
        connecting_ = false;
        int one = 1;
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        state_ = State::connected;
        if (telnet_) out_ += telnet_state_.opening();
    }
    if (state_ == State::connected) {
        flush();
        fill();
        flush();
    }
}

VpcRemote::State TcpRemote::state()
{
    advance();
    // The far end has closed: the call ends once the modem has every byte it sent.
    if (state_ == State::connected && far_end_closed_ && in_.empty()) {
        close_socket();
        state_ = State::no_carrier;
    }
    return state_;
}

size_t TcpRemote::receive(uint8_t *buf, size_t max)
{
    advance();
    size_t n = in_.size() < max ? in_.size() : max;
    memcpy(buf, in_.data(), n);
    in_.erase(0, n);
    return n;
}

void TcpRemote::send(const uint8_t *buf, size_t n)
{
    if (state_ != State::connected || fd_ < 0) return;
    if (telnet_) out_ += TelnetClient::escape(buf, n);
    else out_.append((const char *)buf, n);
    flush();
}

void TcpRemote::hangup()
{
    close_socket();
    lookup_.reset();
    if (addresses_ != nullptr) freeaddrinfo((struct addrinfo *)addresses_);
    addresses_ = next_address_ = nullptr;
    far_end_closed_ = false;
    in_.clear();
    out_.clear();
    telnet_state_ = TelnetClient();
    state_ = State::no_carrier;
}

struct pollfd TcpRemote::wait_for() const
{
    struct pollfd p = {-1, 0, 0};
    if (state_ == State::dialling && lookup_) {
        p.fd = lookup_->pipe_fds[0];
        p.events = POLLIN;
    } else if (state_ == State::dialling && connecting_) {
        p.fd = fd_;
        p.events = POLLOUT;
    } else if (state_ == State::connected && fd_ >= 0) {
        p.fd = fd_;
        // Bytes read ahead are taken by the modem's own looks: the host need only wake for
        // more when it has none.
        if (in_.empty() && !far_end_closed_ && out_.size() < ANSWERS_AHEAD) p.events |= POLLIN;
        if (!out_.empty()) p.events |= POLLOUT;
    }
    return p;
}
