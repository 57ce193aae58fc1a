// The far ends on the virtual PC's COM1, driven at the UART's registers as a program does:
// TCP behind the Hayes modem against the test host, and a line outside the machine (a real
// serial device, here a fake and a pseudo-terminal) in place of the modem.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <functional>

#include "pc/far_ends/serial_device.h"
#include "pc/far_ends/tcp_remote.h"
#include "pc/pc.h"
#include "pc/virtual/vpc.h"
#include "tests/testhost/testhost_client.h"
#include "tests/testhost/videotex_host.h"

namespace {

const std::string SOURCE_DIR = getenv("KZ_SOURCE_DIR") != nullptr ? getenv("KZ_SOURCE_DIR") : ".";
const std::string DEMO_LOG = SOURCE_DIR + "/samples/demo.log";
constexpr uint16_t COM1 = 0x3F8;

VpcMachine com1_machine(bool real_time)
{
    VpcMachine m;
    m.real_time = real_time;
    m.com[0].kind = VpcUartKind::u16550a;
    m.com[0].irq = 4;
    m.com[0].line = VpcLineDevice::hayes_modem;
    return m;
}

// 1200 bit/s at first (divisor 96), 8N1 unless told, DTR and RTS on, FIFO on.
void set_up_uart(uint16_t divisor = 96, uint8_t lcr = 0x03)
{
    pc_outb(COM1 + 3, 0x80);
    pc_outb(COM1 + 0, (uint8_t)divisor);
    pc_outb(COM1 + 1, (uint8_t)(divisor >> 8));
    pc_outb(COM1 + 3, lcr);
    pc_outb(COM1 + 2, 0x07);
    pc_outb(COM1 + 4, 0x03);
}

void send_text(const std::string &s)
{
    for (char c : s) {
        while (!(pc_inb(COM1 + 5) & 0x20)) {
        }
        pc_outb(COM1, (uint8_t)c);
    }
}

// Reads what arrives until the condition holds of it, at most `calls` machine calls.
std::string read_until(const std::function<bool(const std::string &)> &done, long calls)
{
    std::string got;
    for (long i = 0; i < calls && !done(got); ++i) {
        if (pc_inb(COM1 + 5) & 0x01) got += (char)pc_inb(COM1);
    }
    return got;
}

bool ends_with(const std::string &s, const std::string &end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// TCP behind the virtual modem, on real time: the host's page comes through the UART at the
// line's speed, the keys reach the host, the host closing drops the carrier.
TEST(TcpBehindTheModem, ATDTReachesTheTestHostAndThePageComesThroughTheUart)
{
    auto pages = test_host_pages_of_log(read_whole_file(DEMO_LOG));
    TestHostProcess host({"--pages", DEMO_LOG, "--bps", "0", "--cut", std::to_string(pages[1].size() + 40)});
    auto remote = std::make_shared<TcpRemote>(false);
    vpc_set_remote(1, remote);
    vpc_boot(com1_machine(true));
    // 9600 bit/s: the test polls the UART, and a FIFO's 16 characters then last 16 ms of a
    // busy machine's scheduling.
    set_up_uart(12);
    send_text("ATE0\r");
    read_until([](const std::string &s) { return ends_with(s, "OK\r\n"); }, 50000000);
    send_text("ATDT" + host.address() + "\r");
    std::string result = read_until([](const std::string &s) { return s.find("\r\n", 2) != std::string::npos; }, 50000000);
    EXPECT_EQ(result, "\r\nCONNECT 9600\r\n");
    EXPECT_EQ(pc_inb(COM1 + 6) & 0x80, 0x80);   // DCD
    std::string page = read_until([&](const std::string &s) { return s.size() >= pages[1].size(); }, 50000000);
    EXPECT_EQ(page, pages[1]);
    send_text("_");
    std::string rest = read_until([](const std::string &s) { return ends_with(s, "NO CARRIER\r\n"); }, 50000000);
    EXPECT_EQ(rest, pages[2].substr(0, 40) + "\r\nNO CARRIER\r\n");
    EXPECT_EQ(pc_inb(COM1 + 6) & 0x80, 0);
    EXPECT_EQ(host.wait(), 0);
    EXPECT_EQ(host.received(), "_");
    vpc_set_remote(1, nullptr);
}

TEST(TcpBehindTheModem, ARefusedCallIsNoCarrier)
{
    TestHostProcess host({"--refuse"});
    auto remote = std::make_shared<TcpRemote>(false);
    vpc_set_remote(1, remote);
    vpc_boot(com1_machine(true));
    set_up_uart();
    send_text("ATE0\r");
    read_until([](const std::string &s) { return ends_with(s, "OK\r\n"); }, 50000000);
    send_text("ATDT" + host.address() + "\r");
    EXPECT_EQ(read_until([](const std::string &s) { return ends_with(s, "CARRIER\r\n"); }, 50000000), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(remote->failure(), host.address() + " weigert de verbinding");
    vpc_set_remote(1, nullptr);
}

// A line outside the machine that records what the UART tells it and hands over what the
// test gives it.
class FakeLine : public VpcSerialLine {
public:
    void format(int32_t bit_rate, uint8_t lcr) override { formats.push_back({bit_rate, lcr}); }
    void outputs(bool dtr, bool rts) override { output_changes.push_back((dtr ? 1 : 0) | (rts ? 2 : 0)); }
    void transmit(uint8_t byte) override { sent += (char)byte; }
    bool receive(uint8_t &byte) override
    {
        if (incoming.empty()) return false;
        byte = (uint8_t)incoming[0];
        incoming.erase(0, 1);
        return true;
    }
    uint8_t status_lines() override { return status; }

    std::vector<std::pair<int32_t, uint8_t>> formats;
    std::vector<int> output_changes;
    std::string sent, incoming;
    uint8_t status = 0x30;
};

TEST(OutsideLine, TheUartsSettingsGoOutItsBytesBothWaysAndTheStatusLinesComeIn)
{
    auto line = std::make_shared<FakeLine>();
    vpc_set_serial_line(1, line);
    vpc_boot(com1_machine(false));
    set_up_uart(48, 0x1A);   // 2400 bit/s, 7E1
    send_text("ATDT123\r");
    read_until([&](const std::string &) { return line->sent.size() >= 8; }, 1000000);
    EXPECT_EQ(line->sent, "ATDT123\r");
    ASSERT_FALSE(line->formats.empty());
    EXPECT_EQ(line->formats.back(), std::make_pair((int32_t)2400, (uint8_t)0x1A));
    ASSERT_FALSE(line->output_changes.empty());
    EXPECT_EQ(line->output_changes.back(), 3);

    line->incoming = "\r\nCONNECT 2400\r\n";
    line->status = 0xB0;   // the carrier comes
    std::string got = read_until([](const std::string &s) { return ends_with(s, "2400\r\n"); }, 1000000);
    EXPECT_EQ(got, "\r\nCONNECT 2400\r\n");
    const uint8_t msr = pc_inb(COM1 + 6);
    EXPECT_EQ(msr & 0xF0, 0xB0);
    EXPECT_EQ(msr & 0x08, 0x08);   // DCD changed
    EXPECT_FALSE(vpc_line_heard(1).empty());

    // DTR off reaches the line; so does loopback's holding the outputs off.
    pc_outb(COM1 + 4, 0x02);
    EXPECT_EQ(line->output_changes.back(), 2);
    pc_outb(COM1 + 4, 0x13);
    EXPECT_EQ(line->output_changes.back(), 0);
    pc_outb(COM1 + 4, 0x03);
    EXPECT_EQ(line->output_changes.back(), 3);
    vpc_set_serial_line(1, nullptr);
}

TEST(OutsideLine, BytesThatComeTogetherReachTheReceiverAtTheLinesSpeed)
{
    auto line = std::make_shared<FakeLine>();
    vpc_set_serial_line(1, line);
    vpc_boot(com1_machine(false));
    set_up_uart(96, 0x03);
    pc_outb(COM1 + 2, 0x00);   // no FIFO: a byte read late would be overrun
    read_until([](const std::string &) { return false; }, 100);
    std::string burst;
    for (int i = 0; i < 200; ++i) burst += (char)('A' + i % 26);
    line->incoming = burst;
    const int64_t start = vpc_now_us();
    std::string got = read_until([&](const std::string &s) { return s.size() >= burst.size(); }, 10000000);
    EXPECT_EQ(got, burst);
    EXPECT_EQ(pc_inb(COM1 + 5) & 0x02, 0);   // no overrun
    // 200 characters of 10 bits at 1200 bit/s.
    EXPECT_GE(vpc_now_us() - start, 199 * 8333);
    vpc_set_serial_line(1, nullptr);
}

TEST(OutsideLine, ARealDeviceOnAPseudoTerminalCarriesTheDialogue)
{
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    auto device = std::make_shared<SerialDevice>();
    std::string error;
    ASSERT_TRUE(device->open(name, error)) << error;
    vpc_set_serial_line(1, device);
    vpc_boot(com1_machine(true));
    set_up_uart(12, 0x03);   // 9600 bit/s
    send_text("AT\r");
    std::string heard;
    for (int i = 0; i < 100000 && heard.size() < 3; ++i) {
        read_until([](const std::string &) { return false; }, 1000);
        struct pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 0) > 0) {
            char buf[64];
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) heard.append(buf, (size_t)n);
        }
    }
    EXPECT_EQ(heard, "AT\r");
    ASSERT_EQ(write(master, "\r\nOK\r\n", 6), 6);
    EXPECT_EQ(read_until([](const std::string &s) { return ends_with(s, "OK\r\n"); }, 50000000), "\r\nOK\r\n");
    struct termios t;
    ASSERT_EQ(tcgetattr(slave, &t), 0);
    EXPECT_EQ(cfgetospeed(&t), B9600);
    vpc_set_serial_line(1, nullptr);
    device->close();
    close(master);
    close(slave);
}

}  // namespace
