#include "console/keyboard.h"

#include <gtest/gtest.h>

#include "common/idle.h"
#include "console/clock.h"
#include "console/screen.h"
#include "console_support.h"
#include "pc/virtual/vpc.h"

namespace {

int idle_calls = 0;
void count_idle() { ++idle_calls; }

// The counter in every slot: one call per idle_run.
void count_every_idle_run()
{
    for (int i = 0; i < 4; ++i) ASSERT_EQ(idle_register(count_idle), 0);
}

VpcMachine keyboard_machine(bool enhanced)
{
    VpcMachine m;
    m.enhanced_keyboard = enhanced;
    return m;
}

struct KeyCase {
    uint16_t word;
    uint16_t enhanced_code;   // what get_key gives with each keyboard kind
    uint16_t standard_code;   // 0: the standard services drop the key
};

const KeyCase KEY_CASES[] = {
    {0x3D00, 0x3D00, 0x3D00},   // F3
    {0x4100, 0x4100, 0x4100},   // F7
    {0x4200, 0x4200, 0x4200},   // F8
    {0x4900, 0x4900, 0x4900},   // numeric-pad PgUp
    {0x49E0, 0x4900, 0x4900},   // grey PgUp
    {0x5100, 0x5100, 0x5100},   // numeric-pad PgDn
    {0x51E0, 0x5100, 0x5100},   // grey PgDn
    {0x48E0, 0x4800, 0x4800},   // grey Up
    {0x1C0D, 0x000D, 0x000D},   // Enter
    {0xE00D, 0x000D, 0x000D},   // grey Enter
    {0x011B, 0x001B, 0x001B},   // Esc
    {0x1E61, 0x0061, 0x0061},   // a
    {0x1EE0, 0x1E00, 0x1E00},   // 0xE0 meant as a character, with a scan code
    {0x0000, 0x00FF, 0x00FF},   // Ctrl-Break
    {0xE02F, 0x002F, 0x002F},   // the numeric pad's /
    {0x8DE0, 0x8D00, 0},        // Ctrl with the grey Up: enhanced keyboards only
    {0x1AF0, 0x1A00, 0},        // Alt-[
    {0x8500, 0x8500, 0},        // F11: enhanced keyboards only
    {0x8600, 0x8600, 0},        // F12
};

// The keyboard kind is decided once per run, so each kind has a test (a process) of its own.
void check_key_codes(bool enhanced)
{
    vpc_boot(keyboard_machine(enhanced));
    for (const KeyCase &c : KEY_CASES) {
        SCOPED_TRACE(testing::Message() << std::hex << "word 0x" << c.word);
        uint16_t expected = enhanced ? c.enhanced_code : c.standard_code;
        vpc_type_key(c.word);
        // A dropped key must not hold up the one behind it.
        vpc_type_key(0x2071);
        if (expected != 0) {
            EXPECT_EQ(get_key(), expected);
        }
        EXPECT_EQ(get_key(), 0x0071);
        EXPECT_TRUE(vpc_keyboard_buffer_empty());
    }
}

void check_00e0_is_lost(bool enhanced)
{
    vpc_boot(keyboard_machine(enhanced));
    vpc_type_key(0x00E0);
    EXPECT_EQ(poll_key(), 0);
    EXPECT_TRUE(vpc_keyboard_buffer_empty());
    vpc_type_key(0x00E0);
    vpc_type_key(VPC_KEY_F8);
    EXPECT_EQ(get_key(), KEY_F8);
}

}  // namespace

TEST(KeyCodes, EnhancedKeyboard) { check_key_codes(true); }
TEST(KeyCodes, StandardKeyboard) { check_key_codes(false); }
TEST(KeyCodes, KeyWord00E0IsTakenButNotDeliveredEnhanced) { check_00e0_is_lost(true); }
TEST(KeyCodes, KeyWord00E0IsTakenButNotDeliveredStandard) { check_00e0_is_lost(false); }

TEST(KeyReady, WaitingKeyStaysAndRunsNoIdleWork)
{
    vpc_boot(keyboard_machine(true));
    count_every_idle_run();
    vpc_type_key(VPC_KEY_F3);
    EXPECT_EQ(key_ready(), 1);
    EXPECT_EQ(key_ready(), 1);
    EXPECT_EQ(idle_calls, 0);
    EXPECT_FALSE(vpc_keyboard_buffer_empty());
    EXPECT_EQ(poll_key(), KEY_F3);
    EXPECT_TRUE(vpc_keyboard_buffer_empty());

    EXPECT_EQ(key_ready(), 0);
    EXPECT_EQ(idle_calls, 1);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(poll_key(), 0);
    EXPECT_EQ(idle_calls, 11);
}

TEST(KeyReady, CtrlBreakWordZeroCountsAsAKey)
{
    vpc_boot(keyboard_machine(false));
    count_every_idle_run();
    vpc_type_key(VPC_KEY_CTRL_BREAK);
    EXPECT_EQ(key_ready(), 1);
    EXPECT_EQ(idle_calls, 0);
    EXPECT_EQ(poll_key(), 0x00FF);
}

TEST(KeyboardKind, DecidedOnceAtTheFirstCheck)
{
    // Enhanced at the first check: F11 still arrives after the flag is cleared.
    vpc_boot(keyboard_machine(true));
    EXPECT_EQ(enhanced_keyboard(), 1);
    EXPECT_EQ(key_ready(), 0);
    vpc_memory()[0x496] = 0x00;
    EXPECT_EQ(enhanced_keyboard(), 0);
    vpc_type_key(VPC_KEY_F11);
    EXPECT_EQ(get_key(), 0x8500);
}

TEST(KeyboardKind, StandardStaysStandardWhenTheFlagAppears)
{
    vpc_boot(keyboard_machine(false));
    EXPECT_EQ(key_ready(), 0);
    vpc_memory()[0x496] = 0x10;
    vpc_type_key(VPC_KEY_F11);
    vpc_type_key(VPC_KEY_GREY_PGDN);
    EXPECT_EQ(get_key(), KEY_PGDN);
    EXPECT_TRUE(vpc_keyboard_buffer_empty());
}

TEST(KeyboardKind, OnlyBit4OfTheFlagByteCounts)
{
    const uint8_t flags[] = {0x10, 0xFF, 0x1F, 0xEF, 0x00, 0x01};
    for (uint8_t f : flags) {
        vpc_boot(keyboard_machine(false));
        vpc_memory()[0x496] = f;
        EXPECT_EQ(enhanced_keyboard(), (f & 0x10) ? 1 : 0) << (int)f;
        EXPECT_EQ(peek_byte(0x40, 0x96), f);
    }
    vpc_memory()[0xB8000 + 3] = 0xA5;
    EXPECT_EQ(peek_byte(0xB800, 3), 0xA5);
    EXPECT_EQ(peek_byte(0xB000, 0x8003), 0xA5);
}

TEST(TypeAhead, KeysArriveInTheOrderTyped)
{
    vpc_boot(keyboard_machine(true));
    const uint16_t words[] = {0x1E61, VPC_KEY_GREY_PGUP, VPC_KEY_F7, 0x1C0D, 0x3062, VPC_KEY_F3};
    const uint16_t codes[] = {0x0061, KEY_PGUP, KEY_F7, 0x000D, 0x0062, KEY_F3};
    for (uint16_t w : words) vpc_type_key(w);
    for (uint16_t c : codes) EXPECT_EQ(get_key(), c);
}

// The whole wait: the clock in slot 0 draws only on its turn, once every four empty polls,
// and there whenever the tick count has moved on.
TEST(GetKeyIdle, ClockRunsOnEveryFourthPollAndDrawsAtEveryTickChange)
{
    VpcMachine m;
    m.start_time_of_day = 10 * 3600 + 20 * 60 + 30;
    boot_with_scherm(m, nullptr);
    screen_open();
    ASSERT_EQ(clock_start(0, 70), 0);
    const int polls = 40000;
    int redraws = 0, off_turn = 0;
    for (int i = 0; i < polls; ++i) {
        vpc_memory()[0xB8000 + 2 * 77] = '?';
        ASSERT_EQ(poll_key(), 0);
        if (vpc_memory()[0xB8000 + 2 * 77] != '?') {
            ++redraws;
            if (i % 4 != 0) ++off_turn;
        }
    }
    EXPECT_EQ(off_turn, 0);
    // About 18.2 ticks a second of virtual time.
    double seconds = (double)vpc_now_us() / 1e6;
    double ticks = seconds * 1193180.0 / 65536.0;
    EXPECT_GE(redraws, (int)ticks - 1);
    EXPECT_LE(redraws, (int)ticks + 2);
    EXPECT_GT(redraws, 5);
    EXPECT_EQ(row_attribute(0, 70), 0x73);
}

namespace {

uint16_t received[8];
int received_count = 0;

int key_program(int, char **)
{
    screen_open();
    clock_start(0, 70);
    for (;;) {
        uint16_t key = get_key();
        received[received_count++] = key;
        if (key == KEY_F3 || received_count == 8) return 0;
    }
}

}  // namespace

TEST(GetKeyIdle, ScriptedKeysReachAWaitingProgram)
{
    VpcMachine m;
    vpc_boot(m);
    vpc_script_keys({VPC_KEY_GREY_PGDN, 0x1E61, VPC_KEY_F3});
    VpcRunResult run = vpc_run_main(key_program, "keys", {});
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 0);
    ASSERT_EQ(received_count, 3);
    EXPECT_EQ(received[0], KEY_PGDN);
    EXPECT_EQ(received[1], 0x0061);
    EXPECT_EQ(received[2], KEY_F3);
    ASSERT_EQ(run.screens.size(), 3u);
    // The clock ran during each wait: the screen it waited on shows the time.
    EXPECT_NE(run.screens[0].find("12:34:56"), std::string::npos) << run.screens[0];
    EXPECT_NE(run.screens[2].find("12:34:57"), std::string::npos) << run.screens[2];
}
