#include "console/clock.h"

#include <gtest/gtest.h>
#include <math.h>

#include "common/idle.h"
#include "console/screen.h"
#include "console_support.h"
#include "pc/pc.h"
#include "pc/virtual/vpc.h"

namespace {

void boot_at(double time_of_day)
{
    VpcMachine m;
    m.start_time_of_day = time_of_day;
    boot_with_scherm(m, nullptr);
    screen_open();
}

// The tick count the BIOS gives at a moment of virtual time.
uint32_t ticks_at(int64_t now_us)
{
    double tod = vpc_machine().start_time_of_day + (double)now_us / 1e6;
    double in_day = tod - floor(tod / 86400.0) * 86400.0;
    return (uint32_t)(in_day * 1573040.0 / 86400.0);
}

void wipe_clock_field(int row, int col)
{
    for (int c = col; c < col + 8; ++c) vpc_memory()[0xB8000 + 2 * (row * 80 + c)] = '?';
}

bool clock_field_drawn(int row, int col)
{
    return row_text(row, col, 8).find('?') == std::string::npos;
}

void noop() {}

}  // namespace

TEST(Clock, FirstUpdateDrawsTheTimeWithLeadingZeros)
{
    struct Case { double time; const char *text; };
    const Case cases[] = {
        {9 * 3600 + 5 * 60 + 3.25, "09:05:03"},
        {23 * 3600 + 59 * 60 + 59.5, "23:59:59"},
        {12 * 3600.0 + 0.5, "12:00:00"},
        {1.0, "00:00:01"},
        {10 * 3600 + 10 * 60 + 10.0, "10:10:10"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        boot_at(c.time);
        clock_start(0, 70);
        put_text(0, 60, 20, 0x1E, "banner field........");
        clock_update();
        EXPECT_EQ(row_text(0, 70, 8), c.text);
        for (int col = 60; col < 80; ++col) EXPECT_EQ(row_attribute(0, col), 0x1E);
        EXPECT_EQ(row_text(0, 78, 2), "..");
    }
}

TEST(Clock, DrawsExactlyWhenTheTickCountChanges)
{
    boot_at(8 * 3600 + 0.3);
    clock_start(3, 20);
    uint32_t last_drawn = 0;
    int draws = 0;
    for (int i = 0; i < 5000; ++i) {
        wipe_clock_field(3, 20);
        // The tick count is read at the clock's first call into the machine.
        uint32_t ticks = ticks_at(vpc_now_us() + VPC_VIRTUAL_STEP_US);
        clock_update();
        bool expected = ticks != last_drawn;
        ASSERT_EQ(clock_field_drawn(3, 20), expected) << "update " << i;
        if (expected) {
            last_drawn = ticks;
            ++draws;
        }
    }
    EXPECT_GT(draws, 3);
}

TEST(Clock, TickCountZeroAtTheFirstUpdateDrawsNothing)
{
    // Only the measurement before it, so that the count is still 0 at the clock's read.
    VpcMachine m;
    m.start_time_of_day = 0.0;
    boot_with_scherm(m, nullptr);
    screen_measure();
    clock_start(0, 70);
    wipe_clock_field(0, 70);
    clock_update();
    EXPECT_FALSE(clock_field_drawn(0, 70));
    for (int i = 0; i < 2000 && !clock_field_drawn(0, 70); ++i) clock_update();
    EXPECT_EQ(row_text(0, 70, 8), "00:00:00");
}

TEST(Clock, DrawsAfterMidnightAndLeavesTheMidnightFlagForDos)
{
    boot_at(86400.0 - 0.2);
    clock_start(0, 70);
    clock_update();
    EXPECT_EQ(row_text(0, 70, 8), "23:59:59");
    EXPECT_EQ(vpc_memory()[0x470], 0);
    // Past midnight: the count drops to a small value, which still differs.
    while (vpc_now_us() < 300000) clock_update();
    EXPECT_EQ(row_text(0, 70, 8), "00:00:00");
    EXPECT_EQ(vpc_memory()[0x470], 1);
    // DOS, reading the tick count next, learns that a day has passed, once.
    PcRegs r = {};
    pc_int(0x1A, r);
    EXPECT_EQ(r.al(), 1);
    EXPECT_LT(((uint32_t)r.cx << 16 | r.dx), 10u);
    r = PcRegs{};
    pc_int(0x1A, r);
    EXPECT_EQ(r.al(), 0);
}

TEST(Clock, KeepsWritePositionCursorAndAttributes)
{
    boot_at(14 * 3600 + 15 * 60);
    clock_start(0, 70);
    put_cell(10, 10, 0x2F, 'x');
    cursor_show();
    VpcCursor before = vpc_cursor();
    clock_update();
    EXPECT_EQ(row_text(0, 70, 8), "14:15:00");
    EXPECT_EQ(row_attribute(0, 70), 0x73);
    VpcCursor after = vpc_cursor();
    EXPECT_EQ(after.row, before.row);
    EXPECT_EQ(after.col, before.col);
    put_char('y');
    EXPECT_EQ(vpc_cell(10, 11), 0x2F79);
}

TEST(Clock, RunsThroughTheIdleRegistryWithoutClockStartAtItsDefaultPlace)
{
    boot_at(7 * 3600 + 7 * 60 + 7);
    ASSERT_EQ(idle_register(clock_update), 0);
    idle_run();
    EXPECT_EQ(row_text(0, 70, 8), "07:07:07");
}

TEST(Clock, FullRegistryMeansNoClock)
{
    boot_at(7 * 3600);
    for (int i = 0; i < 4; ++i) ASSERT_EQ(idle_register(noop), 0);
    EXPECT_EQ(clock_start(0, 70), 1);
    for (int i = 0; i < 400; ++i) idle_run();
    EXPECT_EQ(row_text(0, 70, 8), "        ");
}

TEST(Clock, PlaceOutsideTheScreenWritesNothingOutside)
{
    struct Place { int16_t row, col; };
    const Place places[] = {{0, 89}, {0, 75}, {30, 0}, {-1, 70}, {24, -4}};
    int i = 0;
    for (const Place &p : places) {
        // A new tick count each time, or the clock would not draw again.
        boot_at(11 * 3600 + 10 * i++);
        clock_start(p.row, p.col);
        clock_update();
        EXPECT_EQ(vpc_stats().video_writes_outside, 0u);
        EXPECT_EQ(row_text(1, 0, 8), "        ");
    }
    // Only what falls inside the row is written.
    EXPECT_EQ(row_text(24, 0, 4), "0:40");
}
