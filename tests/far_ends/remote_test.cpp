// The TCP far end of the virtual modem's line against the test host: calls that connect,
// are refused, name no host, never answer or are cut; telnet with the host's negotiation.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

#include "pc/far_ends/tcp_address.h"
#include "pc/far_ends/tcp_remote.h"
#include "pc/far_ends/telnet_client.h"
#include "tests/testhost/testhost_client.h"
#include "tests/testhost/videotex_host.h"

namespace {

using State = VpcRemote::State;

const std::string SOURCE_DIR = getenv("KZ_SOURCE_DIR") != nullptr ? getenv("KZ_SOURCE_DIR") : ".";
const std::string DEMO_LOG = SOURCE_DIR + "/samples/demo.log";

// Polls the remote as the modem does and sleeps on what it waits for, as the host does,
// until the condition holds (for at most twenty seconds of nothing happening).
bool wait_until(TcpRemote &remote, const std::function<bool()> &condition)
{
    for (int i = 0; i < 200; ++i) {
        remote.state();
        if (condition()) return true;
        if (remote.holds_bytes()) continue;
        struct pollfd p = remote.wait_for();
        poll(&p, p.fd >= 0 ? 1 : 0, 100);
    }
    return condition();
}

std::string receive_all(TcpRemote &remote, size_t want)
{
    std::string got;
    wait_until(remote, [&] {
        uint8_t buf[64];   // small takes, as a modem paces them
        size_t n = remote.receive(buf, sizeof buf);
        got.append((const char *)buf, n);
        return got.size() >= want || remote.state() != State::connected;
    });
    return got;
}

bool connects(TcpRemote &remote, const std::string &number)
{
    remote.dial(number);
    return wait_until(remote, [&] { return remote.state() != State::dialling; }) && remote.state() == State::connected;
}

TEST(TcpRemote, ACallGetsThePagesAndTheKeysReachTheHost)
{
    auto pages = test_host_pages_of_log(read_whole_file(DEMO_LOG));
    TestHostProcess host({"--pages", DEMO_LOG, "--bps", "0"});
    TcpRemote remote(false);
    ASSERT_TRUE(connects(remote, host.address()));
    EXPECT_EQ(receive_all(remote, pages[1].size()), pages[1]);
    const uint8_t keys[] = {'*', '2', 0x5F};
    remote.send(keys, sizeof keys);
    EXPECT_EQ(receive_all(remote, 2 + pages[2].size()), "*2" + pages[2]);
    remote.hangup();
    EXPECT_EQ(remote.state(), State::no_carrier);
    EXPECT_EQ(host.wait(), 0);   // the host saw the call end
    EXPECT_EQ(host.received(), "*2\x5F");
    EXPECT_TRUE(remote.failure().empty());
}

TEST(TcpRemote, ANameIsLookedUpBesideTheProgramAndEachAddressTried)
{
    // localhost may name ::1 first, where the host does not listen.
    TestHostProcess host({"--page", "1=\\fHALLO", "--bps", "0"});
    TcpRemote remote(false);
    ASSERT_TRUE(connects(remote, " localhost:" + std::to_string(host.port()) + " "));
    EXPECT_EQ(receive_all(remote, 6), "\fHALLO");
}

TEST(TcpRemote, TheFarEndClosingMidPageEndsTheCallOnceEveryByteIsTaken)
{
    auto pages = test_host_pages_of_log(read_whole_file(DEMO_LOG));
    TestHostProcess host({"--pages", DEMO_LOG, "--bps", "0", "--cut", "333"});
    TcpRemote remote(false);
    ASSERT_TRUE(connects(remote, host.address()));
    ASSERT_TRUE(wait_until(remote, [&] { return remote.holds_bytes(); }));
    std::string got;
    EXPECT_TRUE(wait_until(remote, [&] {
        uint8_t buf[16];
        got.append((const char *)buf, remote.receive(buf, sizeof buf));
        return remote.state() == State::no_carrier;
    }));
    EXPECT_EQ(got, pages[1].substr(0, 333));
    EXPECT_EQ(host.sent(), got);
    EXPECT_TRUE(remote.failure().empty());
}

TEST(TcpRemote, CallsThatCannotBeMadeEndInNoCarrierWithTheReasonInDutch)
{
    TestHostProcess refusing({"--refuse"});
    const std::string refused = refusing.address();
    struct Case {
        std::string number;
        std::string failure;
    } cases[] = {
        {refused, refused + " weigert de verbinding"},
        // An empty label is refused by the resolver itself: no query leaves this machine.
        {"geen..host:23", "Onbekende host: geen..host"},
        {"127.0.0.1:geenpoort", "Onbekende poort: geenpoort"},
        {":23", "Geen host in het nummer \":23\""},
        {"", "Geen host in het nummer \"\""},
    };
    for (const Case &c : cases) {
        TcpRemote remote(false);
        remote.dial(c.number);
        EXPECT_TRUE(wait_until(remote, [&] { return remote.state() != State::dialling; })) << c.number;
        EXPECT_EQ(remote.state(), State::no_carrier) << c.number;
        EXPECT_EQ(remote.failure(), c.failure) << c.number;
    }
}

// What may be dialled: only forms that mean one thing to every reader; the rest are refused
// with the reason, before any look-up.
TEST(TcpAddress, OnlyFormsThatMeanOneThingAreDialled)
{
    struct Case {
        const char *text;
        const char *host, *port;   // nullptr: refused
        bool numeric;
        const char *error_part;
    } cases[] = {
        {"localhost:6502", "localhost", "6502", false, ""},
        {" videotex.example.nl ", "videotex.example.nl", "23", false, ""},
        {"192.0.2.1:65535", "192.0.2.1", "65535", true, ""},
        {"h:1", "h", "1", false, ""},
        {"h:0080", "h", "80", false, ""},
        {"[::1]:23", "::1", "23", true, ""},
        {"[2001:db8::5]", "2001:db8::5", "23", true, ""},
        {"::1", "::1", "23", true, ""},
        {"0201234567", nullptr, nullptr, false, "telefoonnummer"},
        {"0201234567:23", nullptr, nullptr, false, "telefoonnummer"},
        {"h:99999", nullptr, nullptr, false, "1 tot 65535"},
        {"h:65536", nullptr, nullptr, false, "1 tot 65535"},
        {"h:0", nullptr, nullptr, false, "1 tot 65535"},
        {"h:", nullptr, nullptr, false, "Geen poort"},
        {"h:+23", nullptr, nullptr, false, "Onbekende poort"},
        {"[::1]x", nullptr, nullptr, false, "Na ]"},
        {"[::1]:", nullptr, nullptr, false, "Geen poort"},
        {"[::1", nullptr, nullptr, false, "Geen ]"},
        {"[localhost]:23", nullptr, nullptr, false, "IPv6"},
        {"1:2:3", nullptr, nullptr, false, "Geen geldig adres"},
        // Read by the C library as octal, as a 32-bit number, as hex, as fewer parts.
        {"010.0.0.1", nullptr, nullptr, false, "IPv4"},
        {"2130706433", nullptr, nullptr, false, "telefoonnummer"},
        {"0x7f000001", nullptr, nullptr, false, "IPv4"},
        {"0x7f.1", nullptr, nullptr, false, "IPv4"},
        {"127.1", nullptr, nullptr, false, "IPv4"},
        {"256.1.1.1", nullptr, nullptr, false, "IPv4"},
        {"1.2.3.4.5", nullptr, nullptr, false, "IPv4"},
        {"h\x1b]0;T\a:23", nullptr, nullptr, false, "Geen geldig adres"},
        {"host name:23", nullptr, nullptr, false, "Geen geldig adres"},
    };
    for (const Case &c : cases) {
        TcpAddress a;
        std::string error;
        const bool taken = parse_tcp_address(c.text, a, error);
        EXPECT_EQ(taken, c.host != nullptr) << c.text << ": " << error;
        if (taken && c.host != nullptr) {
            EXPECT_EQ(a.host, c.host) << c.text;
            EXPECT_EQ(a.port, c.port) << c.text;
            EXPECT_EQ(a.numeric, c.numeric) << c.text;
        } else {
            EXPECT_NE(error.find(c.error_part), std::string::npos) << c.text << ": " << error;
        }
    }
}

TEST(TcpRemote, AHostThatNeverAnswersLeavesTheCallDiallingUntilHungUp)
{
    TestHostProcess host({"--never-accept"});
    TcpRemote remote(false);
    remote.dial(host.address());
    struct pollfd p = remote.wait_for();
    ASSERT_GE(p.fd, 0);
    // The look-up of an address is done at once; then the connect is waited on.
    ASSERT_TRUE(wait_until(remote, [&] { return remote.wait_for().events == POLLOUT; }));
    EXPECT_EQ(remote.state(), State::dialling);
    p = remote.wait_for();
    EXPECT_EQ(poll(&p, 1, 300), 0);
    EXPECT_EQ(remote.state(), State::dialling);
    remote.hangup();
    EXPECT_EQ(remote.state(), State::no_carrier);
    EXPECT_EQ(remote.wait_for().fd, -1);
}

TEST(TcpRemote, ASecondCallAfterAHangupStartsAfresh)
{
    TestHostProcess host({"--page", "1=\\fEEN", "--bps", "0", "--sessions", "2"});
    TcpRemote remote(false);
    for (int call = 0; call < 2; ++call) {
        ASSERT_TRUE(connects(remote, host.address())) << call;
        EXPECT_EQ(receive_all(remote, 4), "\fEEN") << call;
        remote.hangup();
    }
    EXPECT_EQ(host.wait(), 0);
}

TEST(TcpRemoteTelnet, OnlyTheHostsDataComesOutAndTheOptionsAreAnswered)
{
    // 0x7F with parity is 0xFF: sent as IAC IAC, it is one byte.
    TestHostProcess host({"--page", "1=\\fA\\x7f\\rB", "--page", "2=\\fTWEE", "--telnet", "--parity"});
    TcpRemote remote(true);
    ASSERT_TRUE(connects(remote, host.address()));
    std::string got = receive_all(remote, 5);
    ASSERT_EQ(got.size(), 5u);
    std::string seven;
    for (char c : got) seven += (char)(c & 0x7F);
    EXPECT_EQ(seven, "\fA\x7f\rB");
    EXPECT_EQ((uint8_t)got[2], 0xFF);
    const uint8_t keys[] = {0x5F, 0xFF};
    remote.send(keys, sizeof keys);
    std::string page2 = receive_all(remote, 5);
    for (char &c : page2) c = (char)(c & 0x7F);
    EXPECT_EQ(page2, "\fTWEE");
    remote.hangup();
    host.wait();
    // Asked for suppress-go-ahead; refused the echo and the terminal type; 0xFF doubled.
    std::string heard = host.received();
    EXPECT_EQ(heard.substr(0, 3), "\xff\xfd\x03");
    EXPECT_NE(heard.find("\xff\xfe\x01"), std::string::npos);
    EXPECT_NE(heard.find("\xff\xfc\x18"), std::string::npos);
    EXPECT_NE(heard.find("\x5f\xff\xff"), std::string::npos);
    EXPECT_EQ(heard.find("\xff\xfb"), std::string::npos);   // nothing offered
}

// A far end that asks telnet questions without end and never reads what is answered: what
// the client holds stays bounded, so the far end is made to wait (its writes block) long
// before it has sent much.
TEST(TcpRemoteTelnet, AFloodOfRequestsThatIsNeverReadMakesTheFarEndWait)
{
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener, (struct sockaddr *)&a, sizeof a), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    socklen_t len = sizeof a;
    ASSERT_EQ(getsockname(listener, (struct sockaddr *)&a, &len), 0);
    TcpRemote remote(true);
    ASSERT_TRUE(connects(remote, "127.0.0.1:" + std::to_string(ntohs(a.sin_port))));
    const int far = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    ASSERT_GE(far, 0);
    // Requests for options the client refuses, each of which it answers.
    std::string flood;
    for (int i = 0; i < 4096; ++i) {
        const uint8_t ask[] = {255, (uint8_t)(i % 2 == 0 ? 251 : 253), (uint8_t)(24 + i % 8)};
        flood.append((const char *)ask, 3);
    }
    const size_t limit = 64u << 20;
    size_t sent = 0;
    int blocked = 0;
    // Until the far end's writes have been refused a hundred times in a row, with the
    // client given its turn each time.
    while (blocked < 100 && sent < limit) {
        const ssize_t n = send(far, flood.data(), flood.size(), MSG_NOSIGNAL);
        if (n > 0) {
            sent += (size_t)n;
            blocked = 0;
        } else {
            ++blocked;
        }
        remote.state();
        struct pollfd p = remote.wait_for();
        poll(&p, p.fd >= 0 && p.events != 0 ? 1 : 0, 1);
    }
    EXPECT_LT(sent, limit) << "the client took every request and queued its answers";
    EXPECT_EQ(remote.state(), State::connected);
    close(far);
    close(listener);
}

// The telnet client's answers, one table of what the host says.
TEST(TelnetClient, AnswersEachOptionOnceAndKeepsOnlyTheData)
{
    struct Case {
        const char *name;
        std::string host_says;
        std::string data;
        std::string reply;
    } cases[] = {
        {"plain data", "\fAB", "\fAB", ""},
        {"IAC IAC is one 0xFF", "A\xff\xff" "B", "A\xff" "B", ""},
        {"commands vanish", "A\xff\xf1\xff\xf9\xff\xf2" "B", "AB", ""},
        {"CR NUL is CR", std::string("\r\0X\r\nY", 6), "\rX\r\nY", ""},
        {"the go-ahead asked for is taken without a word", "\xff\xfb\x03", "", ""},
        {"echo offered: refused", "\xff\xfb\x01", "", "\xff\xfe\x01"},
        {"asked for the type: refused", "\xff\xfd\x18", "", "\xff\xfc\x18"},
        {"asked to suppress go-ahead: done, once", "\xff\xfd\x03\xff\xfd\x03", "", "\xff\xfb\x03"},
        {"WONT or DONT of an option never on: silence", "\xff\xfc\x01\xff\xfe\x18", "", ""},
        {"go-ahead taken back: acknowledged", "\xff\xfb\x03\xff\xfc\x03", "", "\xff\xfe\x03"},
        {"subnegotiation skipped", "A\xff\xfa\x18\x01\xff\xff\xff\xf0" "B", "AB", ""},
    };
    for (const Case &c : cases) {
        TelnetClient t;
        EXPECT_EQ(t.opening(), "\xff\xfd\x03") << c.name;
        std::string data, reply;
        // Byte by byte: a command split between reads is still one command.
        for (char b : c.host_says) {
            uint8_t u = (uint8_t)b;
            t.receive(&u, 1, data, reply);
        }
        EXPECT_EQ(data, c.data) << c.name;
        EXPECT_EQ(reply, c.reply) << c.name;
    }
    const uint8_t out[] = {'A', 0xFF, 'B'};
    EXPECT_EQ(TelnetClient::escape(out, 3), "A\xff\xff" "B");
}

}  // namespace
