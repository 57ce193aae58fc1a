// The 8259 and the delivery of hardware interrupts through the vector table.
#include <gtest/gtest.h>

#include "pc/virtual/internal.h"
#include "tests/pc_devices/devices_support.h"

using namespace devices_test;

namespace {

std::vector<int> delivered;
bool send_eoi = true;

void handler3()
{
    delivered.push_back(3);
    if (send_eoi) pc_outb(0x20, 0x20);
}
void handler4()
{
    delivered.push_back(4);
    if (send_eoi) pc_outb(0x20, 0x20);
}
void handler5()
{
    delivered.push_back(5);
    if (send_eoi) pc_outb(0x20, 0x20);
}

void install(int irq, PcInterruptHandler h)
{
    PcFarPtr p = pc_interrupt_handler_address(h);
    PcRegs r = {};
    r.ax = (uint16_t)(0x2500 | (irq + 8));
    r.ds = p.segment;
    r.dx = p.offset;
    pc_int(0x21, r);
}

void unmask(int irq) { pc_outb(0x21, (uint8_t)(pc_inb(0x21) & ~(1 << irq))); }

class Pic : public ::testing::Test {
protected:
    void SetUp() override
    {
        delivered.clear();
        send_eoi = true;
        vpc_boot(VpcMachine());
    }
};

}  // namespace

TEST_F(Pic, BootsWithTheBiosMaskAndDefaultHandlers)
{
    EXPECT_EQ(vpc_pic_mask(), 0xB8);
    EXPECT_EQ(pc_inb(0x21), 0xB8);
    EXPECT_EQ(vpc_pic_in_service(), 0);
    EXPECT_TRUE(vpc_interrupts_enabled());
    for (uint8_t v = 8; v < 16; ++v) {
        EXPECT_EQ(vpc_vector(v).segment, vpcx::BIOS_SEGMENT) << int(v);
        EXPECT_EQ(vpc_vector(v).offset, vpcx::BIOS_DEFAULT_IRQ_OFFSET) << int(v);
    }
    pc_outb(0x21, 0x5A);
    EXPECT_EQ(pc_inb(0x21), 0x5A);
}

// Priority and in-service blocking, at the controller itself.
TEST_F(Pic, HigherLevelsPreemptAndEqualOrLowerWait)
{
    pc_disable_interrupts();   // the controller alone: nothing is delivered
    pc_outb(0x21, 0x00);
    vpcx::pic_set_line(4, true);
    EXPECT_EQ(vpcx::pic_acknowledge(), 4);
    EXPECT_EQ(vpc_pic_in_service(), 0x10);
    vpcx::pic_set_line(6, true);                   // lower: waits for IRQ 4's end
    EXPECT_EQ(vpcx::pic_acknowledge(), -1);
    vpcx::pic_set_line(3, true);                   // higher: goes ahead
    EXPECT_EQ(vpcx::pic_acknowledge(), 3);
    EXPECT_EQ(vpc_pic_in_service(), 0x18);
    EXPECT_EQ(vpcx::pic_acknowledge(), -1);
    pc_outb(0x20, 0x20);                           // ends IRQ 3, the highest in service
    EXPECT_EQ(vpc_pic_in_service(), 0x10);
    EXPECT_EQ(vpcx::pic_acknowledge(), -1);
    pc_outb(0x20, 0x20);
    EXPECT_EQ(vpc_pic_in_service(), 0x00);
    EXPECT_EQ(vpcx::pic_acknowledge(), 6);
}

TEST_F(Pic, LinesAreEdgeTriggered)
{
    pc_disable_interrupts();   // the controller alone: nothing is delivered
    pc_outb(0x21, 0x00);
    vpcx::pic_set_line(5, true);
    EXPECT_EQ(vpcx::pic_acknowledge(), 5);
    vpcx::pic_end_of_interrupt();
    // Held high after the end of interrupt: no new request.
    vpcx::pic_set_line(5, true);
    EXPECT_EQ(vpcx::pic_acknowledge(), -1);
    vpcx::pic_set_line(5, false);
    vpcx::pic_set_line(5, true);
    EXPECT_EQ(vpcx::pic_acknowledge(), 5);
}

TEST_F(Pic, MaskHoldsARequestOnlyWhileTheLineStaysHigh)
{
    pc_disable_interrupts();   // the controller alone: nothing is delivered
    vpcx::pic_set_line(5, true);                   // IRQ 5 is masked at boot
    EXPECT_EQ(vpcx::pic_acknowledge(), -1);
    EXPECT_EQ(vpc_pic_request(), 0x20);
    pc_outb(0x21, 0x98);
    EXPECT_EQ(vpcx::pic_acknowledge(), 5);
    vpcx::pic_end_of_interrupt();
    vpcx::pic_set_line(5, false);
    vpcx::pic_set_line(5, true);
    pc_outb(0x21, 0xB8);
    vpcx::pic_set_line(5, false);                  // dropped before it was taken
    pc_outb(0x21, 0x98);
    EXPECT_EQ(vpc_pic_request(), 0x00);
    EXPECT_EQ(vpcx::pic_acknowledge(), -1);
}

TEST_F(Pic, Ocw3SelectsIsrOrIrrAndSpecificEoiEndsOneLevel)
{
    pc_disable_interrupts();   // the controller alone: nothing is delivered
    pc_outb(0x21, 0x00);
    vpcx::pic_set_line(3, true);
    vpcx::pic_set_line(6, true);
    EXPECT_EQ(vpcx::pic_acknowledge(), 3);
    EXPECT_EQ(pc_inb(0x20), 0x40);                 // IRR by default
    pc_outb(0x20, 0x0B);
    EXPECT_EQ(pc_inb(0x20), 0x08);                 // ISR
    pc_outb(0x20, 0x0A);
    EXPECT_EQ(pc_inb(0x20), 0x40);
    pc_outb(0x20, 0x66);                           // specific EOI of level 6: not in service
    EXPECT_EQ(vpc_pic_in_service(), 0x08);
    pc_outb(0x20, 0x63);
    EXPECT_EQ(vpc_pic_in_service(), 0x00);
}

// Another card pulsing IRQ 5 every VPC_IRQ_PULSE_PERIOD_US, through the whole machine.
TEST_F(Pic, PulsedLineReachesTheHandlerOncePerPulseAndWaitsForItsEnd)
{
    VpcMachine m;
    m.pulsed_irqs = {5};
    vpc_boot(m);
    install(5, handler5);
    unmask(5);
    idle_us(3 * VPC_IRQ_PULSE_PERIOD_US + 1000);
    EXPECT_EQ(delivered.size(), 3u);
    EXPECT_EQ(vpc_pic_in_service(), 0);

    send_eoi = false;                              // a handler that forgets the EOI
    idle_us(3 * VPC_IRQ_PULSE_PERIOD_US);
    EXPECT_EQ(delivered.size(), 4u);
    EXPECT_EQ(vpc_pic_in_service(), 0x20);
    send_eoi = true;
    pc_outb(0x20, 0x20);
    idle_us(2 * VPC_IRQ_PULSE_PERIOD_US);
    EXPECT_EQ(delivered.size(), 6u);
}

TEST_F(Pic, MaskedOrDisabledPulsesAreNotDelivered)
{
    const int64_t P = VPC_IRQ_PULSE_PERIOD_US;
    VpcMachine m;
    m.pulsed_irqs = {5};
    vpc_boot(m);
    install(5, handler5);
    idle_until(3 * P + 1000);                      // masked
    EXPECT_TRUE(delivered.empty());
    unmask(5);                                     // between pulses: nothing pending
    EXPECT_TRUE(delivered.empty());
    idle_until(4 * P + 1000);
    EXPECT_EQ(delivered.size(), 1u);

    pc_disable_interrupts();
    idle_until(5 * P + VPC_IRQ_PULSE_US / 2);      // during the next pulse
    EXPECT_EQ(delivered.size(), 1u);
    EXPECT_FALSE(vpc_interrupts_enabled());
    pc_enable_interrupts();
    EXPECT_EQ(delivered.size(), 2u);
}

TEST_F(Pic, BiosDefaultHandlerEndsTheInterrupt)
{
    VpcMachine m;
    m.pulsed_irqs = {5};
    vpc_boot(m);
    unmask(5);                                     // vector 0Dh still holds the BIOS's handler
    idle_us(VPC_IRQ_PULSE_PERIOD_US + 100);
    EXPECT_EQ(vpc_pic_in_service(), 0);
    EXPECT_EQ(vpc_pic_request(), 0);               // it was taken, not left pending
    install(5, handler5);                          // not blocked by a forgotten in-service bit
    idle_us(VPC_IRQ_PULSE_PERIOD_US);
    EXPECT_EQ(delivered.size(), 1u);
}

TEST_F(Pic, SimultaneousRequestsAreDeliveredInPriorityOrder)
{
    install(3, handler3);
    install(4, handler4);
    install(5, handler5);
    pc_outb(0x21, 0x00);
    pc_disable_interrupts();
    vpcx::pic_set_line(5, true);
    vpcx::pic_set_line(4, true);
    vpcx::pic_set_line(3, true);
    pc_enable_interrupts();
    EXPECT_EQ(delivered, (std::vector<int>{3, 4, 5}));
}
