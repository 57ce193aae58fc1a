// The Hayes modem's telephone line: dialling the far end, the result codes, data mode both
// ways at the line's speed, +++ and ATH, DTR, and DCD following the connection.
#include <gtest/gtest.h>

#include <memory>

#include "pc/virtual/scripted_remote.h"
#include "tests/pc_devices/devices_support.h"

using namespace devices_test;

namespace {

typedef VpcRemote::State State;

constexpr int64_t FRAME_1200 = 8333;
constexpr int64_t ANSWER_US = 2000000;

class ModemLine : public ::testing::Test {
protected:
    void TearDown() override { vpc_set_remote(1, nullptr); }

    // Boots COM1 with a modem whose line reaches `far`, the UART at 1200 8N1, DTR and RTS on.
    void boot(std::shared_ptr<VpcScriptedRemote> far, VpcMachine m = modem_machine())
    {
        remote = far;
        vpc_set_remote(1, far);
        vpc_boot(m);
        set_line(COM1, 96, 0x03);
        out(COM1, MCR, 0x03);
    }
    static VpcMachine modem_machine()
    {
        return machine_with(VpcUartKind::u16550a, VpcLineDevice::hayes_modem);
    }
    // Sends the bytes and collects what comes back meanwhile and for `us` after.
    std::string talk(const std::string &bytes, int64_t us = 1000000)
    {
        std::vector<Arrival> got;
        send(COM1, bytes, &got);
        for (const Arrival &a : receive_for(COM1, us)) got.push_back(a);
        arrivals.insert(arrivals.end(), got.begin(), got.end());
        return bytes_of(got);
    }
    // Collects until `text` has come, for at most `limit_us`.
    std::string until(const std::string &text, int64_t limit_us = 5000000)
    {
        std::string got;
        int64_t end = vpc_now_us() + limit_us;
        while (vpc_now_us() < end && got.find(text) == std::string::npos) {
            if (in(COM1, LSR) & 0x01) {
                Arrival a{in(COM1, RBR), vpc_now_us()};
                arrivals.push_back(a);
                got += (char)a.byte;
            }
        }
        return got;
    }
    bool carrier() { return (in(COM1, MSR) & 0x80) != 0; }
    std::string connect()
    {
        std::string got = talk("ATDT123\r", 0);
        return got + until("CONNECT 1200\r\n");
    }

    std::shared_ptr<VpcScriptedRemote> remote;
    std::vector<Arrival> arrivals;
};

}  // namespace

TEST_F(ModemLine, DialResultsInWords)
{
    struct Case {
        State answer;
        const char *result;
    } cases[] = {
        {State::connected, "\r\nCONNECT 1200\r\n"},
        {State::busy, "\r\nBUSY\r\n"},
        {State::no_answer, "\r\nNO ANSWER\r\n"},
        {State::no_carrier, "\r\nNO CARRIER\r\n"},
        {State::no_dialtone, "\r\nNO DIALTONE\r\n"},
        {State::error, "\r\nERROR\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.result);
        boot(std::make_shared<VpcScriptedRemote>(c.answer, ANSWER_US));
        const int64_t start = vpc_now_us();
        // Nothing but the echo while the far end decides.
        EXPECT_EQ(talk("ATDT127.0.0.1:5000\r", ANSWER_US - 200000), "ATDT127.0.0.1:5000\r");
        EXPECT_EQ(until(c.result), c.result);
        EXPECT_GE(arrivals.back().at - start, ANSWER_US);
        EXPECT_EQ(remote->number(), "127.0.0.1:5000");
        EXPECT_EQ(remote->dials(), 1);
        EXPECT_EQ(carrier(), c.answer == State::connected);
        // A call that failed is left; one that connected is held.
        EXPECT_EQ(remote->hangups(), c.answer == State::connected ? 0 : 1);
        // Back in command mode after a failure, in data mode after CONNECT.
        EXPECT_EQ(talk("AT\r", 300000), c.answer == State::connected ? "" : "AT\r\r\nOK\r\n");
    }
}

TEST_F(ModemLine, NumberAsTypedAfterTheDialModifier)
{
    struct Case {
        const char *command, *number;
    } cases[] = {
        {"ATDT123\r", "123"}, {"atdp 0201234567\r", "0201234567"}, {"ATD555-1212\r", "555-1212"},
        {"ATDTbbs.example.nl:23\r", "bbs.example.nl:23"}, {"ATE1DT9\r", "9"},
    };
    for (const Case &c : cases) {
        boot(std::make_shared<VpcScriptedRemote>(State::busy, 100000));
        talk(c.command, 500000);
        EXPECT_EQ(remote->number(), c.number) << c.command;
    }
}

TEST_F(ModemLine, ShorterResultsBelowX4AndNumbersWithV0)
{
    struct Case {
        const char *setup;
        State answer;
        const char *result;
    } cases[] = {
        {"ATX0\r", State::connected, "\r\nCONNECT\r\n"},
        {"ATX0\r", State::busy, "\r\nNO CARRIER\r\n"},
        {"ATX1\r", State::no_dialtone, "\r\nNO CARRIER\r\n"},
        {"ATX2\r", State::no_dialtone, "\r\nNO DIALTONE\r\n"},
        {"ATX2\r", State::busy, "\r\nNO CARRIER\r\n"},
        {"ATX3\r", State::busy, "\r\nBUSY\r\n"},
        {"ATV0\r", State::connected, "5\r"},
        {"ATV0\r", State::busy, "7\r"},
        {"ATV0\r", State::no_answer, "8\r"},
        {"ATV0\r", State::no_dialtone, "6\r"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.setup) + c.result);
        boot(std::make_shared<VpcScriptedRemote>(c.answer, 100000));
        talk(c.setup, 300000);
        const std::string got = talk("ATD1\r", 1000000);
        EXPECT_EQ(got, std::string("ATD1\r") + c.result);
    }
}

TEST_F(ModemLine, FarEndThatNeverAnswersIsNoAnswerAfterS7Seconds)
{
    for (int seconds : {60, 5}) {
        VpcMachine m = modem_machine();
        m.com[0].modem_dial_seconds = seconds;
        boot(std::make_shared<VpcScriptedRemote>(State::connected, 3600000000LL), m);
        const int64_t start = vpc_now_us();
        EXPECT_EQ(talk("ATDT1\r", 100000), "ATDT1\r");
        idle_until(start + (int64_t)seconds * 1000000 - 100000);
        EXPECT_EQ(bytes_of(receive_for(COM1, 50000)), "");
        EXPECT_EQ(until("NO ANSWER\r\n", 1000000), "\r\nNO ANSWER\r\n");
        // From the CR's arrival (six characters after the start), the dial waits S7 seconds,
        // then the answer's 13 characters follow the modem's turnaround.
        EXPECT_NEAR((double)(arrivals.back().at - start),
                    (double)seconds * 1e6 + 19.0 * FRAME_1200 + VPC_MODEM_TURNAROUND_US, 20000.0);
        EXPECT_EQ(remote->hangups(), 1);
    }
}

TEST_F(ModemLine, S7SetByCommandLimitsTheDial)
{
    boot(std::make_shared<VpcScriptedRemote>(State::connected, 3600000000LL));
    talk("ATS7=2\r", 300000);
    talk("ATDT1\r", 100000);
    EXPECT_EQ(until("NO ANSWER\r\n", 3000000), "\r\nNO ANSWER\r\n");
}

TEST_F(ModemLine, AnyCharacterWhileDiallingAbandonsTheCall)
{
    boot(std::make_shared<VpcScriptedRemote>(State::connected, ANSWER_US));
    talk("ATDT1\r", 500000);
    EXPECT_EQ(talk("x", 300000), "\r\nNO CARRIER\r\n");
    EXPECT_EQ(remote->hangups(), 1);
    idle_us(ANSWER_US);
    EXPECT_FALSE(carrier());
    EXPECT_FALSE(remote->connected_ever());
}

TEST_F(ModemLine, CarrierFollowsTheConnectionAndItsEnd)
{
    auto far = std::make_shared<VpcScriptedRemote>(State::connected, ANSWER_US);
    far->add_bytes(0, "Welkom");
    far->close_at(500000);
    boot(far);
    EXPECT_FALSE(carrier());
    EXPECT_EQ(in(COM1, MSR) & 0x08, 0);
    connect();
    // DCD came on, and MSR says it changed.
    EXPECT_TRUE(carrier());
    EXPECT_EQ(until("Welkom"), "Welkom");
    // The far end's bytes first, then the carrier goes and the modem says so.
    EXPECT_EQ(until("NO CARRIER\r\n", 1000000), "\r\nNO CARRIER\r\n");
    EXPECT_FALSE(carrier());
    EXPECT_EQ(remote->hangups(), 1);
    EXPECT_EQ(talk("AT\r", 300000), "AT\r\r\nOK\r\n");
}

TEST_F(ModemLine, ModemStatusDeltaAndInterruptForTheCarrier)
{
    boot(std::make_shared<VpcScriptedRemote>(State::connected, 100000));
    out(COM1, IER, 0x08);
    out(COM1, MCR, 0x0B);
    in(COM1, MSR);
    talk("ATDT1\r", 0);
    until("CONNECT 1200\r\n");
    EXPECT_EQ(in(COM1, IIR) & 0x0F, 0x00);   // a modem status interrupt pending
    const uint8_t msr = in(COM1, MSR);
    EXPECT_EQ(msr & 0x88, 0x88);            // DCD, and its delta bit
    EXPECT_EQ(in(COM1, MSR) & 0x08, 0);
}

TEST_F(ModemLine, DataBothWaysAtTheLineSpeed)
{
    struct Speed {
        uint16_t divisor;
        const char *connect;
    } speeds[] = {{96, "CONNECT 1200"}, {1, "CONNECT 115200"}, {12, "CONNECT 9600"}};
    for (const Speed &sp : speeds) {
        SCOPED_TRACE(sp.connect);
        auto far = std::make_shared<VpcScriptedRemote>(State::connected, 100000);
        std::string page;
        for (int i = 0; i < 256; ++i) page += (char)i;
        page += "einde";
        far->add_bytes(200000, page);
        // A PC fast enough to poll a character at 115200 bit/s.
        VpcMachine m = modem_machine();
        m.virtual_step_us = 5;
        boot(far, m);
        set_line(COM1, sp.divisor, 0x03);
        talk("ATDT1\r", 0);
        EXPECT_NE(until(std::string(sp.connect) + "\r\n"), "");
        arrivals.clear();
        std::string got = until("einde", 3000000);
        EXPECT_EQ(got, page);
        const int64_t frame = (10 * sp.divisor * 1000000 + 115200) / 115200;
        ASSERT_EQ(arrivals.size(), page.size());
        for (size_t i = 1; i < arrivals.size(); ++i)
            ASSERT_NEAR((double)(arrivals[i].at - arrivals[i - 1].at), (double)frame, 4.0 * (double)m.virtual_step_us) << i;
        EXPECT_EQ(remote->handed_over(), page);
        // Toward the far end: every byte as sent, no echo.
        EXPECT_EQ(talk("*12_\x08\x0B", 300000), "");
        EXPECT_EQ(remote->sent(), "*12_\x08\x0B");
    }
}

TEST_F(ModemLine, EscapeWithGuardTimesThenHangUp)
{
    boot(std::make_shared<VpcScriptedRemote>(State::connected, 100000));
    connect();
    idle_us(1100000);
    // The pluses reach the far end too; the OK comes a guard time after the last one.
    EXPECT_EQ(talk("+++", 800000), "");
    EXPECT_EQ(until("OK\r\n", 400000), "\r\nOK\r\n");
    EXPECT_EQ(remote->sent(), "+++");
    EXPECT_TRUE(carrier());
    EXPECT_EQ(talk("ATH0\r", 300000), "ATH0\r\r\nOK\r\n");
    EXPECT_FALSE(carrier());
    EXPECT_EQ(remote->hangups(), 1);
}

TEST_F(ModemLine, PlusesWithoutGuardTimesAreData)
{
    struct Case {
        const char *what;
        int64_t before_us;
        std::string bytes;
        int64_t after_us;
    } cases[] = {
        {"no silence before", 200000, "+++", 1500000},
        {"a byte after", 1100000, "+++a", 1500000},
        {"four pluses", 1100000, "++++", 1500000},
        {"an other byte between", 1100000, "++a+", 1500000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        boot(std::make_shared<VpcScriptedRemote>(State::connected, 100000));
        connect();
        idle_us(c.before_us);
        EXPECT_EQ(talk(c.bytes, c.after_us), "");
        EXPECT_EQ(talk("AT\r", 300000), "");
        EXPECT_EQ(remote->sent(), c.bytes + "AT\r");
        EXPECT_TRUE(carrier());
    }
}

TEST_F(ModemLine, OnlineAgainWithAto)
{
    auto far = std::make_shared<VpcScriptedRemote>(State::connected, 100000);
    far->add_bytes(3000000, "later");
    boot(far);
    connect();
    idle_us(1100000);
    talk("+++", 1200000);
    // Held: the far end's bytes wait until the modem is online again.
    idle_us(2000000);
    send(COM1, "ATO\r");
    EXPECT_EQ(until("later"), "ATO\r\r\nCONNECT 1200\r\nlater");
    EXPECT_EQ(talk("x", 300000), "");
    EXPECT_EQ(remote->sent(), "+++x");
}

TEST_F(ModemLine, DtrOffHangsUpUnlessTheModemIgnoresIt)
{
    for (bool ignores : {false, true}) {
        SCOPED_TRACE(ignores ? "&D0" : "&D2");
        VpcMachine m = modem_machine();
        m.com[0].modem_ignores_dtr = ignores;
        boot(std::make_shared<VpcScriptedRemote>(State::connected, 100000), m);
        connect();
        out(COM1, MCR, 0x02);
        const std::string got = until("NO CARRIER\r\n", 500000);
        EXPECT_EQ(carrier(), ignores);
        EXPECT_EQ(got, ignores ? "" : "\r\nNO CARRIER\r\n");
        EXPECT_EQ(remote->hangups(), ignores ? 0 : 1);
    }
}

TEST_F(ModemLine, DtrOffWhileDiallingAbandonsTheCall)
{
    boot(std::make_shared<VpcScriptedRemote>(State::connected, ANSWER_US));
    talk("ATDT1\r", 300000);
    out(COM1, MCR, 0x00);
    idle_us(ANSWER_US);
    EXPECT_FALSE(carrier());
    EXPECT_EQ(remote->hangups(), 1);
    EXPECT_FALSE(remote->connected_ever());
}

TEST_F(ModemLine, LoopbackHoldsDtrOffOnTheLine)
{
    boot(std::make_shared<VpcScriptedRemote>(State::connected, 100000));
    connect();
    out(COM1, MCR, 0x13);
    out(COM1, MCR, 0x03);
    idle_us(300000);
    EXPECT_FALSE(carrier());
    EXPECT_EQ(remote->hangups(), 1);
}

TEST_F(ModemLine, WithoutAFarEndTheDialFinds_NoCarrier)
{
    boot(nullptr);
    EXPECT_EQ(talk("ATDT1\r", 500000), "ATDT1\r\r\nNO CARRIER\r\n");
}

TEST_F(ModemLine, AFarEndSetAfterBootIsReached)
{
    boot(nullptr);
    auto far = std::make_shared<VpcScriptedRemote>(State::busy, 100000);
    vpc_set_remote(1, far);
    EXPECT_EQ(talk("ATDT7\r", 500000), "ATDT7\r\r\nBUSY\r\n");
    EXPECT_EQ(far->number(), "7");
}

// A receiver without room (RBR unread, no FIFO) holds the modem's next character back
// instead of losing the one it has: it stays due (the line is not quiet) until the program
// reads, and then every character comes, in order.
TEST_F(ModemLine, AFullReceiverHoldsTheModemsBytesUntilItIsRead)
{
    boot(nullptr);
    send(COM1, "AT\r");
    idle_us(300000);
    const int64_t held = vpc_next_line_event_us();
    EXPECT_GE(held, 0);
    EXPECT_LE(held, vpc_now_us());
    EXPECT_EQ(in(COM1, LSR) & 0x02, 0);   // no overrun
    std::string got;
    for (const Arrival &a : receive_for(COM1, 300000)) got += (char)a.byte;
    EXPECT_EQ(got, "AT\r\r\nOK\r\n");
}

// CONNECT 115200 is 18 bytes, more than the FIFO holds: with the program looking elsewhere
// for a while (its host off the processor), the result and the page behind it wait on the
// line and then come whole, in order, without an overrun.
TEST_F(ModemLine, ConnectAtTopSpeedToAProgramLookingAwayLosesNothing)
{
    auto far = std::make_shared<VpcScriptedRemote>(State::connected, 100000);
    const std::string page = "\fEerste regel van de dienst\r\nTweede regel\r\n";
    far->add_bytes(150000, page);
    boot(far);
    set_line(COM1, 1, 0x03);
    out(COM1, FCR, 0x07);
    send(COM1, "ATDT1\r");
    idle_us(500000);
    std::string got;
    for (const Arrival &a : receive_for(COM1, 500000)) got += (char)a.byte;
    EXPECT_EQ(got, "ATDT1\r\r\nCONNECT 115200\r\n" + page);
    EXPECT_EQ(in(COM1, LSR) & 0x02, 0);
}

TEST_F(ModemLine, NextLineEventIsTheNextByteOrTheDialTimeOut)
{
    auto far = std::make_shared<VpcScriptedRemote>(State::connected, 3600000000LL);
    boot(far);
    EXPECT_EQ(vpc_next_line_event_us(), -1);
    // The FIFO on, so that the echo has room while the command goes out unread.
    out(COM1, FCR, 0x07);
    send(COM1, "ATDT1\r");
    // The echo is on its way: its next byte is next.
    const int64_t next = vpc_next_line_event_us();
    EXPECT_GT(next, vpc_now_us());
    EXPECT_LT(next, vpc_now_us() + 2 * FRAME_1200 + VPC_MODEM_TURNAROUND_US);
    receive_for(COM1, 500000);
    // Only the modem's dial time-out is left.
    const int64_t timeout = vpc_next_line_event_us();
    EXPECT_GT(timeout, vpc_now_us() + 59000000);
    EXPECT_LT(timeout, vpc_now_us() + 60000000);
}

// What a host must not sleep past: a character that has reached the UART but that the
// program has not read, its interrupt still to come.
TEST_F(ModemLine, ACharacterInTheUartIsReportedUntilItIsRead)
{
    auto far = std::make_shared<VpcScriptedRemote>(State::connected, 100000);
    far->add_bytes(0, "Q");
    boot(far);
    connect();
    EXPECT_FALSE(vpc_received_unread());
    wait_lsr(COM1, 0x01);
    EXPECT_TRUE(vpc_received_unread());
    EXPECT_EQ(in(COM1, RBR), 'Q');
    EXPECT_FALSE(vpc_received_unread());
}

TEST_F(ModemLine, DcdAlwaysOnWithAmpersandC0)
{
    VpcMachine m = modem_machine();
    m.com[0].modem_dcd_always_on = true;
    boot(std::make_shared<VpcScriptedRemote>(State::connected, 100000), m);
    EXPECT_TRUE(carrier());
    talk("AT&C1\r", 300000);
    EXPECT_FALSE(carrier());
    connect();
    EXPECT_TRUE(carrier());
    talk("AT&C0\r", 300000);   // data now: it goes to the far end
    EXPECT_EQ(remote->sent(), "AT&C0\r");
}

TEST_F(ModemLine, DcdThatDropsAtTheCloseStillHandsOverTheLastBytes)
{
    VpcMachine m = modem_machine();
    m.com[0].modem_dcd_drops_at_close = true;
    auto far = std::make_shared<VpcScriptedRemote>(State::connected, 100000);
    far->add_bytes(0, std::string(100, 'x'));
    far->close_at(10000);
    boot(far, m);
    connect();
    std::string got = bytes_of(receive_for(COM1, 20000));
    EXPECT_FALSE(carrier());
    EXPECT_LT(got.size(), 10u);
    got += until("NO CARRIER\r\n", 2000000);
    EXPECT_EQ(got, std::string(100, 'x') + "\r\nNO CARRIER\r\n");
}
