// The mouse driver interface against each variant of the resident driver.
#include <gtest/gtest.h>

#include "pc/virtual/vpc.h"
#include "porttest/mousedrv.h"

namespace {

struct MouseCase {
    const char *name;
    bool resident;
    VpcMouseVariant variant;
    int irq;
    int16_t present;
    int reset_calls;     // function 00h
    int16_t reported_irq;
    // The INT 33h vector and what function 21h answers, when not the usual ones.
    uint16_t segment = 0xC800, offset = 0x0010;
    uint16_t software_reset_answer = 0xFFFF;
};

void PrintTo(const MouseCase &c, std::ostream *os) { *os << c.name; }


class MouseDriver : public ::testing::TestWithParam<MouseCase> {};

TEST_P(MouseDriver, FindsTheDriverAsksItsIrqAndHidesItsCursor)
{
    const MouseCase c = GetParam();
    VpcMachine m;
    m.mouse.resident = c.resident;
    m.mouse.variant = c.variant;
    m.mouse.irq = c.irq;
    m.mouse.segment = c.segment;
    m.mouse.offset = c.offset;
    m.mouse.software_reset_answer = c.software_reset_answer;
    vpc_boot(m);

    EXPECT_EQ(mousedrv_present(), 0) << "not yet tested";
    mousedrv_open();
    EXPECT_EQ(mousedrv_present(), c.present);
    EXPECT_EQ(vpc_mouse_calls(0x21), c.resident ? 1 : 0);
    EXPECT_EQ(vpc_mouse_calls(0x00), c.reset_calls);
    if (c.present != 0) {
        EXPECT_EQ(mousedrv_irq(), c.reported_irq);
    }
    mousedrv_close();
    EXPECT_EQ(vpc_mouse_calls(0x02), c.present != 0 ? 1 : 0);
    EXPECT_EQ(mousedrv_present(), 0);
    EXPECT_EQ(vpc_null_vector_calls(), 0) << "INT 33h called through a null vector";

    // After closing the state is "not yet tested": a second close calls nothing.
    mousedrv_close();
    EXPECT_EQ(vpc_mouse_calls(0x02), c.present != 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, MouseDriver,
    ::testing::Values(
        MouseCase{"none_resident", false, VpcMouseVariant::full, 3, 0, 0, 0},
        MouseCase{"full", true, VpcMouseVariant::full, 4, 1, 0, 4},
        MouseCase{"full_irq_12_ps2_reports_0", true, VpcMouseVariant::full, 12, 1, 0, 0},
        MouseCase{"full_bus_mouse_irq_2", true, VpcMouseVariant::full, 2, 1, 0, 2},
        MouseCase{"without_function_21h", true, VpcMouseVariant::no_function_21h, 5, 1, 1, 5},
        MouseCase{"without_function_24h", true, VpcMouseVariant::no_function_24h, 3, 1, 0, 0},
        MouseCase{"answering_nothing", true, VpcMouseVariant::answers_nothing, 3, 0, 1, 0},
        // Only a vector of 0000:0000 means no driver; one half 0 is a driver all the same.
        MouseCase{"vector_offset_0", true, VpcMouseVariant::full, 4, 1, 0, 4, 0xC800, 0x0000},
        MouseCase{"vector_segment_0", true, VpcMouseVariant::full, 4, 1, 0, 4, 0x0000, 0x0500},
        // Any answer to function 21h but 21h itself tells of a driver; function 0 is not asked.
        MouseCase{"software_reset_answers_0", true, VpcMouseVariant::full, 5, 1, 0, 5, 0xC800, 0x0010, 0x0000},
        MouseCase{"software_reset_answers_2", true, VpcMouseVariant::full, 5, 1, 0, 5, 0xC800, 0x0010, 0x0002}),
    [](const ::testing::TestParamInfo<MouseCase> &param) { return std::string(param.param.name); });

}  // namespace
