// The modem probe: what it sends, how it talks, and which answers count as OK.
#include <gtest/gtest.h>

#include <string>

#include "common/idle.h"
#include "common/timer.h"
#include "pc/pc.h"
#include "pc/virtual/vpc.h"
#include "serial/modem.h"
#include "tests/porttest/porttest_support.h"

using namespace porttest_support;

namespace {

struct ProbeCase {
    const char *name;
    bool echo;
    std::string reply;       // empty: the modem's own word answers
    int16_t probe_irq;
    int16_t expected;
};

void PrintTo(const ProbeCase &c, std::ostream *os) { *os << c.name; }


std::string xs(size_t n) { return std::string(n, 'x'); }

class ModemProbe : public ::testing::TestWithParam<ProbeCase> {};

// The modem sits on COM2, its UART wired to IRQ 5. Whatever the answer, the probe puts
// back everything it changed.
TEST_P(ModemProbe, AcceptsOnlyAnAnswerEndingInOkCarriageReturnAndOneByte)
{
    const ProbeCase c = GetParam();
    VpcMachine m;
    m.com[1] = modem(VpcUartKind::u16450, 5);
    m.com[1].modem_echo = c.echo;
    m.com[1].modem_reply = c.reply;
    vpc_boot(m);
    program_registers(2, 0x05, 0x01, 0x1B, 0x0030);
    Snapshot before = snapshot();
    EXPECT_EQ(modem_probe(2, c.probe_irq), c.expected);
    EXPECT_EQ(vpc_line_heard(2), COMMAND);
    expect_restored(before, snapshot());
    EXPECT_EQ(vpc_pic_in_service(), 0);
    EXPECT_TRUE(vpc_interrupts_enabled());
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ModemProbe,
    ::testing::Values(
        ProbeCase{"echo_and_ok", true, "", 5, 0},
        ProbeCase{"answer_on_another_irq", true, "", 4, 1},
        ProbeCase{"ok_without_final_byte", true, "\r\nOK\r", 5, 1},
        ProbeCase{"ok_then_line_feed_and_carriage_return", true, "\r\nOK\n\r", 5, 1},
        ProbeCase{"final_byte_of_any_value", true, "\r\nOK\r\r", 5, 0},
        ProbeCase{"error", true, "\r\nERROR\r\n", 5, 1},
        ProbeCase{"exactly_four_bytes", false, "OK\r\n", 5, 0},
        ProbeCase{"three_bytes", false, "OK\r", 5, 1},
        ProbeCase{"seventy_bytes", false, xs(66) + "OK\r\n", 5, 0},
        ProbeCase{"seventy_first_byte_ends_the_reading", false, xs(66) + "OK\r\nZ", 5, 0},
        ProbeCase{"more_is_not_read", false, xs(66) + "OK\r\nZZZZZZZZ", 5, 0},
        ProbeCase{"ok_one_byte_too_late", false, xs(67) + "OK\r\n", 5, 1},
        ProbeCase{"ok_beyond_what_is_read", false, xs(70) + "OK\r\n", 5, 1}),
    [](const ::testing::TestParamInfo<ProbeCase> &param) { return std::string(param.param.name); });

VpcUartState seen_uart;
uint8_t seen_mask;
PcFarPtr seen_vector;
int waits_seen = 0;

void look_while_waiting()
{
    ++waits_seen;
    seen_uart = vpc_uart_state(1);
    seen_mask = vpc_pic_mask();
    seen_vector = vpc_vector(0x0F);
}

// While it waits for the answer: 1200 bit/s, 8 data bits, no parity, 1 stop bit, UART
// interrupts and OUT2 on, the handler on IRQ 7 and only that line unmasked in addition.
TEST(ModemProbe, TalksAt1200EightNoneOneOnTheLineUnderTest)
{
    VpcMachine m;
    m.com[0] = modem(VpcUartKind::u16550a, 7);
    m.com[0].divisor = 3;
    m.com[0].lcr = 0x1F;
    vpc_boot(m);
    uint8_t mask = vpc_pic_mask();
    PcFarPtr bios = vpc_vector(0x0F);
    ASSERT_EQ(idle_register(look_while_waiting), 0);
    EXPECT_EQ(modem_probe(1, 7), 0);
    ASSERT_GT(waits_seen, 0);
    EXPECT_EQ(seen_uart.dll, 96);
    EXPECT_EQ(seen_uart.dlm, 0);
    EXPECT_EQ(seen_uart.lcr, 0x03);
    EXPECT_EQ(seen_uart.ier, 0x0F);
    EXPECT_EQ(seen_uart.mcr, 0x0B);
    EXPECT_EQ(seen_mask, (uint8_t)(mask & ~0x80));
    EXPECT_FALSE(seen_vector.offset == bios.offset && seen_vector.segment == bios.segment);
    EXPECT_EQ(vpc_uart_state(1).dll, 3);
    EXPECT_EQ(vpc_uart_state(1).lcr, 0x1F);
}

// No UART: the probe answers at once and never opens the port.
TEST(ModemProbe, NoUartIsNotOpened)
{
    VpcMachine m;
    m.com[1] = modem(VpcUartKind::u16450, 3);
    vpc_boot(m);
    Snapshot before = snapshot();
    ASSERT_EQ(idle_register(look_while_waiting), 0);
    int64_t t0 = vpc_now_us();
    EXPECT_EQ(modem_probe(1, 4), 1);
    EXPECT_LT(vpc_now_us() - t0, 10000);
    EXPECT_EQ(waits_seen, 0);
    expect_restored(before, snapshot());
}

// A byte already waiting in RBR reaches the ring when the probe opens the port; the probe
// flushes it before sending, so that an answer of 70 bytes ending in OK still fits the
// bytes it reads (71 with the stale byte, which would push "OK" out of place).
TEST(ModemProbe, DiscardsAByteReceivedBeforeTheCommand)
{
    VpcMachine m;
    m.com[0] = modem(VpcUartKind::u16450, 4);
    m.com[0].modem_echo = false;
    m.com[0].modem_reply = xs(66) + "OK\r\n";
    vpc_boot(m);
    program_registers(1, 0x00, 0x10, 0x03, 12);   // loopback
    pc_outb(0x3F8, 'Q');
    timer_wait(0.2);
    pc_outb(0x3FC, 0x00);
    ASSERT_EQ(vpc_uart_state(1).lsr & 0x01, 0x01);
    EXPECT_EQ(modem_probe(1, 4), 0);
    EXPECT_EQ(vpc_line_heard(1), COMMAND);
}

struct FaultCase {
    const char *name;
    bool stuck, floods, spurious;
    int16_t expected;
};

void PrintTo(const FaultCase &c, std::ostream *os) { *os << c.name; }


class ModemProbeFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ModemProbeFault, EndsAndPutsEverythingBack)
{
    const FaultCase c = GetParam();
    VpcMachine m;
    m.com[0] = modem(VpcUartKind::u16550a, 4);
    m.com[0].transmitter_stuck = c.stuck;
    m.com[0].modem_floods = c.floods;
    m.com[0].spurious_irq = c.spurious;
    vpc_boot(m);
    program_registers(1, 0x05, 0x01, 0x1B, 0x0030);
    Snapshot before = snapshot();
    EXPECT_EQ(modem_probe(1, 4), c.expected);
    expect_restored(before, snapshot());
    EXPECT_EQ(vpc_pic_in_service(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ModemProbeFault,
    ::testing::Values(FaultCase{"transmitter_never_empties", true, false, false, 1},
                      FaultCase{"modem_floods", false, true, false, 1},
                      FaultCase{"spurious_interrupts", false, false, true, 0}),
    [](const ::testing::TestParamInfo<FaultCase> &param) { return std::string(param.param.name); });

}  // namespace
