// The tick timer against the virtual PC's BIOS clock, including the midnight roll-over.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <string>

#include "common/idle.h"
#include "common/timer.h"
#include "pc/pc.h"
#include "pc/virtual/vpc.h"

namespace {

constexpr int32_t TICKS_PER_DAY = 0x1800B0;
constexpr uint32_t BDA_MIDNIGHT_FLAG = 0x470;

// Tick count as the BIOS gives it, without taking the midnight flag from the timer.
int32_t peek_ticks()
{
    PcRegs r = {};
    pc_int(0x1A, r);
    if (r.al() != 0) vpc_memory()[BDA_MIDNIGHT_FLAG] = r.al();
    return (int32_t)(((uint32_t)r.cx << 16) | r.dx);
}

// Runs the machine to the first moment of the given tick, so that the next reading
// (one machine step later) sees it too.
void advance_to(int32_t tick)
{
    while (peek_ticks() != tick) {
    }
}

int32_t advance_to_next_tick()
{
    int32_t now = peek_ticks();
    int32_t next = (now + 1) % TICKS_PER_DAY;
    advance_to(next);
    return next;
}

void boot_at_tick(int32_t tick)
{
    VpcMachine m;
    m.start_time_of_day = ((double)tick + 0.5) * 86400.0 / TICKS_PER_DAY;
    vpc_boot(m);
}

struct LengthCase {
    double seconds;
    int32_t ticks;
};

class TimerLength : public ::testing::TestWithParam<LengthCase> {};

// The first reading at which the timer reports expiry lies exactly `ticks` after the
// start, and it keeps reporting expiry after that.
TEST_P(TimerLength, ExpiresAfterItsTickCount)
{
    boot_at_tick(1000);
    int32_t base = advance_to_next_tick();
    timer_start(GetParam().seconds);
    int32_t tick = base;
    while (timer_expired() == 0) {
        tick = advance_to_next_tick();
        ASSERT_LE(tick - base, GetParam().ticks) << "not expired in time";
    }
    EXPECT_EQ(tick - base, GetParam().ticks);
    advance_to_next_tick();
    EXPECT_EQ(timer_expired(), 1);
}

INSTANTIATE_TEST_SUITE_P(Seconds, TimerLength,
                         ::testing::Values(LengthCase{1.0, 19}, LengthCase{0.5, 10},
                                           LengthCase{2.0, 37}, LengthCase{0.0, 1},
                                           // 18.0 ticks a second would give 91 and 181.
                                           LengthCase{5.0, 92}, LengthCase{10.0, 183}));

TEST(Timer, NonPositiveLengthExpiresAtTheFirstTest)
{
    boot_at_tick(1000);
    timer_start(-1.0);
    EXPECT_EQ(timer_expired(), 1);
}

TEST(Timer, StartReplacesARunningTimer)
{
    boot_at_tick(1000);
    timer_start(-1.0);
    timer_start(1.0);
    EXPECT_EQ(timer_expired(), 0);
}

// Length 19 started 10 ticks before midnight; read 5 ticks after the start, then at
// tick 2 of the next day: 14 ticks are left from there, so it expires from tick 16 on.
// The same must hold when another reader of the BIOS clock took the midnight flag.
class TimerMidnight : public ::testing::TestWithParam<bool> {};

TEST_P(TimerMidnight, CountsTheTicksBeforeMidnight)
{
    const bool flag_taken_by_another_reader = GetParam();
    boot_at_tick(TICKS_PER_DAY - 10);
    int32_t base = peek_ticks();
    ASSERT_EQ(base, TICKS_PER_DAY - 10);
    timer_start(1.0);
    advance_to(base + 5);
    EXPECT_EQ(timer_expired(), 0);
    advance_to(2);
    ASSERT_EQ(vpc_memory()[BDA_MIDNIGHT_FLAG], 1);
    if (flag_taken_by_another_reader) {
        PcRegs r = {};
        pc_int(0x1A, r);
        ASSERT_EQ(r.al(), 1);
    }
    EXPECT_EQ(timer_expired(), 0);
    // The flag is DOS's, to move its date on: the timer leaves it where it found it.
    EXPECT_EQ(vpc_memory()[BDA_MIDNIGHT_FLAG], flag_taken_by_another_reader ? 0 : 1);
    advance_to(15);
    EXPECT_EQ(timer_expired(), 0);
    advance_to(16);
    EXPECT_EQ(timer_expired(), 1);
    advance_to(17);
    EXPECT_EQ(timer_expired(), 1);
}

INSTANTIATE_TEST_SUITE_P(Flag, TimerMidnight, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &param) {
                             return param.param ? std::string("TakenByAnotherReader")
                                               : std::string("SeenByTheTimer");
                         });

int idle_calls = 0;
int32_t idle_start_tick = 0;

void count_idle_call() { ++idle_calls; }

// An idle function that reads the BIOS clock itself, and so takes the midnight flag
// whenever midnight passes between two tests of the timer.
void read_clock_when_idle()
{
    ++idle_calls;
    PcRegs r = {};
    pc_int(0x1A, r);
    int32_t now = (int32_t)(((uint32_t)r.cx << 16) | r.dx);
    int32_t waited = (now - idle_start_tick + TICKS_PER_DAY) % TICKS_PER_DAY;
    if (waited > 100) {
        ADD_FAILURE() << "the wait did not end, " << waited << " ticks after the start";
        _Exit(1);
    }
}

void register_everywhere(IdleCallback f)
{
    for (int i = 0; i < 4; ++i) ASSERT_EQ(idle_register(f), 0);
}

// What the machine saw during a wait, in order: 'M' for a call into the machine (here
// only the BIOS clock readings), 'i' for a call of the idle function.
std::string wait_trace;

void note_machine_call() { wait_trace += 'M'; }

void note_idle_call()
{
    ++idle_calls;
    wait_trace += 'i';
}

// The timer's start reads the clock, then every pass tests the timer (one clock reading)
// and, when not expired, runs idle work once: "MM", then "iM" per pass, and nothing after
// the reading that found it expired.
TEST(TimerWait, RunsIdleWorkOnEveryPassAndEndsOnTime)
{
    boot_at_tick(1000);
    register_everywhere(note_idle_call);
    int32_t base = advance_to_next_tick();
    vpc_set_host_hooks(VpcHostHooks{nullptr, note_machine_call});
    timer_wait(1.0);
    vpc_set_host_hooks(VpcHostHooks{nullptr, nullptr});
    EXPECT_EQ(peek_ticks() - base, 19);
    EXPECT_GT(idle_calls, 19);
    std::string expected = "MM";
    for (int i = 0; i < idle_calls; ++i) expected += "iM";
    EXPECT_EQ(wait_trace, expected);
}

TEST(TimerWait, TestsBeforeTheFirstIdleCall)
{
    boot_at_tick(1000);
    register_everywhere(count_idle_call);
    timer_wait(-1.0);
    EXPECT_EQ(idle_calls, 0);
}

TEST(TimerWait, EndsAcrossMidnightWhenAnIdleReaderTakesTheFlag)
{
    boot_at_tick(TICKS_PER_DAY - 10);
    register_everywhere(read_clock_when_idle);
    idle_start_tick = peek_ticks();
    timer_wait(1.0);
    int32_t now = peek_ticks();
    // 9 ticks counted up to the last reading before midnight, 10 after the first one.
    EXPECT_EQ(now, 10);
    EXPECT_GT(idle_calls, 0);
}

}  // namespace
