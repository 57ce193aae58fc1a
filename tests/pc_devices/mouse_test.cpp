// The mouse driver behind INT 33h, in each of its variants.
#include <gtest/gtest.h>

#include "pc/virtual/internal.h"
#include "tests/pc_devices/devices_support.h"

namespace {

PcRegs call33(uint16_t ax, uint16_t cx = 0)
{
    PcRegs r = {};
    r.ax = ax;
    r.cx = cx;
    pc_int(0x33, r);
    return r;
}

VpcMachine with_mouse(bool resident, VpcMouseVariant variant, int irq)
{
    VpcMachine m;
    m.mouse.resident = resident;
    m.mouse.variant = variant;
    m.mouse.irq = irq;
    m.com[1].kind = VpcUartKind::u16450;
    m.com[1].irq = 3;
    m.com[1].line = VpcLineDevice::serial_mouse;
    return m;
}

}  // namespace

TEST(Mouse, VariantsAnswerAsTheyShould)
{
    struct Case {
        const char *what;
        VpcMouseVariant variant;
        int irq;
        uint16_t ax_after_21, ax_after_0, cx_after_24;
    } cases[] = {
        {"full", VpcMouseVariant::full, 3, 0xFFFF, 0xFFFF, 0x0203},
        {"full, IRQ 4", VpcMouseVariant::full, 4, 0xFFFF, 0xFFFF, 0x0204},
        {"no function 21h", VpcMouseVariant::no_function_21h, 3, 0x0021, 0xFFFF, 0x0203},
        {"no function 24h", VpcMouseVariant::no_function_24h, 5, 0xFFFF, 0xFFFF, 0x0000},
        {"answers nothing", VpcMouseVariant::answers_nothing, 3, 0x0021, 0x0000, 0x0000},
    };
    for (const Case &c : cases) {
        vpc_boot(with_mouse(true, c.variant, c.irq));
        PcFarPtr v = vpc_vector(0x33);
        EXPECT_EQ(v.segment, 0xC800) << c.what;
        EXPECT_EQ(v.offset, 0x0010) << c.what;
        EXPECT_EQ(call33(0x21).ax, c.ax_after_21) << c.what;
        EXPECT_EQ(call33(0x00).ax, c.ax_after_0) << c.what;
        PcRegs r = call33(0x24, 0);
        EXPECT_EQ(r.cx, c.cx_after_24) << c.what;
        if (c.cx_after_24 != 0) {
            EXPECT_EQ(r.bx, 0x0626) << c.what;
        }
        call33(0x02);
        call33(0x21);
        EXPECT_EQ(vpc_mouse_calls(0x21), 2) << c.what;
        EXPECT_EQ(vpc_mouse_calls(0x00), 1) << c.what;
        EXPECT_EQ(vpc_mouse_calls(0x24), 1) << c.what;
        EXPECT_EQ(vpc_mouse_calls(0x02), 1) << c.what;
        EXPECT_EQ(vpc_null_vector_calls(), 0) << c.what;
    }
}

// The driver sits where the description puts it, also at an offset or a segment of 0,
// and its software reset may answer with any value.
TEST(Mouse, EntryPointAndSoftwareResetAnswerFollowTheDescription)
{
    const struct { uint16_t segment, offset, answer; } cases[] = {
        {0xC800, 0x0000, 0xFFFF}, {0x0000, 0x0500, 0xFFFF}, {0xC800, 0x0010, 0x0000}, {0xC800, 0x0010, 0x0002},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.segment << ":" << c.offset << " answer " << c.answer);
        VpcMachine m = with_mouse(true, VpcMouseVariant::full, 3);
        m.mouse.segment = c.segment;
        m.mouse.offset = c.offset;
        m.mouse.software_reset_answer = c.answer;
        vpc_boot(m);
        EXPECT_EQ(vpc_vector(0x33).segment, c.segment);
        EXPECT_EQ(vpc_vector(0x33).offset, c.offset);
        EXPECT_EQ(call33(0x21).ax, c.answer);
        EXPECT_EQ(call33(0x00).ax, 0xFFFF);
        EXPECT_EQ(vpc_mouse_calls(0x21), 1);
        EXPECT_EQ(vpc_null_vector_calls(), 0);
    }
}

// Function 24h: CH the type (1 bus, 2 serial, 4 PS/2), CL the IRQ, 0 for a PS/2 mouse.
TEST(Mouse, ResetReportsTwoButtonsAndTheTypeFollowsTheMachine)
{
    vpc_boot(with_mouse(true, VpcMouseVariant::full, 3));
    EXPECT_EQ(call33(0x00).bx, 2);
    const struct {
        const char *what;
        bool serial_mouse, uart_on_the_line;
        int irq;
        uint16_t cx_after_24;
    } cases[] = {
        {"serial mouse", true, true, 3, 0x0203},
        {"serial mouse, driver on IRQ 12", true, true, 12, 0x020C},
        {"PS/2 mouse", false, true, 12, 0x0400},
        {"bus mouse on IRQ 5", false, true, 5, 0x0105},
        {"bus mouse on IRQ 2", false, true, 2, 0x0102},
        {"serial mouse on a line without a UART", true, false, 5, 0x0105},
        {"PS/2 mouse, no UART", true, false, 12, 0x0400},
    };
    for (const auto &c : cases) {
        VpcMachine m = with_mouse(true, VpcMouseVariant::full, c.irq);
        if (!c.serial_mouse) m.com[1].line = VpcLineDevice::nothing;
        if (!c.uart_on_the_line) m.com[1].kind = VpcUartKind::none;
        vpc_boot(m);
        PcRegs r = call33(0x24);
        EXPECT_EQ(r.cx, c.cx_after_24) << c.what;
        EXPECT_EQ(r.bx, 0x0626) << c.what;
    }
}

TEST(Mouse, NoDriverLeavesANullVectorThatIsNeverFollowed)
{
    vpc_boot(with_mouse(false, VpcMouseVariant::full, 3));
    EXPECT_EQ(vpc_vector(0x33).segment, 0);
    EXPECT_EQ(vpc_vector(0x33).offset, 0);
    EXPECT_EQ(vpc_memory()[0xCC] | vpc_memory()[0xCD] | vpc_memory()[0xCE] | vpc_memory()[0xCF], 0);
    PcRegs r = call33(0x21, 0x1234);
    EXPECT_EQ(r.ax, 0x0021);
    EXPECT_EQ(r.cx, 0x1234);
    EXPECT_EQ(vpc_null_vector_calls(), 1);
    EXPECT_EQ(vpc_mouse_calls(0x21), 0);
}

TEST(Mouse, DriverIsReachedOnlyThroughItsVector)
{
    vpc_boot(with_mouse(true, VpcMouseVariant::full, 3));
    PcRegs set = {};
    set.ax = 0x2533;                               // point INT 33h at the BIOS's iret
    set.ds = vpcx::BIOS_SEGMENT;
    set.dx = vpcx::BIOS_IRET_OFFSET;
    pc_int(0x21, set);
    EXPECT_EQ(call33(0x21).ax, 0x0021);
    EXPECT_EQ(vpc_mouse_calls(0x21), 0);
    set.ds = 0;
    set.dx = 0;
    pc_int(0x21, set);
    call33(0x00);
    EXPECT_EQ(vpc_null_vector_calls(), 1);
}
