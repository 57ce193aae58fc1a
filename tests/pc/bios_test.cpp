// The virtual PC's BIOS and DOS services as a program sees them through pc/pc.h.
#include <gtest/gtest.h>
#include <math.h>

#include "pc/pc.h"
#include "pc/virtual/vpc.h"

namespace {

PcRegs call(uint8_t number, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0)
{
    PcRegs r = {};
    r.ax = ax;
    r.bx = bx;
    r.cx = cx;
    r.dx = dx;
    pc_int(number, r);
    return r;
}

VpcMachine colour(int rows = 25)
{
    VpcMachine m;
    m.text_rows = rows;
    return m;
}

}  // namespace

TEST(VideoBios, ModesReportTheirColumnsAndUseTheirSegment)
{
    struct Case { uint8_t start; uint8_t set; uint8_t mode; uint8_t columns; uint32_t base; };
    const Case cases[] = {
        {3, 3, 3, 80, 0xB8000}, {3, 1, 1, 40, 0xB8000}, {3, 0, 0, 40, 0xB8000},
        {3, 2, 2, 80, 0xB8000}, {3, 7, 7, 80, 0xB0000}, {3, 0x81, 1, 40, 0xB8000},
        {7, 3, 7, 80, 0xB0000},   // a monochrome adapter has mode 7 only
        {1, 3, 3, 80, 0xB8000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << (int)c.start << " set " << (int)c.set);
        VpcMachine m;
        m.start_video_mode = c.start;
        vpc_boot(m);
        call(0x10, (uint16_t)(0x0000 | c.set));
        PcRegs r = call(0x10, 0x0F00);
        EXPECT_EQ(r.al(), c.mode);
        EXPECT_EQ(r.ah(), c.columns);
        EXPECT_EQ(vpc_columns(), c.columns);
        uint16_t segment = (uint16_t)(c.base >> 4);
        pc_pokew(segment, 2 * (uint16_t)(c.columns + 1), 0x1E41);
        EXPECT_EQ(vpc_cell(1, 1), 0x1E41);
        EXPECT_EQ(vpc_stats().video_writes_outside, 0u);
    }
}

TEST(VideoBios, SettingAModeClearsUnlessBit7AsksNotTo)
{
    vpc_boot(colour());
    pc_pokew(0xB800, 0, 0x4E58);
    call(0x10, 0x0083);
    EXPECT_EQ(vpc_cell(0, 0), 0x4E58);
    call(0x10, 0x0003);
    EXPECT_EQ(vpc_cell(0, 0), 0x0720);
}

TEST(VideoBios, WritesBeyondTheCurrentPageAreCounted)
{
    struct Case { uint8_t mode; uint16_t segment; uint16_t offset; bool outside; };
    const Case cases[] = {
        {3, 0xB800, 0, false}, {3, 0xB800, 3998, false}, {3, 0xB800, 4000, true},
        {3, 0xB000, 0, true}, {1, 0xB800, 1998, false}, {1, 0xB800, 2000, true},
        {7, 0xB000, 3998, false}, {7, 0xB800, 0, true}, {3, 0xB7FF, 0x000E, true},
        {3, 0xB7FF, 0x0010, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.segment << ":" << c.offset);
        VpcMachine m;
        m.start_video_mode = c.mode;
        vpc_boot(m);
        pc_pokew(c.segment, c.offset, 0x0741);
        EXPECT_EQ(vpc_stats().video_writes_outside, c.outside ? 2u : 0u);
        vpc_boot(m);
        uint16_t cells[2] = {0x0741, 0x0742};
        pc_copy_to_far(c.segment, c.offset, cells, 1);
        EXPECT_EQ(vpc_stats().video_writes_outside, c.outside ? 2u : 0u);
    }
}

TEST(VideoBios, CursorPositionAndShape)
{
    VpcMachine m;
    m.cursor_row = 4;
    m.cursor_col = 9;
    m.cursor_start_line = 0x20;
    m.cursor_end_line = 0x00;
    vpc_boot(m);
    PcRegs r = call(0x10, 0x0300);
    EXPECT_EQ(r.dh(), 4);
    EXPECT_EQ(r.dl(), 9);
    EXPECT_EQ(r.ch(), 0x20);
    EXPECT_EQ(r.cl(), 0x00);
    EXPECT_FALSE(vpc_cursor().visible());

    call(0x10, 0x0200, 0x0000, 0, 0x1734);
    call(0x10, 0x0100, 0, 0x0507);
    r = call(0x10, 0x0300);
    EXPECT_EQ(r.dx, 0x1734);
    EXPECT_EQ(r.cx, 0x0507);
    VpcCursor c = vpc_cursor();
    EXPECT_EQ(c.row, 0x17);
    EXPECT_EQ(c.col, 0x34);
    EXPECT_TRUE(c.visible());

    // Another page's cursor is its own.
    call(0x10, 0x0200, 0x0100, 0, 0x0102);
    EXPECT_EQ(call(0x10, 0x0300, 0x0100).dx, 0x0102);
    EXPECT_EQ(call(0x10, 0x0300, 0x0000).dx, 0x1734);

    // A mode set homes the cursor and gives the mode's own shape.
    call(0x10, 0x0003);
    r = call(0x10, 0x0300);
    EXPECT_EQ(r.dx, 0x0000);
    EXPECT_EQ(r.cx, 0x0607);
}

TEST(VideoBios, FontServiceGivesRowsWhereTheAdapterHasIt)
{
    struct Case { int rows; bool font; uint8_t preset; uint8_t dl; };
    const Case cases[] = {
        {25, true, 0x55, 24}, {50, true, 0x55, 49}, {43, true, 24, 42},
        {50, false, 24, 24}, {25, false, 0x55, 0x55},
    };
    for (const Case &c : cases) {
        VpcMachine m = colour(c.rows);
        m.font_service = c.font;
        vpc_boot(m);
        PcRegs r = call(0x10, 0x1130, 0x0000, 0, c.preset);
        EXPECT_EQ(r.dl(), c.dl) << c.rows << (c.font ? " with" : " without");
    }
}

TEST(VideoBios, EightByEightFontGivesFiftyRowsInEightyColumns)
{
    vpc_boot(colour());
    call(0x10, 0x1112);
    EXPECT_EQ(vpc_rows(), 50);
    EXPECT_EQ(call(0x10, 0x1130, 0, 0, 0).dl(), 49);
    EXPECT_EQ(call(0x10, 0x1130, 0, 0, 0).cx, 8);   // bytes per character of the 8x8 font
    pc_pokew(0xB800, 7998, 0x0741);
    EXPECT_EQ(vpc_stats().video_writes_outside, 0u);
    call(0x10, 0x0003);
    EXPECT_EQ(vpc_rows(), 25);
    EXPECT_EQ(call(0x10, 0x1130, 0, 0, 0).cx, 16);

    call(0x10, 0x0001);
    call(0x10, 0x1112);
    EXPECT_EQ(vpc_rows(), 25);

    VpcMachine m = colour();
    m.font_service = false;
    vpc_boot(m);
    call(0x10, 0x1112);
    EXPECT_EQ(vpc_rows(), 25);
}

TEST(EquipmentBios, Int11GivesTheWordOfTheMachine)
{
    const uint16_t words[] = {0x023D, 0x4463, 0x0000, 0xFFFF};
    for (uint16_t w : words) {
        VpcMachine m;
        m.equipment_word = w;
        vpc_boot(m);
        EXPECT_EQ(call(0x11, 0).ax, w);
        EXPECT_EQ(pc_peekw(0x40, 0x10), w);
    }
}

namespace {

struct Read { bool waiting; uint16_t word; };

Read check_key(bool enhanced)
{
    PcRegs r = call(0x16, enhanced ? 0x1100 : 0x0100);
    return {!r.zf(), r.ax};
}

uint16_t read_key(bool enhanced) { return call(0x16, enhanced ? 0x1000 : 0x0000).ax; }

}  // namespace

TEST(KeyboardBios, EnhancedAndStandardServicesGiveTheirOwnWords)
{
    struct Case { uint16_t stored; uint16_t enhanced; uint16_t standard; bool standard_drops; };
    const Case cases[] = {
        {0x49E0, 0x49E0, 0x4900, false},   // grey PgUp
        {0x4900, 0x4900, 0x4900, false},
        {0xE00D, 0xE00D, 0x1C0D, false},   // the numeric pad's Enter
        {0xE02F, 0xE02F, 0x352F, false},   // the numeric pad's /
        {0xE00A, 0xE00A, 0x1C0A, false},   // Ctrl with the numeric pad's Enter
        {0x8DE0, 0x8DE0, 0, true},         // Ctrl with the grey Up: enhanced only
        {0x1AF0, 0x1A00, 0, true},         // Alt-[: enhanced only, its filler given as 00h
        {0x1C0D, 0x1C0D, 0x1C0D, false},
        {0x8500, 0x8500, 0, true},         // F11
        {0x8600, 0x8600, 0, true},         // F12
        {0x4C00, 0x4C00, 0x4C00, false},
        {0x00E0, 0x00E0, 0x00E0, false},   // the character 0xE0 from the numeric pad
        {0x0000, 0x0000, 0x0000, false},   // Ctrl-Break
    };
    for (bool enhanced : {true, false}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << c.stored << (enhanced ? " 10h/11h" : " 00h/01h"));
            vpc_boot(VpcMachine{});
            vpc_type_key(c.stored);
            vpc_type_key(0x1E61);
            uint16_t expected = enhanced ? c.enhanced : c.standard;
            if (!enhanced && c.standard_drops) expected = 0x1E61;
            Read k = check_key(enhanced);
            EXPECT_TRUE(k.waiting);
            EXPECT_EQ(k.word, expected);
            EXPECT_EQ(read_key(enhanced), expected);
            if (expected != 0x1E61) {
                EXPECT_EQ(read_key(enhanced), 0x1E61);
            }
            EXPECT_FALSE(check_key(enhanced).waiting);
        }
    }
}

TEST(KeyboardBios, CheckLeavesTheKeyAndReadTakesIt)
{
    vpc_boot(VpcMachine{});
    EXPECT_FALSE(check_key(true).waiting);
    vpc_type_key(VPC_KEY_F3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(check_key(true).word, VPC_KEY_F3);
    EXPECT_FALSE(vpc_keyboard_buffer_empty());
    EXPECT_EQ(read_key(true), VPC_KEY_F3);
    EXPECT_TRUE(vpc_keyboard_buffer_empty());
    EXPECT_EQ(vpc_stats().key_checks, 4u);
}

TEST(KeyboardBios, EnhancedFlagFollowsTheMachine)
{
    for (bool enhanced : {true, false}) {
        VpcMachine m;
        m.enhanced_keyboard = enhanced;
        vpc_boot(m);
        EXPECT_EQ(pc_peekb(0x40, 0x96), enhanced ? 0x10 : 0x00);
    }
}

TEST(KeyboardBios, TypeAheadKeepsOrderAndHoldsFifteenKeys)
{
    vpc_boot(VpcMachine{});
    for (uint16_t i = 0; i < 20; ++i) vpc_type_key((uint16_t)(0x1000 + 'a' + i));
    EXPECT_EQ(pc_peekw(0x40, 0x1A), 0x1E);
    EXPECT_EQ(pc_peekw(0x40, 0x1C), 0x1E + 2 * 15);
    for (uint16_t i = 0; i < 15; ++i) EXPECT_EQ(read_key(true), 0x1000 + 'a' + i);
    EXPECT_TRUE(vpc_keyboard_buffer_empty());

    // Round the ring: the buffer wraps at its end and still holds 15.
    for (int round = 0; round < 3; ++round) {
        for (uint16_t i = 0; i < 16; ++i) vpc_type_key((uint16_t)(0x2000 + i));
        for (uint16_t i = 0; i < 15; ++i) ASSERT_EQ(read_key(false), 0x2000 + i);
        EXPECT_FALSE(check_key(false).waiting);
    }
}

namespace {

std::vector<uint16_t> program_keys;
int64_t first_key_at = -1;

int reading_program(int, char **)
{
    for (;;) {
        Read k = check_key(true);
        if (!k.waiting) continue;
        if (first_key_at < 0) first_key_at = vpc_now_us();
        uint16_t w = read_key(true);
        program_keys.push_back(w);
        if (w == VPC_KEY_F3) return 3;
    }
}

}  // namespace

TEST(KeyboardBios, KeyScriptDeliversEachKeyAfterAWait)
{
    vpc_boot(VpcMachine{});
    vpc_script_keys({VPC_KEY_GREY_PGDN, VPC_KEY_ENTER, VPC_KEY_F3});
    VpcRunResult run = vpc_run_main(reading_program, "reader", {});
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_EQ(program_keys, (std::vector<uint16_t>{VPC_KEY_GREY_PGDN, VPC_KEY_ENTER, VPC_KEY_F3}));
    EXPECT_EQ(run.screens.size(), 3u);
    EXPECT_GE(first_key_at, VPC_KEY_WAIT_US);
}

TEST(KeyboardBios, ScriptRunningOutStopsTheProgram)
{
    vpc_boot(VpcMachine{});
    vpc_script_keys({VPC_KEY_ENTER});
    VpcRunResult run = vpc_run_main(reading_program, "reader", {});
    EXPECT_FALSE(run.finished);
    EXPECT_EQ(program_keys, (std::vector<uint16_t>{VPC_KEY_ENTER}));
    EXPECT_EQ(run.screens.size(), 2u);
}

namespace {

uint32_t ticks_of(const PcRegs &r) { return (uint32_t)r.cx << 16 | r.dx; }

}  // namespace

TEST(TimeBios, MidnightFlagIsSetOnceAndClearedByTheRead)
{
    VpcMachine m;
    m.start_time_of_day = 86400.0 - 0.05;
    vpc_boot(m);
    PcRegs r = call(0x1A, 0x0000);
    EXPECT_EQ(r.al(), 0);
    EXPECT_GT(ticks_of(r), 0x1800B0u - 3);
    EXPECT_LT(ticks_of(r), 0x1800B0u);
    while (vpc_now_us() < 100000) pc_peekb(0, 0);
    r = call(0x1A, 0x0000);
    EXPECT_EQ(r.al(), 1);
    EXPECT_LT(ticks_of(r), 3u);
    r = call(0x1A, 0x0000);
    EXPECT_EQ(r.al(), 0);
    // A program may hand the flag back in the BIOS data area, for DOS to find.
    pc_pokeb(0x40, 0x70, 1);
    EXPECT_EQ(call(0x1A, 0x0000).al(), 1);
    EXPECT_EQ(call(0x1A, 0x0000).al(), 0);
}

// A host that hands the program a key steps the tick count on: the next reading is a tick
// past the last even within the same tick of time, once however often it is asked between
// two readings, again at every key after a reading (keys faster than the ticks), and it
// carries over midnight with the flag. A reading after a pause of more ticks than it is
// ahead finds it back on time.
TEST(TimeBios, TickCountSteppedOnRunsAheadUntilAPauseBringsItBack)
{
    struct Case { double start; bool midnight; } cases[] = {
        {12 * 3600 + 34 * 60 + 56.001, false},   // early in a tick: time is far from the next
        {86400.0 - 0.01, true},                  // the day's last tick
    };
    for (const Case &k : cases) {
        VpcMachine m;
        m.start_time_of_day = k.start;
        vpc_boot(m);
        EXPECT_EQ(vpc_last_tick_count(), -1);
        vpc_tick_count_step_on();   // nothing read yet: nothing to step past
        const uint32_t first = ticks_of(call(0x1A, 0x0000));
        EXPECT_EQ(ticks_of(call(0x1A, 0x0000)), first) << k.start;   // same tick of time
        vpc_tick_count_step_on();
        vpc_tick_count_step_on();   // twice before a reading: still one tick
        PcRegs r = call(0x1A, 0x0000);
        EXPECT_EQ(ticks_of(r), k.midnight ? 0u : first + 1) << k.start;
        EXPECT_EQ(r.al(), k.midnight ? 1 : 0) << k.start;
        EXPECT_EQ(vpc_last_tick_count(), vpc_tick_count_at(vpc_time_of_day())) << k.start;
        vpc_tick_count_step_on();   // a tick ahead of time already: one more
        EXPECT_EQ(ticks_of(call(0x1A, 0x0000)), k.midnight ? 1u : first + 2) << k.start;
        EXPECT_EQ(ticks_of(call(0x1A, 0x0000)), k.midnight ? 1u : first + 2) << k.start;
        const int64_t ahead = vpc_last_tick_count();
        // Time passes five ticks and more: the count is on time again, past where it was.
        while (vpc_now_us() < 300000) pc_peekb(0, 0);
        const uint32_t later = ticks_of(call(0x1A, 0x0000));
        EXPECT_GT(vpc_last_tick_count(), ahead) << k.start;
        EXPECT_GT(later, k.midnight ? 1u : first + 2) << k.start;
        EXPECT_EQ(vpc_last_tick_count(), (int64_t)floor(vpc_time_of_day() * 1573040.0 / 86400.0)) << k.start;
    }
}

TEST(TimeBios, DosTimeOfDayAgreesWithTheTicks)
{
    const double times[] = {0.0, 1.5, 3599.99, 12 * 3600 + 34 * 60 + 56, 86399.9};
    for (double t : times) {
        VpcMachine m;
        m.start_time_of_day = t;
        vpc_boot(m);
        for (int step = 0; step < 5; ++step) {
            PcRegs ticks = call(0x1A, 0x0000);
            PcRegs tod = call(0x21, 0x2C00);
            double from_ticks = ticks_of(ticks) * 65536.0 / 1193180.0;
            double from_dos = tod.ch() * 3600.0 + tod.cl() * 60.0 + tod.dh() + tod.dl() / 100.0;
            EXPECT_NEAR(from_dos, from_ticks, 0.06) << t;
            EXPECT_LT(tod.ch(), 24);
            EXPECT_LT(tod.cl(), 60);
            EXPECT_LT(tod.dh(), 60);
            EXPECT_LT(tod.dl(), 100);
            for (int i = 0; i < 2000; ++i) pc_peekb(0, 0);
        }
    }
}

TEST(TimeBios, VirtualTimeAdvancesAFixedStepPerCall)
{
    vpc_boot(VpcMachine{});
    int64_t before = vpc_now_us();
    for (int i = 0; i < 100; ++i) pc_peekb(0x40, 0);
    EXPECT_EQ(vpc_now_us() - before, 100 * VPC_VIRTUAL_STEP_US);
}

TEST(DosServices, SetAndGetInterruptVector)
{
    vpc_boot(VpcMachine{});
    PcRegs r = {};
    r.ax = 0x250C;
    r.ds = 0x1234;
    r.dx = 0x5678;
    pc_int(0x21, r);
    PcRegs g = call(0x21, 0x350C);
    EXPECT_EQ(g.es, 0x1234);
    EXPECT_EQ(g.bx, 0x5678);
    PcFarPtr v = vpc_vector(0x0C);
    EXPECT_EQ(v.segment, 0x1234);
    EXPECT_EQ(v.offset, 0x5678);
    EXPECT_EQ(pc_peekw(0, 0x0C * 4 + 2), 0x1234);
}
