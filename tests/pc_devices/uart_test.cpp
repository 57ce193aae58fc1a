// The UART models at their registers, as the chips' datasheets describe them.
#include <gtest/gtest.h>

#include "pc/virtual/internal.h"
#include "tests/pc_devices/devices_support.h"

using namespace devices_test;

namespace {

struct KindCase {
    const char *name;
    VpcUartKind kind;
    bool fifo_bits_01;
    uint8_t scratch_reads;        // after 0xAA was written
    uint8_t iir_fifo_bits;        // IIR & 0xC0 after FCR 0x01
    bool fifo_enabled;            // as the state shows it after FCR 0x01
    uint8_t scratch_8250 = 0xFF;  // as described
};

const KindCase KINDS[] = {
    {"u8250", VpcUartKind::u8250, false, 0xFF, 0x00, false},
    {"u8250_scratch_reads_00", VpcUartKind::u8250, false, 0x00, 0x00, false, 0x00},
    {"u16450", VpcUartKind::u16450, false, 0xAA, 0x00, false},
    {"u16550", VpcUartKind::u16550, false, 0xAA, 0x80, true},
    {"u16550_fifo_bits_01", VpcUartKind::u16550, true, 0xAA, 0x40, true},
    {"u16550A", VpcUartKind::u16550a, false, 0xAA, 0xC0, true},
};

class EveryKind : public ::testing::TestWithParam<KindCase> {
protected:
    void SetUp() override
    {
        VpcMachine m = machine_with(GetParam().kind, VpcLineDevice::hayes_modem);
        m.com[0].fifo_bits_01 = GetParam().fifo_bits_01;
        m.com[0].scratch_8250 = GetParam().scratch_8250;
        vpc_boot(m);
    }
};

std::string kind_name(const ::testing::TestParamInfo<KindCase> &info) { return info.param.name; }

}  // namespace

TEST_P(EveryKind, ScratchAndFifoIdentification)
{
    const KindCase &k = GetParam();
    out(COM1, SCR, 0xAA);
    EXPECT_EQ(in(COM1, SCR), k.scratch_reads);
    EXPECT_EQ(vpc_uart_state(1).scr, k.scratch_reads);
    EXPECT_EQ(in(COM1, IIR), 0x01);
    out(COM1, FCR, 0x01);
    EXPECT_EQ(in(COM1, IIR), k.iir_fifo_bits | 0x01);
    EXPECT_EQ(vpc_uart_state(1).fifo_enabled, k.fifo_enabled);
    out(COM1, FCR, 0x00);
    EXPECT_EQ(in(COM1, IIR), 0x01);
    EXPECT_FALSE(vpc_uart_state(1).fifo_enabled);
}

TEST_P(EveryKind, LoopbackFeedsTheOutputsBackToTheModemStatus)
{
    struct { uint8_t mcr, msr_high; } cases[] = {
        {0x1A, 0x90}, {0x11, 0x20}, {0x12, 0x10}, {0x14, 0x40}, {0x18, 0x80}, {0x1F, 0xF0}, {0x10, 0x00},
    };
    for (auto c : cases) {
        out(COM1, MCR, c.mcr);
        EXPECT_EQ(in(COM1, MSR) & 0xF0, c.msr_high) << std::hex << int(c.mcr);
        EXPECT_EQ(in(COM1, MCR), c.mcr);
    }
    out(COM1, MCR, 0x00);
    EXPECT_EQ(in(COM1, MSR) & 0xF0, 0x30);         // the modem's own CTS and DSR again
}

TEST_P(EveryKind, DivisorLatchSitsBehindDlab)
{
    out(COM1, LCR, 0x83);
    out(COM1, DLL, 0x60);
    out(COM1, DLM, 0x01);
    EXPECT_EQ(in(COM1, DLL), 0x60);
    EXPECT_EQ(in(COM1, DLM), 0x01);
    out(COM1, LCR, 0x03);
    out(COM1, IER, 0x05);
    EXPECT_EQ(in(COM1, IER), 0x05);
    out(COM1, IER, 0xFF);
    EXPECT_EQ(in(COM1, IER), 0x0F);                // only four enable bits
    VpcUartState s = vpc_uart_state(1);
    EXPECT_EQ(s.dll, 0x60);
    EXPECT_EQ(s.dlm, 0x01);
    EXPECT_EQ(s.lcr, 0x03);
    EXPECT_EQ(s.ier, 0x0F);
    out(COM1, LCR, 0x80);
    EXPECT_EQ(in(COM1, DLM), 0x01);                // the IER writes did not reach DLM
}

INSTANTIATE_TEST_SUITE_P(Uart, EveryKind, ::testing::ValuesIn(KINDS), kind_name);

TEST(Uart, EmptySlotAndUnwiredPortsReadFF)
{
    VpcMachine m = machine_with(VpcUartKind::u16550a);
    vpc_boot(m);
    for (uint16_t reg = 0; reg < 8; ++reg) {
        out(COM2, reg, 0x00);
        EXPECT_EQ(in(COM2, reg), 0xFF) << reg;
    }
    EXPECT_EQ(vpc_uart_state(2).msr, 0xFF);
    EXPECT_EQ(vpc_uart_state(1).lsr, 0x60);        // the neighbour is there, idle
}

// A character takes (start + data + parity + stop bits) / (115200 / divisor) seconds.
TEST(Uart, LineStatusFollowsTheTransmissionTime)
{
    struct { uint16_t divisor; uint8_t lcr; int64_t bit_us, frame_us; } cases[] = {
        {96, 0x03, 833, 8333},    // 1200 bit/s 8N1: 10 bits
        {96, 0x1A, 833, 8333},    // 7E1: 10 bits
        {96, 0x07, 833, 9167},    // 8N2: 11 bits
        {96, 0x0B, 833, 9167},    // 8O1: 11 bits
        {96, 0x04, 833, 6250},    // 5 data bits, 1.5 stop bits: 7.5 bits
        {12, 0x03, 104, 1042},    // 9600 bit/s
        {0x180, 0x03, 3333, 33333},  // 300 bit/s: the divisor's high byte counts
    };
    for (auto c : cases) {
        vpc_boot(machine_with(VpcUartKind::u16450));
        set_line(COM1, c.divisor, c.lcr);
        EXPECT_EQ(in(COM1, LSR), 0x60);
        out(COM1, THR, 0x41);
        int64_t start = vpc_now_us();
        EXPECT_EQ(in(COM1, LSR) & 0x60, 0x00);
        int64_t thr_empty = wait_lsr(COM1, 0x20);
        EXPECT_EQ(in(COM1, LSR) & 0x40, 0x00) << "still shifting";
        int64_t done = wait_lsr(COM1, 0x40);
        // The byte leaves THR for the shift register during the start bit.
        EXPECT_NEAR((double)(thr_empty - start), (double)c.bit_us, 2.0 * VPC_VIRTUAL_STEP_US) << int(c.lcr);
        EXPECT_NEAR((double)(done - start), (double)c.frame_us, 2.0 * VPC_VIRTUAL_STEP_US) << int(c.lcr);
    }
}

TEST(Uart, BackToBackBytesTakeOneFrameEach)
{
    vpc_boot(machine_with(VpcUartKind::u16450));
    set_line(COM1, 96, 0x03);
    int64_t start = vpc_now_us();
    send(COM1, "ABCD");
    int64_t done = wait_lsr(COM1, 0x40);
    EXPECT_NEAR((double)(done - start), 4 * 8333.0, 3.0 * VPC_VIRTUAL_STEP_US);
    EXPECT_EQ(vpc_line_heard(1), "ABCD");
}

TEST(Uart, ThrEmptyInterruptIsClearedByReadingIirOrWritingThr)
{
    vpc_boot(machine_with(VpcUartKind::u16550a));
    set_line(COM1, 12, 0x03);
    out(COM1, IER, 0x02);                          // enabled while THR is empty: raised at once
    EXPECT_EQ(vpc_uart_state(1).iir, 0x02);        // looking does not clear it
    EXPECT_EQ(in(COM1, IIR), 0x02);
    EXPECT_EQ(in(COM1, IIR), 0x01);
    out(COM1, THR, 0x55);
    EXPECT_EQ(in(COM1, IIR), 0x01);
    wait_lsr(COM1, 0x20);
    EXPECT_EQ(in(COM1, IIR), 0x02);                // THR emptied again
    out(COM1, THR, 0x55);                          // the write clears it too
    EXPECT_EQ(in(COM1, IIR), 0x01);
}

TEST(Uart, InterruptIdentificationFollowsTheChipsPriorities)
{
    vpc_boot(machine_with(VpcUartKind::u16450));
    set_line(COM1, 12, 0x03);
    out(COM1, MCR, 0x10);                          // loopback
    in(COM1, MSR);
    out(COM1, IER, 0x0F);
    send(COM1, "X");
    wait_lsr(COM1, 0x01);
    send(COM1, "Y");                               // overruns the unread X
    idle_us(2000);
    out(COM1, MCR, 0x11);                          // DSR follows DTR: a modem status change
    EXPECT_EQ(in(COM1, IIR), 0x06);                // line status first
    EXPECT_EQ(in(COM1, LSR) & 0x03, 0x03);         // overrun and data; reading clears the overrun
    EXPECT_EQ(in(COM1, LSR) & 0x02, 0x00);
    EXPECT_EQ(in(COM1, IIR), 0x04);                // then received data
    EXPECT_EQ(in(COM1, RBR), 'Y');                 // the second byte overwrote the first
    EXPECT_EQ(in(COM1, IIR), 0x02);                // then THR empty (cleared by this read)
    EXPECT_EQ(in(COM1, IIR), 0x00);                // then modem status
    EXPECT_EQ(in(COM1, MSR), 0x22);                // DSR and its delta; reading clears the delta
    EXPECT_EQ(in(COM1, IIR), 0x01);
    EXPECT_EQ(in(COM1, MSR), 0x20);
}

TEST(Uart, LoopbackLoopsTransmittedBytesAndKeepsTheLineQuiet)
{
    vpc_boot(machine_with(VpcUartKind::u16550a, VpcLineDevice::hayes_modem));
    set_line(COM1, 96, 0x03);
    out(COM1, MCR, 0x1A);
    send(COM1, "AT\r");
    std::vector<Arrival> got = receive_for(COM1, 50000);
    EXPECT_EQ(bytes_of(got), "AT\r");
    EXPECT_EQ(vpc_line_heard(1), "");
    out(COM1, MCR, 0x03);
    idle_us(100000);
    EXPECT_EQ(in(COM1, LSR) & 0x01, 0x00);         // the modem heard nothing, so it said nothing
}

TEST(Uart, SevenDataBitsDropTheEighth)
{
    vpc_boot(machine_with(VpcUartKind::u16450));
    set_line(COM1, 12, 0x1A);
    out(COM1, MCR, 0x10);
    send(COM1, "\xC1");
    EXPECT_EQ(bytes_of(receive_for(COM1, 5000)), "A");
}

TEST(Uart, FifoOf16550AHoldsSixteenBytesEachWay)
{
    for (VpcUartKind kind : {VpcUartKind::u16550a, VpcUartKind::u16550, VpcUartKind::u16450}) {
        vpc_boot(machine_with(kind));
        set_line(COM1, 12, 0x03);
        out(COM1, FCR, 0x07);
        out(COM1, MCR, 0x10);
        for (char c : std::string("0123456789ABCDEFGHIJ")) out(COM1, THR, (uint8_t)c);
        idle_us(30 * 1042);
        std::string got = bytes_of(receive_for(COM1, 5000));
        if (kind == VpcUartKind::u16550a) {
            // One byte went straight into the shift register, sixteen waited in the FIFO,
            // the rest were dropped; the receive FIFO took sixteen and overran on the last.
            EXPECT_EQ(got, "0123456789ABCDEF");
        } else {
            // No usable FIFO: THR was overwritten while the first byte was sent.
            EXPECT_EQ(got, "J");
        }
    }
}

TEST(Uart, FifoTriggerLevelAndCharacterTimeout)
{
    vpc_boot(machine_with(VpcUartKind::u16550a));
    set_line(COM1, 12, 0x03);
    out(COM1, FCR, 0x41);                          // trigger level 4
    out(COM1, MCR, 0x10);
    out(COM1, IER, 0x01);
    send(COM1, "abc");
    wait_lsr(COM1, 0x40);
    idle_us(200);
    EXPECT_EQ(in(COM1, IIR), 0xC1);                // three bytes: below the trigger level
    idle_us(4 * 1042);
    EXPECT_EQ(in(COM1, IIR), 0xCC);                // character timeout
    send(COM1, "d");
    wait_lsr(COM1, 0x40);
    idle_us(200);
    EXPECT_EQ(in(COM1, IIR), 0xC4);
    EXPECT_EQ(bytes_of(receive_for(COM1, 500)), "abcd");
    EXPECT_EQ(in(COM1, IIR), 0xC1);
}

// OUT2 gates the interrupt output onto the bus; loopback disconnects it.
TEST(Uart, InterruptOutputIsGatedByOut2AndOffInLoopback)
{
    struct { uint8_t mcr; bool raised; } cases[] = {
        {0x03, false}, {0x0B, true}, {0x08, true}, {0x1B, false}, {0x18, false},
    };
    for (auto c : cases) {
        vpc_boot(machine_with(VpcUartKind::u16550a, VpcLineDevice::nothing, 4));
        pc_disable_interrupts();
        out(COM1, MCR, c.mcr);
        out(COM1, IER, 0x02);                      // THR empty: INTR is up inside the chip
        EXPECT_EQ(vpc_uart_state(1).iir, 0x02);
        EXPECT_EQ(vpc_pic_request() == 0x10, c.raised) << std::hex << int(c.mcr);
    }
}

TEST(Uart, TransmitterStuckNeverEmpties)
{
    VpcMachine m = machine_with(VpcUartKind::u16450, VpcLineDevice::hayes_modem);
    m.com[0].transmitter_stuck = true;
    vpc_boot(m);
    set_line(COM1, 96, 0x03);
    EXPECT_EQ(in(COM1, LSR) & 0x60, 0x00);
    out(COM1, THR, 'A');
    EXPECT_EQ(wait_lsr(COM1, 0x60, 1000000), -1);
    EXPECT_EQ(vpc_line_heard(1), "");
}

TEST(Uart, FailsOnlyTheSecondPresenceTest)
{
    VpcMachine m = machine_with(VpcUartKind::u16550a, VpcLineDevice::hayes_modem);
    m.com[0].fails_second_presence_test = true;
    vpc_boot(m);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        out(COM1, MCR, 0x1A);
        EXPECT_EQ(in(COM1, MSR) & 0xF0, attempt == 2 ? 0x30 : 0x90) << attempt;
        out(COM1, MCR, 0x00);
    }
}

namespace {
int isr_calls = 0;
std::vector<uint8_t> isr_iir;
void counting_isr()
{
    ++isr_calls;
    isr_iir.push_back(pc_inb(COM1 + IIR));
    pc_outb(0x20, 0x20);
}
void install4()
{
    isr_calls = 0;
    isr_iir.clear();
    PcFarPtr p = pc_interrupt_handler_address(counting_isr);
    PcRegs r = {};
    r.ax = 0x250C;
    r.ds = p.segment;
    r.dx = p.offset;
    pc_int(0x21, r);
    pc_outb(0x21, (uint8_t)(pc_inb(0x21) & ~0x10));
}
}  // namespace

TEST(Uart, SpuriousIrqRaisesTheLineWithNothingPending)
{
    VpcMachine m = machine_with(VpcUartKind::u16450);
    m.com[0].spurious_irq = true;
    vpc_boot(m);
    install4();
    idle_until(3 * VPC_IRQ_PULSE_PERIOD_US + 1000);
    EXPECT_EQ(isr_calls, 0);                       // OUT2 off: the output does not reach the bus
    out(COM1, MCR, 0x08);
    idle_until(6 * VPC_IRQ_PULSE_PERIOD_US + 1000);
    EXPECT_EQ(isr_calls, 3);
    for (uint8_t iir : isr_iir) EXPECT_EQ(iir, 0x01);
}

// The held THR-empty condition raises the line once: an edge-triggered 8259 needs it to
// fall before it counts again.
TEST(Uart, ConditionLeftStandingInterruptsOnlyOnce)
{
    vpc_boot(machine_with(VpcUartKind::u16450));
    install4();
    set_line(COM1, 12, 0x03);
    out(COM1, IER, 0x01);                          // received data only
    out(COM1, MCR, 0x18);                          // loopback, so nothing reaches the bus ...
    send(COM1, "A");
    wait_lsr(COM1, 0x01);
    out(COM1, MCR, 0x08);                          // ... until loopback ends with data waiting
    idle_us(10000);
    EXPECT_EQ(isr_calls, 1);                       // the ISR never read RBR: INTR stays up
    EXPECT_EQ(in(COM1, RBR), 'A');
    out(COM1, MCR, 0x18);
    send(COM1, "B");
    wait_lsr(COM1, 0x01);
    out(COM1, MCR, 0x08);
    idle_us(1000);
    EXPECT_EQ(isr_calls, 2);
}

TEST(Uart, StateInspectionHasNoSideEffects)
{
    vpc_boot(machine_with(VpcUartKind::u16450));
    set_line(COM1, 12, 0x03);
    out(COM1, MCR, 0x11);
    out(COM1, IER, 0x0A);
    send(COM1, "Q");
    wait_lsr(COM1, 0x01);
    for (int i = 0; i < 3; ++i) {
        VpcUartState s = vpc_uart_state(1);
        EXPECT_EQ(s.lsr, 0x61);
        EXPECT_EQ(s.msr, 0x22);
        EXPECT_EQ(s.iir, 0x02);
        EXPECT_EQ(s.mcr, 0x11);
    }
    EXPECT_EQ(in(COM1, IIR), 0x02);
    EXPECT_EQ(in(COM1, MSR), 0x22);
    EXPECT_EQ(in(COM1, RBR), 'Q');
}
