// What a number dials: the host and port looked up, and the addresses tried in turn. The
// look-ups and connects of this executable pass through the test's own getaddrinfo and
// connect, which note what was asked, answer names made up here, and refuse the telnet port
// without a packet sent; nothing else is looked up but numbers and localhost.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "pc/far_ends/tcp_remote.h"
#include "tests/testhost/testhost_client.h"

namespace {

std::mutex seam;
std::vector<std::pair<std::string, std::string>> looked_up;   // host, port
std::vector<std::string> connects;                            // address:port, as tried
std::map<std::string, std::vector<uint16_t>> made_up;         // name: ports on 127.0.0.1
std::set<struct addrinfo *> ours;

std::string address_text(const struct sockaddr *a)
{
    char text[INET6_ADDRSTRLEN] = "?";
    if (a->sa_family == AF_INET) {
        const struct sockaddr_in *v4 = (const struct sockaddr_in *)a;
        inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
        return std::string(text) + ":" + std::to_string(ntohs(v4->sin_port));
    }
    if (a->sa_family == AF_INET6) {
        const struct sockaddr_in6 *v6 = (const struct sockaddr_in6 *)a;
        inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
        return "[" + std::string(text) + "]:" + std::to_string(ntohs(v6->sin6_port));
    }
    return "?";
}

uint16_t port_of(const struct sockaddr *a)
{
    if (a->sa_family == AF_INET) return ntohs(((const struct sockaddr_in *)a)->sin_port);
    if (a->sa_family == AF_INET6) return ntohs(((const struct sockaddr_in6 *)a)->sin6_port);
    return 0;
}

struct addrinfo *made_up_addresses(const std::vector<uint16_t> &ports)
{
    struct addrinfo *first = nullptr, **next = &first;
    for (uint16_t port : ports) {
        struct addrinfo *ai = (struct addrinfo *)calloc(1, sizeof *ai);
        struct sockaddr_in *sa = (struct sockaddr_in *)calloc(1, sizeof *sa);
        sa->sin_family = AF_INET;
        sa->sin_port = htons(port);
        sa->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ai->ai_family = AF_INET;
        ai->ai_socktype = SOCK_STREAM;
        ai->ai_protocol = IPPROTO_TCP;
        ai->ai_addr = (struct sockaddr *)sa;
        ai->ai_addrlen = sizeof *sa;
        *next = ai;
        next = &ai->ai_next;
    }
    return first;
}

}  // namespace

extern "C" int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints, struct addrinfo **res)
{
    typedef int (*Real)(const char *, const char *, const struct addrinfo *, struct addrinfo **);
    static Real real = (Real)dlsym(RTLD_NEXT, "getaddrinfo");
    std::string host = node != nullptr ? node : "";
    {
        std::lock_guard<std::mutex> lock(seam);
        looked_up.push_back({host, service != nullptr ? service : ""});
        auto named = made_up.find(host);
        if (named != made_up.end()) {
            *res = made_up_addresses(named->second);
            ours.insert(*res);
            return 0;
        }
    }
    struct addrinfo numeric = hints != nullptr ? *hints : addrinfo();
    if (host != "localhost") numeric.ai_flags |= AI_NUMERICHOST;
    return real(node, service, &numeric, res);
}

extern "C" void freeaddrinfo(struct addrinfo *res) noexcept
{
    typedef void (*Real)(struct addrinfo *);
    static Real real = (Real)dlsym(RTLD_NEXT, "freeaddrinfo");
    {
        std::lock_guard<std::mutex> lock(seam);
        if (ours.erase(res) != 0) {
            while (res != nullptr) {
                struct addrinfo *next = res->ai_next;
                free(res->ai_addr);
                free(res);
                res = next;
            }
            return;
        }
    }
    real(res);
}

extern "C" int connect(int fd, const struct sockaddr *address, socklen_t length)
{
    typedef int (*Real)(int, const struct sockaddr *, socklen_t);
    static Real real = (Real)dlsym(RTLD_NEXT, "connect");
    {
        std::lock_guard<std::mutex> lock(seam);
        connects.push_back(address_text(address));
    }
    if (port_of(address) == 23) {
        errno = ECONNREFUSED;
        return -1;
    }
    return real(fd, address, length);
}

namespace {

using State = VpcRemote::State;

class TcpDialling : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::lock_guard<std::mutex> lock(seam);
        looked_up.clear();
        connects.clear();
        made_up.clear();
    }
    // Dials and polls the remote as the modem does, sleeping on what it waits for, until the
    // dial has come to something (for at most twenty seconds of nothing happening).
    State dial(TcpRemote &remote, const std::string &number)
    {
        remote.dial(number);
        for (int i = 0; i < 200 && remote.state() == State::dialling; ++i) {
            struct pollfd p = remote.wait_for();
            poll(&p, p.fd >= 0 ? 1 : 0, 100);
        }
        return remote.state();
    }
    std::vector<std::pair<std::string, std::string>> asked()
    {
        std::lock_guard<std::mutex> lock(seam);
        return looked_up;
    }
    std::vector<std::string> tried()
    {
        std::lock_guard<std::mutex> lock(seam);
        return connects;
    }
};

typedef std::vector<std::pair<std::string, std::string>> Lookups;

// A number without a port calls the telnet port; an IPv6 address is one host, brackets or not.
TEST_F(TcpDialling, TheNumberIsSplitIntoHostAndPort)
{
    struct Case {
        std::string number;
        std::string host, port;
    } cases[] = {
        {"127.0.0.1", "127.0.0.1", "23"},
        {"localhost", "localhost", "23"},
        {"127.0.0.1:2300", "127.0.0.1", "2300"},
        {"::1", "::1", "23"},
        {"fe80::1:2", "fe80::1:2", "23"},
        {"[::1]", "::1", "23"},
        {"[::1]:2300", "::1", "2300"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        SetUp();
        TcpRemote remote(false);
        dial(remote, c.number);
        EXPECT_EQ(asked(), (Lookups{{c.host, c.port}}));
        remote.hangup();
    }
}

TEST_F(TcpDialling, WithoutAPortTheTelnetPortIsCalled)
{
    TcpRemote remote(false);
    EXPECT_EQ(dial(remote, "127.0.0.1"), State::no_carrier);
    EXPECT_EQ(tried(), (std::vector<std::string>{"127.0.0.1:23"}));
    EXPECT_EQ(remote.failure(), "127.0.0.1:23 weigert de verbinding");
}

// A name's first address refuses while the connect is under way: the next is tried, and the
// call is made there.
TEST_F(TcpDialling, WhenAnAddressFailsWhileConnectingTheNextIsTried)
{
    // A port bound but not listening refuses a connect, after the connect has begun.
    int closed = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in sa = {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(closed, (struct sockaddr *)&sa, sizeof sa), 0);
    socklen_t len = sizeof sa;
    ASSERT_EQ(getsockname(closed, (struct sockaddr *)&sa, &len), 0);
    const uint16_t closed_port = ntohs(sa.sin_port);
    TestHostProcess host({"--page", "1=\\fHALLO", "--bps", "0"});
    {
        std::lock_guard<std::mutex> lock(seam);
        made_up["twee-adressen.kz-proef"] = {closed_port, (uint16_t)host.port()};
    }
    TcpRemote remote(false);
    ASSERT_EQ(dial(remote, "twee-adressen.kz-proef:23"), State::connected) << remote.failure();
    EXPECT_EQ(tried(), (std::vector<std::string>{"127.0.0.1:" + std::to_string(closed_port),
                                                 "127.0.0.1:" + std::to_string(host.port())}));
    std::string got;
    for (int i = 0; i < 200 && got.size() < 6 && remote.state() == State::connected; ++i) {
        uint8_t buf[16];
        got.append((const char *)buf, remote.receive(buf, sizeof buf));
        if (got.size() >= 6) break;
        struct pollfd p = remote.wait_for();
        poll(&p, p.fd >= 0 ? 1 : 0, 100);
    }
    EXPECT_EQ(got, "\fHALLO");
    remote.hangup();
    close(closed);
}

}  // namespace
