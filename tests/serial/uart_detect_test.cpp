// Presence and type of the UART at a port, on each kind the virtual PC can hold.
#include <gtest/gtest.h>

#include "pc/pc.h"
#include "pc/virtual/vpc.h"
#include "serial/uart.h"
#include "serial/uart_detect.h"
#include "tests/porttest/porttest_support.h"

using namespace porttest_support;

namespace {

struct KindCase {
    const char *name;
    VpcUartKind kind;
    bool fifo_bits_01;
    int16_t present;   // uart_present
    int16_t result;    // uart_type
    UartType type;
    uint8_t scratch_8250 = 0xFF;   // what an 8250 reads back from its missing scratch register
};

void PrintTo(const KindCase &c, std::ostream *os) { *os << c.name; }


class UartDetect : public ::testing::TestWithParam<KindCase> {};

TEST_P(UartDetect, TellsPresenceAndKind)
{
    const KindCase c = GetParam();
    for (int16_t port = 1; port <= 4; ++port) {
        SCOPED_TRACE(port);
        VpcMachine m;
        VpcSerialPort p = uart(c.kind, -1);
        p.fifo_bits_01 = c.fifo_bits_01;
        p.scratch_8250 = c.scratch_8250;
        m.com[port - 1] = p;
        vpc_boot(m);
        EXPECT_EQ(uart_present(port), c.present);
        UartType type = 77;
        EXPECT_EQ(uart_type(port, &type), c.result);
        EXPECT_EQ(type, c.type);
        // The FIFO is left off whatever the kind.
        EXPECT_FALSE(vpc_uart_state(port).fifo_enabled);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UartDetect,
    ::testing::Values(KindCase{"none", VpcUartKind::none, false, 1, 1, UART_UNKNOWN},
                      KindCase{"u8250", VpcUartKind::u8250, false, 0, 0, UART_8250},
                      KindCase{"u8250_scratch_reads_00", VpcUartKind::u8250, false, 0, 0, UART_8250, 0x00},
                      KindCase{"u16450", VpcUartKind::u16450, false, 0, 0, UART_16450},
                      KindCase{"u16550_bits10", VpcUartKind::u16550, false, 0, 0, UART_16550},
                      KindCase{"u16550_bits01", VpcUartKind::u16550, true, 0, 0, UART_16550},
                      KindCase{"u16550a", VpcUartKind::u16550a, false, 0, 0, UART_16550A}),
    [](const ::testing::TestParamInfo<KindCase> &param) { return std::string(param.param.name); });

// The loopback test leaves IER, MCR, LCR and the divisor latch as it found them.
TEST(UartDetect, PresenceTestPutsTheRegistersBack)
{
    for (VpcUartKind kind : {VpcUartKind::u8250, VpcUartKind::u16450, VpcUartKind::u16550,
                             VpcUartKind::u16550a}) {
        SCOPED_TRACE((int)kind);
        VpcMachine m;
        m.com[2] = uart(kind, 4);
        vpc_boot(m);
        program_registers(3, 0x05, 0x03, 0x1B, 0x0417);
        Snapshot before = snapshot();
        EXPECT_EQ(uart_present(3), 0);
        expect_restored(before, snapshot());
        UartType type;
        uart_type(3, &type);
        expect_restored(before, snapshot());
    }
}

// The scratch test leaves its value behind on the kinds that have a scratch register.
TEST(UartDetect, ScratchRegisterKeepsTheTestValue)
{
    for (VpcUartKind kind : {VpcUartKind::u16450, VpcUartKind::u16550, VpcUartKind::u16550a}) {
        VpcMachine m;
        m.com[0] = uart(kind, 4);
        vpc_boot(m);
        UartType type;
        ASSERT_EQ(uart_type(1, &type), 0);
        EXPECT_EQ(vpc_uart_state(1).scr, 0xAA) << (int)kind;
    }
}

// A UART that answers the first loopback test and not the second: present, and then the
// type test's own presence test fails, leaving the type undetermined.
TEST(UartDetect, SecondPresenceTestFailing)
{
    VpcMachine m;
    m.com[1] = uart(VpcUartKind::u16550a, 3);
    m.com[1].fails_second_presence_test = true;
    vpc_boot(m);
    EXPECT_EQ(uart_present(2), 0);
    UartType type = UART_16550A;
    EXPECT_EQ(uart_type(2, &type), 1);
    EXPECT_EQ(type, UART_UNKNOWN);
    EXPECT_NE(vpc_uart_state(2).scr, 0xAA) << "nothing after the failed presence test";
}

// A device that loops its outputs back wrongly: once the presence test has set loopback
// (OUT2 and RTS), the machine rewrites MCR with other outputs, so that MSR answers with
// another pattern. Only DCD and CTS alone mean a UART.
uint8_t forced_loopback_mcr = 0;
bool forcing = false;

void force_loopback_outputs()
{
    if (forcing || vpc_uart_state(1).mcr != 0x1A) return;
    forcing = true;
    pc_outb((uint16_t)(base_of(1) + 4), forced_loopback_mcr);
    forcing = false;
}

TEST(UartDetect, OnlyDcdAndCtsInLoopbackMeanPresent)
{
    const struct { uint8_t mcr, msr; int16_t present; } cases[] = {
        {0x1A, 0x90, 0},   // OUT2 and RTS: DCD and CTS
        {0x1B, 0xB0, 1},   // DTR too: DSR as well
        {0x1E, 0xD0, 1},   // OUT1 too: RI as well
        {0x18, 0x80, 1},   // no RTS: DCD alone
        {0x12, 0x10, 1},   // no OUT2: CTS alone
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((int)c.mcr);
        VpcMachine m;
        m.com[0] = uart(VpcUartKind::u16450, 4);
        vpc_boot(m);
        forced_loopback_mcr = c.mcr;
        vpc_set_host_hooks(VpcHostHooks{nullptr, force_loopback_outputs});
        int16_t present = uart_present(1);
        vpc_set_host_hooks(VpcHostHooks{nullptr, nullptr});
        EXPECT_EQ(present, c.present);
        // The stand-in did answer as intended: loopback with these outputs reads so.
        pc_outb((uint16_t)(base_of(1) + 4), c.mcr);
        EXPECT_EQ(pc_inb((uint16_t)(base_of(1) + 6)) & 0xF0, c.msr);
    }
}

// The detection works on the selected port: it selects the port it is given.
TEST(UartDetect, SelectsThePortItTests)
{
    VpcMachine m;
    m.com[3] = uart(VpcUartKind::u16450, 3);
    vpc_boot(m);
    EXPECT_EQ(uart_present(1), 1);
    EXPECT_EQ(uart_base(), 0x3F8);
    EXPECT_EQ(uart_present(4), 0);
    EXPECT_EQ(uart_base(), 0x2E8);
}

}  // namespace
