// The serial driver: port selection, register save and restore, speed, opening on an IRQ,
// the receive ring and polled sending, against the virtual PC's UART models.
#include <gtest/gtest.h>

#include <string>

#include "common/timer.h"
#include "pc/pc.h"
#include "pc/virtual/vpc.h"
#include "serial/uart.h"
#include "tests/porttest/porttest_support.h"

using namespace porttest_support;

namespace {

void boot_with(int16_t port, const VpcSerialPort &p)
{
    VpcMachine m;
    m.com[port - 1] = p;
    vpc_boot(m);
}

// As the modem probe talks: 1200 bit/s, 8 data bits, no parity, 1 stop bit.
void open_for_dialogue(int16_t port, int16_t irq)
{
    uart_open(port, irq);
    uart_set_speed(1200);
    pc_outb((uint16_t)(base_of(port) + 3), 0x03);
    uart_flush();
}

std::string drain_ring()
{
    std::string s;
    uint8_t b;
    while (uart_get_char(&b) == 0) s += (char)b;
    return s;
}

TEST(UartSelect, RefusesPortsOutsideOneToFourAndKeepsTheSelection)
{
    vpc_boot(VpcMachine());
    EXPECT_EQ(uart_base(), 0x3F8);
    ASSERT_EQ(uart_select(2), 0);
    for (int16_t bad : {(int16_t)0, (int16_t)5, (int16_t)-1}) {
        EXPECT_EQ(uart_select(bad), -1) << bad;
        EXPECT_EQ(uart_base(), 0x2F8) << bad;
    }
    for (int16_t port = 1; port <= 4; ++port) {
        EXPECT_EQ(uart_select(port), 0);
        EXPECT_EQ(uart_base(), base_of(port));
    }
}

// uart_open does not test uart_select's result: a bad port number leaves it on the port
// selected before, with that port's default IRQ.
TEST(UartOpen, BadPortNumberWorksOnThePreviousSelection)
{
    boot_with(2, modem(VpcUartKind::u16550a, 3));
    uint8_t mask = vpc_pic_mask();
    ASSERT_EQ(uart_select(2), 0);
    uart_open(7, 0);
    EXPECT_EQ(vpc_uart_state(2).mcr, 0x0B);
    EXPECT_EQ(vpc_pic_mask(), (uint8_t)(mask & ~0x08));
    uart_close();
    EXPECT_EQ(vpc_pic_mask(), mask);
}

struct OpenCase {
    int16_t port, irq;
    uint8_t vector;
    uint8_t mask_bit;
};

class UartOpenClose : public ::testing::TestWithParam<OpenCase> {};

// While open: the handler on vector IRQ + 8, only that line unmasked in addition, UART
// interrupts and OUT2 on. After closing: everything as found.
TEST_P(UartOpenClose, InstallsOnTheLineAndPutsEverythingBack)
{
    const OpenCase c = GetParam();
    VpcMachine m;
    for (int p = 0; p < 4; ++p) m.com[p] = modem(VpcUartKind::u16550a, -1);
    m.com[c.port - 1].divisor = 0x0123;
    m.com[c.port - 1].lcr = 0x1B;
    vpc_boot(m);
    program_registers(c.port, 0x05, 0x01, 0x1B, 0x0123);
    Snapshot before = snapshot();

    EXPECT_EQ(uart_open(c.port, c.irq), 0);
    PcFarPtr installed = vpc_vector(c.vector);
    EXPECT_FALSE(installed.offset == before.vectors[c.vector].offset &&
                 installed.segment == before.vectors[c.vector].segment);
    EXPECT_EQ(vpc_pic_mask(), (uint8_t)(before.pic_mask & ~c.mask_bit));
    VpcUartState open = vpc_uart_state(c.port);
    EXPECT_EQ(open.ier, 0x0F);
    EXPECT_EQ(open.mcr, 0x0B);
    EXPECT_TRUE(vpc_interrupts_enabled());
    for (uint8_t v = 0; v < 0x10; ++v) {
        if (v == c.vector) continue;
        EXPECT_EQ(vpc_vector(v).offset, before.vectors[v].offset) << (int)v;
    }

    EXPECT_EQ(uart_close(), 0);
    expect_restored(before, snapshot());
    EXPECT_TRUE(vpc_interrupts_enabled());
}

INSTANTIATE_TEST_SUITE_P(Lines, UartOpenClose,
                         ::testing::Values(OpenCase{2, 0, 0x0B, 0x08}, OpenCase{2, 5, 0x0D, 0x20},
                                           OpenCase{1, 0, 0x0C, 0x10}, OpenCase{3, -1, 0x0C, 0x10},
                                           OpenCase{4, 0, 0x0B, 0x08}, OpenCase{1, 2, 0x0A, 0x04},
                                           OpenCase{3, 7, 0x0F, 0x80}));

struct SpeedCase {
    uint16_t divisor;
    uint8_t lcr;
    uint8_t open_dll, open_dlm, open_lcr;
};

class UartOpenSpeed : public ::testing::TestWithParam<SpeedCase> {};

// Below 1200 bit/s (as the low divisor byte alone tells) the port is set to 1200 bit/s,
// 7 data bits, even parity; otherwise speed and format stay.
TEST_P(UartOpenSpeed, RaisesSlowPortsTo1200)
{
    const SpeedCase c = GetParam();
    VpcSerialPort p = uart(VpcUartKind::u16450, 4);
    p.divisor = c.divisor;
    p.lcr = c.lcr;
    boot_with(1, p);
    uart_open(1, 0);
    VpcUartState s = vpc_uart_state(1);
    EXPECT_EQ(s.dll, c.open_dll);
    EXPECT_EQ(s.dlm, c.open_dlm);
    EXPECT_EQ(s.lcr, c.open_lcr);
    uart_close();
    s = vpc_uart_state(1);
    EXPECT_EQ(s.dll, (uint8_t)c.divisor);
    EXPECT_EQ(s.dlm, (uint8_t)(c.divisor >> 8));
    EXPECT_EQ(s.lcr, c.lcr);
}

INSTANTIATE_TEST_SUITE_P(Divisors, UartOpenSpeed,
                         ::testing::Values(SpeedCase{0x0000, 0x03, 96, 0, 0x1A},
                                           SpeedCase{48, 0x03, 48, 0, 0x03},
                                           SpeedCase{0x0180, 0x07, 96, 0, 0x1A},
                                           SpeedCase{0x0100, 0x03, 96, 0, 0x1A},
                                           SpeedCase{96, 0x1B, 96, 0, 0x1B},
                                           SpeedCase{97, 0x03, 96, 0, 0x1A},
                                           SpeedCase{1, 0x02, 1, 0, 0x02}));

TEST(UartSpeed, SetWritesTheDivisorAndKeepsTheLineFormat)
{
    boot_with(1, uart(VpcUartKind::u16550a, 4));
    program_registers(1, 0x00, 0x00, 0x1B, 0x0417);
    uart_select(1);
    uart_set_speed(1200);
    VpcUartState s = vpc_uart_state(1);
    EXPECT_EQ(s.dll, 96);
    EXPECT_EQ(s.dlm, 0);
    EXPECT_EQ(s.lcr, 0x1B);
    uart_set_speed(451);
    EXPECT_EQ(vpc_uart_state(1).dll, 255);
}

TEST(UartSpeed, GetReadsOnlyTheLowDivisorByte)
{
    boot_with(3, uart(VpcUartKind::u8250, 4));
    uart_select(3);
    const struct { uint16_t divisor; int32_t speed; } cases[] = {
        {96, 1200}, {0x0180, 900}, {0x0000, 0}, {0x0100, 0}, {1, 115200}, {12, 9600}, {7, 16457}};
    for (const auto &c : cases) {
        program_registers(3, 0x00, 0x00, 0x03, c.divisor);
        EXPECT_EQ(uart_get_speed(), c.speed) << c.divisor;
        EXPECT_EQ(vpc_uart_state(3).lcr, 0x03) << c.divisor;
    }
}

// Distinct values everywhere, so that a register restored to its neighbour's place (IER
// into DLM, say) shows.
TEST(UartRegisters, RestorePutsBackWhatSaveFound)
{
    boot_with(4, uart(VpcUartKind::u16450, 3));
    program_registers(4, 0x05, 0x13, 0x1F, 0x2A3C);
    uart_select(4);
    uart_save_registers();
    VpcUartState saved = vpc_uart_state(4);
    EXPECT_EQ(saved.lcr, 0x1F);
    program_registers(4, 0x0A, 0x04, 0x02, 0x5566);
    uart_restore_registers();
    VpcUartState s = vpc_uart_state(4);
    EXPECT_EQ(s.ier, 0x05);
    EXPECT_EQ(s.mcr, 0x13);
    EXPECT_EQ(s.lcr, 0x1F);
    EXPECT_EQ(s.dll, 0x3C);
    EXPECT_EQ(s.dlm, 0x2A);
}

TEST(UartRing, EmptyRingLeavesTheDestinationAlone)
{
    boot_with(1, uart(VpcUartKind::u16550a, 4));
    uint8_t b = 0x5A;
    EXPECT_EQ(uart_get_char(&b), 1);
    EXPECT_EQ(b, 0x5A);
}

// The echo reaches the ring by polling while the command is sent, the rest through the
// handler: every byte arrives once and in order.
TEST(UartRing, DialogueArrivesWholeThroughPollingAndHandler)
{
    boot_with(1, modem(VpcUartKind::u16550a, 4));
    open_for_dialogue(1, 4);
    EXPECT_EQ(uart_put_string(COMMAND), 0);
    timer_wait(1.0);
    EXPECT_EQ(drain_ring(), ECHO_AND_OK);
    EXPECT_EQ(vpc_line_heard(1), COMMAND);
    uart_close();
    EXPECT_EQ(vpc_pic_in_service(), 0);
}

TEST(UartRing, FlushDiscardsUnreadBytesAndCloseFlushesToo)
{
    boot_with(1, modem(VpcUartKind::u16450, 4));
    open_for_dialogue(1, 4);
    uart_put_string("AT\r");
    timer_wait(1.0);
    EXPECT_EQ(uart_received_waiting(), 1);
    uart_flush();
    EXPECT_EQ(uart_received_waiting(), 0);
    uint8_t b;
    EXPECT_EQ(uart_get_char(&b), 1);
    uart_put_string("AT\r");
    timer_wait(1.0);
    EXPECT_EQ(uart_get_char(&b), 0);
    EXPECT_EQ(b, 'A');
    EXPECT_EQ(uart_received_waiting(), 1);
    uart_close();
    EXPECT_EQ(uart_received_waiting(), 0);
    EXPECT_EQ(uart_get_char(&b), 1);
}

// A byte already waiting in RBR lands in the ring during the open's drain; the open does
// not flush it.
TEST(UartRing, OpenKeepsAByteThatWasWaiting)
{
    boot_with(1, uart(VpcUartKind::u16450, 4));
    program_registers(1, 0x00, 0x10, 0x03, 12);   // loopback
    pc_outb(0x3F8, 'Q');
    timer_wait(0.2);
    ASSERT_EQ(vpc_uart_state(1).lsr & 0x01, 0x01);
    uart_open(1, 4);
    uint8_t b = 0;
    EXPECT_EQ(uart_get_char(&b), 0);
    EXPECT_EQ(b, 'Q');
    uart_close();
}

// Waits, polling, for the next byte in the ring; -1 when none comes within a second.
int next_byte_from_line()
{
    uint8_t b = 0;
    timer_start(1.0);
    while (uart_get_char(&b) != 0) {
        if (timer_expired() != 0) return -1;
        uart_poll();
    }
    return b;
}

// With nobody reading, a flooding line (a counter, one step a byte) fills the ring to 2047
// bytes; later bytes are dropped, not written over the unread ones: the ring holds the
// 2047 bytes that followed the last one read.
TEST(UartRing, FullRingDropsNewBytesAndKeepsTheOldOnes)
{
    VpcSerialPort p = modem(VpcUartKind::u16450, 4);
    p.modem_floods = true;
    boot_with(1, p);
    uart_open(1, 4);
    uart_flush();
    int last_read = next_byte_from_line();
    ASSERT_GE(last_read, 0);
    timer_wait(2.2);   // 9600 bit/s: about 2150 bytes, fewer than 2047 + 256
    std::string got = drain_ring();
    ASSERT_EQ(got.size(), 2047u);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ((uint8_t)got[i], (uint8_t)(last_read + 1 + i)) << i;
    int after = next_byte_from_line();
    ASSERT_GE(after, 0) << "the ring takes bytes again once read";
    EXPECT_NE(after, (uint8_t)(last_read + 1 + 2047)) << "bytes were dropped meanwhile";
    uart_close();
}

// Bytes keep arriving through the handler while the main flow polls in its sending loop:
// the poll must never take a byte the handler took too (an empty RBR reads the last byte
// again), so the ring holds the counter once per byte and in order.
TEST(UartRing, PollingWhileTheHandlerReceivesTakesEachByteOnce)
{
    VpcSerialPort p = modem(VpcUartKind::u16450, 4);
    p.modem_floods = true;
    boot_with(1, p);
    uart_open(1, 4);
    uart_flush();
    int64_t t0 = vpc_now_us();
    for (int i = 0; i < 400; ++i) ASSERT_EQ(uart_put_char('x'), 0) << i;
    int64_t took = vpc_now_us() - t0;
    std::string got = drain_ring();
    // 9600 bit/s, 8N1: one byte every 1042 us, within a byte either end.
    EXPECT_NEAR((double)got.size(), (double)took / 1042.0, 2.0);
    ASSERT_GT(got.size(), 300u);
    for (size_t i = 1; i < got.size(); ++i)
        ASSERT_EQ((uint8_t)got[i], (uint8_t)(got[i - 1] + 1)) << i;
    uart_close();
}

// Closing waits for the transmitter: the text has wholly left when close returns, and
// no byte still in the holding register goes out in the format close puts back (here
// 5 data bits, which would cut 'B' to 02h).
TEST(UartClose, LetsTheLastBytesLeaveBeforePuttingTheFormatBack)
{
    VpcSerialPort p = modem(VpcUartKind::u16450, 4);
    p.divisor = 12;
    p.lcr = 0x00;
    boot_with(1, p);
    open_for_dialogue(1, 4);
    ASSERT_EQ(uart_put_string("AB"), 0);
    uart_close();
    EXPECT_EQ(vpc_line_heard(1), "AB");
    timer_wait(0.2);
    EXPECT_EQ(vpc_line_heard(1), "AB");
    EXPECT_EQ(vpc_uart_state(1).lcr, 0x00);
}

TEST(UartSend, EmptyTextSendsNothing)
{
    boot_with(2, modem(VpcUartKind::u16550a, 3));
    uart_open(2, 0);
    EXPECT_EQ(uart_put_string(""), 0);
    timer_wait(0.5);
    uart_close();
    EXPECT_EQ(vpc_line_heard(2), "");
}

// A transmitter that never empties: each byte gives up after the timer's 19 ticks
// (about 1.04 s) without writing, the text stops at its first byte, and closing still
// ends within its own one-second limit and puts everything back.
TEST(UartSend, StuckTransmitterTimesOutAndCloseStillRestores)
{
    VpcSerialPort p = modem(VpcUartKind::u16550a, 4);
    p.transmitter_stuck = true;
    boot_with(1, p);
    program_registers(1, 0x05, 0x01, 0x1B, 0x0030);
    Snapshot before = snapshot();
    uart_open(1, 4);

    int64_t t0 = vpc_now_us();
    EXPECT_EQ(uart_put_char('A'), -1);
    int64_t took = vpc_now_us() - t0;
    EXPECT_GT(took, 980000);
    EXPECT_LT(took, 1110000);

    t0 = vpc_now_us();
    EXPECT_EQ(uart_put_string("ATZ\r"), -1);
    EXPECT_LT(vpc_now_us() - t0, 1110000) << "only the first byte is tried";

    t0 = vpc_now_us();
    EXPECT_EQ(uart_close(), 0);
    EXPECT_LT(vpc_now_us() - t0, 1110000);
    EXPECT_EQ(vpc_line_heard(1), "");
    expect_restored(before, snapshot());
}

// A received byte and THR empty pending at once behind a single 8259 edge: the handler
// must serve both, or THR empty keeps the UART's line high, no further edge comes and the
// rest of the answer never reaches the ring (nothing polls while waiting).
TEST(UartIsr, ServesAThrEmptyPendingBehindAReceivedByte)
{
    VpcSerialPort p = modem(VpcUartKind::u16450, 4);
    p.modem_echo = false;
    boot_with(1, p);
    open_for_dialogue(1, 4);
    const uint16_t base = base_of(1);
    pc_disable_interrupts();
    for (const char *c = "AT\r"; *c != '\0'; ++c) {
        while ((pc_inb((uint16_t)(base + 5)) & 0x20) == 0) {}
        pc_outb(base, (uint8_t)*c);
    }
    // THR empties behind the CR; then the answer's first byte arrives.
    while ((pc_inb((uint16_t)(base + 5)) & 0x01) == 0) {}
    ASSERT_EQ(vpc_uart_state(1).iir & 0x0F, 0x04);
    ASSERT_NE(vpc_pic_request() & 0x10, 0);
    pc_enable_interrupts();
    timer_wait(0.5);
    EXPECT_EQ(drain_ring(), "\r\nOK\r\n");
    EXPECT_EQ(vpc_pic_in_service(), 0);
    uart_close();
}

// A modem-status change while open (here made by passing through loopback, whose outputs
// read back as other status lines): the handler must read MSR, or the modem-status
// condition holds the UART's line high and no later byte raises an interrupt.
TEST(UartIsr, ClearsAModemStatusChange)
{
    boot_with(1, modem(VpcUartKind::u16450, 4));
    open_for_dialogue(1, 4);
    const uint16_t mcr = (uint16_t)(base_of(1) + 4);
    pc_outb(mcr, 0x1B);
    pc_outb(mcr, 0x0B);
    EXPECT_EQ(vpc_uart_state(1).msr & 0x0F, 0x00) << "the change was served";
    EXPECT_EQ(uart_put_string(COMMAND), 0);
    timer_wait(1.0);
    EXPECT_EQ(drain_ring(), ECHO_AND_OK);
    EXPECT_EQ(vpc_pic_in_service(), 0);
    uart_close();
}

// A UART that raises its IRQ with nothing to read: the handler takes nothing, always
// ends the interrupt, and the dialogue is not disturbed.
TEST(UartIsr, SpuriousInterruptsTakeNothingAndEndTheInterrupt)
{
    VpcSerialPort p = modem(VpcUartKind::u16450, 4);
    p.spurious_irq = true;
    boot_with(1, p);
    open_for_dialogue(1, 4);
    timer_wait(1.0);
    uint8_t b;
    EXPECT_EQ(uart_get_char(&b), 1);
    EXPECT_EQ(uart_put_string(COMMAND), 0);
    timer_wait(1.0);
    EXPECT_EQ(drain_ring(), ECHO_AND_OK);
    EXPECT_EQ(vpc_pic_in_service(), 0);
    uart_close();
}

}  // namespace
