// The test host itself: what a caller gets and what the host records, raw, telnet, with
// parity, cut short, refusing and never answering.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/testhost/testhost_client.h"
#include "tests/testhost/videotex_host.h"

namespace {

const std::string SOURCE_DIR = getenv("KZ_SOURCE_DIR") != nullptr ? getenv("KZ_SOURCE_DIR") : ".";
const std::string DEMO_LOG = SOURCE_DIR + "/samples/demo.log";

std::map<int, std::string> demo_pages() { return test_host_pages_of_log(read_whole_file(DEMO_LOG)); }

std::string seven_bit(const std::string &s)
{
    std::string out;
    for (char c : s) out += (char)(c & 0x7F);
    return out;
}

TEST(TestHostPages, ALogIsCutAtEachFormFeedAndWhatComesBeforeTheFirstIsLeftOut)
{
    struct Case {
        const char *log;
        std::vector<std::string> pages;
    } cases[] = {
        {"", {}},
        {"no form feed", {}},
        {"before\fone\ftwo", {"\fone", "\ftwo"}},
        {"\f\fpage", {"\f", "\fpage"}},
        {"\fend\f", {"\fend", "\f"}},
    };
    for (const Case &c : cases) {
        std::map<int, std::string> got = test_host_pages_of_log(c.log);
        ASSERT_EQ(got.size(), c.pages.size()) << c.log;
        for (size_t i = 0; i < c.pages.size(); ++i) EXPECT_EQ(got[(int)i + 1], c.pages[i]) << c.log;
    }
}

TEST(TestHostPages, ScriptedPagesTakeEscapes)
{
    EXPECT_EQ(test_host_unescape("\\fA\\r\\n\\eB\\\\\\x7f\\x1B"), std::string("\fA\r\n\x1b" "B\\\x7f\x1b"));
    EXPECT_EQ(test_host_unescape("\\xZZ"), "\\xZZ");
    EXPECT_EQ(test_host_unescape("end\\"), "end\\");
}

TEST(TestHostRaw, FirstPageOnConnectingThenTheSendKeyAndStarNumberChoosePages)
{
    auto pages = demo_pages();
    ASSERT_GE(pages.size(), 3u);
    TestHostProcess host({"--pages", DEMO_LOG, "--bps", "0"});
    ASSERT_NE(host.port(), 0);
    LoopbackCaller caller(host.port());
    ASSERT_TRUE(caller.connected());
    EXPECT_EQ(caller.read_at_least(pages[1].size()), pages[1]);
    caller.send("_");
    EXPECT_EQ(caller.read_at_least(pages[2].size()), pages[2]);
    caller.send("*3_");
    EXPECT_EQ(caller.read_at_least(2 + pages[3].size()), "*3" + pages[3]);
    caller.send("*1");
    caller.close_now();
    EXPECT_EQ(host.wait(), 0);   // one caller, gone: the host ends by itself
    EXPECT_EQ(host.received(), "_*3_*1");
    EXPECT_EQ(host.sent(), pages[1] + pages[2] + "*3" + pages[3] + "*1");
}

TEST(TestHostRaw, PacedAtTheLineSpeedTheBytesAreTheSame)
{
    TestHostProcess host({"--page", "7=\\fSEVEN\\r\\n", "--bps", "9600"});
    LoopbackCaller caller(host.port());
    EXPECT_EQ(caller.read_at_least(8), "\fSEVEN\r\n");
    caller.close_now();
    EXPECT_EQ(host.wait(), 0);
    EXPECT_EQ(host.sent(), "\fSEVEN\r\n");
}

TEST(TestHostRaw, ParityPutsEvenParityInBitSeven)
{
    auto pages = demo_pages();
    TestHostProcess host({"--pages", DEMO_LOG, "--bps", "0", "--parity"});
    LoopbackCaller caller(host.port());
    std::string got = caller.read_at_least(pages[1].size());
    ASSERT_EQ(got.size(), pages[1].size());
    bool some_high = false;
    for (char c : got) {
        int ones = __builtin_popcount((unsigned char)c);
        EXPECT_EQ(ones % 2, 0) << (int)(unsigned char)c;
        some_high = some_high || ((unsigned char)c & 0x80);
    }
    EXPECT_TRUE(some_high);
    EXPECT_EQ(seven_bit(got), pages[1]);
    caller.close_now();
    host.wait();
    EXPECT_EQ(host.sent(), pages[1]);
}

TEST(TestHostRaw, ACutEndsTheStreamAfterThatManyBytesAndStillHearsTheCaller)
{
    auto pages = demo_pages();
    TestHostProcess host({"--pages", DEMO_LOG, "--bps", "0", "--cut", "100"});
    LoopbackCaller caller(host.port());
    std::string got;
    EXPECT_TRUE(caller.read_to_end(got));
    EXPECT_EQ(got, pages[1].substr(0, 100));
    caller.send("_");
    caller.close_now();
    EXPECT_EQ(host.wait(), 0);
    EXPECT_EQ(host.sent(), pages[1].substr(0, 100));
    EXPECT_EQ(host.received(), "_");
}

// Takes the telnet commands out of what a telnet server sent.
struct TelnetSplit {
    std::string data;
    std::vector<std::string> commands;
};
TelnetSplit split_telnet(const std::string &wire)
{
    TelnetSplit s;
    for (size_t i = 0; i < wire.size(); ++i) {
        unsigned char c = (unsigned char)wire[i];
        if (c != 255) {
            s.data += (char)c;
        } else if (i + 1 < wire.size() && (unsigned char)wire[i + 1] == 255) {
            s.data += (char)255;
            ++i;
        } else if (i + 1 < wire.size() && (unsigned char)wire[i + 1] >= 251) {
            s.commands.push_back(wire.substr(i, 3));
            i += 2;
        } else {
            s.commands.push_back(wire.substr(i, 2));
            ++i;
        }
    }
    return s;
}

TEST(TestHostTelnet, OffersEchoAndGoAheadAsksTheTypeDoublesIacAndSendsACommandInsideAPage)
{
    // 0x7F with even parity is 0xFF, which telnet sends twice.
    TestHostProcess host({"--page", "1=\\fAB\\x7fCD", "--telnet", "--parity"});
    LoopbackCaller caller(host.port());
    std::string wire = caller.read_at_least(9 + 6 + 1 + 2);
    TelnetSplit s = split_telnet(wire);
    std::vector<std::string> want = {"\xff\xfb\x01", "\xff\xfb\x03", "\xff\xfd\x18", "\xff\xf1"};
    EXPECT_EQ(s.commands, want);
    EXPECT_EQ(seven_bit(s.data), "\fAB\x7f" "CD");
    EXPECT_NE(wire.find("\xff\xff"), std::string::npos);
    // Options it was not offering are refused; the echo it offered is taken back on DONT.
    caller.send("\xff\xfd\x1f" "\xff\xfe\x01" "\xff\xfa\x18\x00xterm\xff\xf0" "\xff\xff");
    std::string replies = caller.read_at_least(6);
    EXPECT_EQ(replies, "\xff\xfc\x1f\xff\xfc\x01");
    caller.close_now();
    host.wait();
    EXPECT_EQ(host.sent(), "\fAB\x7f" "CD");
}

TEST(TestHostTelnet, KeysInsideTelnetChooseThePage)
{
    TestHostProcess host({"--page", "1=\\fONE", "--page", "12=\\fTWELVE", "--telnet"});
    LoopbackCaller caller(host.port());
    caller.read_at_least(9 + 4 + 2);
    caller.send("\xff\xfd\x03*1\xff\xf1" "2_");
    std::string s = split_telnet(caller.read_at_least(10)).data;
    EXPECT_EQ(s, "*12\fTWELVE");
}

TEST(TestHostRefusing, AConnectToItsPortIsRefused)
{
    TestHostProcess host({"--refuse"});
    ASSERT_NE(host.port(), 0);
    EXPECT_EQ(host.wait(), 0);
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)host.port());
    EXPECT_NE(connect(fd, (struct sockaddr *)&a, sizeof a), 0);
    EXPECT_EQ(errno, ECONNREFUSED);
    close(fd);
}

TEST(TestHostNeverAccepting, AConnectStaysUnanswered)
{
    TestHostProcess host({"--never-accept"});
    ASSERT_NE(host.port(), 0);
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)host.port());
    ASSERT_NE(connect(fd, (struct sockaddr *)&a, sizeof a), 0);
    EXPECT_EQ(errno, EINPROGRESS);
    struct pollfd p = {fd, POLLOUT, 0};
    EXPECT_EQ(poll(&p, 1, 300), 0);
    struct tcp_info info = {};
    socklen_t len = sizeof info;
    ASSERT_EQ(getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len), 0);
    EXPECT_EQ(info.tcpi_state, TCP_SYN_SENT);
    close(fd);
}

}  // namespace
