// The host's answer to the program's keyboard checks, on virtual time: the program's own
// wait for a key (its polling loop, the idle registry and the on-screen clock) runs against
// the host's wait, whose sleeps let virtual time pass at once. When does the process wake,
// does the clock show the right second whenever the terminal is brought up to date, does a
// key act at once.
#include "pc/host/key_wait.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "console/clock.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "pc/virtual/vpc.h"

namespace {

// key_during_update: typed while the terminal is being brought up to date (the first
// time at or after at_s), so that the update finds it.
enum class Event { key, resize, key_during_update };
struct Scripted {
    double at_s;   // seconds after the machine's boot
    Event kind;
    uint16_t key_word;
};

struct Shown {
    int64_t at_us;
    std::string clock, time_of_day;
    uint64_t key_checks;
    bool found_key;
};
struct Slept {
    int64_t until_us;
    HostSleepEnd end;
    size_t shown_before;   // how many times the terminal had been brought up to date
};

std::vector<Scripted> script;
size_t next_event = 0;
std::vector<Shown> shown;
std::vector<Slept> slept;

bool any_flashing_cell()
{
    for (int r = 0; r < vpc_rows(); ++r) {
        for (int c = 0; c < vpc_columns(); ++c) {
            if (vpc_cell(r, c) & 0x8000) return true;
        }
    }
    return false;
}

std::string clock_text()
{
    std::string s;
    for (int c = 70; c < 78; ++c) s += (char)(vpc_cell(0, c) & 0xFF);
    return s;
}

std::string time_text(double time_of_day)
{
    long s = (long)floor(time_of_day);
    s %= 86400;
    char text[16];
    snprintf(text, sizeof text, "%02ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

int64_t event_us(const Scripted &e) { return (int64_t)llround(e.at_s * 1e6); }

HostShown show()
{
    if (next_event < script.size() && script[next_event].kind == Event::key_during_update &&
        event_us(script[next_event]) <= vpc_now_us()) {
        // Typed now: this update is when it comes.
        script[next_event].at_s = (double)vpc_now_us() / 1e6;
        vpc_type_key(script[next_event++].key_word);
    }
    const bool keys = !vpc_keyboard_buffer_empty();
    shown.push_back({vpc_now_us(), clock_text(), time_text(vpc_time_of_day()), vpc_stats().key_checks, keys});
    return {keys, any_flashing_cell()};
}

// Time passes at once: up to the next scripted event, or to the moment asked for.
HostSleepEnd sleep_until(int64_t at_us)
{
    HostSleepEnd end = HostSleepEnd::time;
    int64_t until = at_us;
    if (next_event < script.size() && script[next_event].kind != Event::key_during_update &&
        event_us(script[next_event]) < at_us) {
        const Scripted &e = script[next_event++];
        until = event_us(e);
        if (e.kind == Event::key) {
            vpc_type_key(e.key_word);
            end = HostSleepEnd::keys;
        } else {
            end = HostSleepEnd::terminal;
        }
    }
    vpc_pass_time(until - vpc_now_us());
    slept.push_back({vpc_now_us(), end, shown.size()});
    return end;
}

const HostWaitPorts PORTS = {show, sleep_until};

void on_key_check()
{
    if (!vpc_keyboard_buffer_empty()) {
        host_wait_key_found();
    } else {
        host_wait_no_key(PORTS);
    }
}

struct Case {
    const char *name;
    double start;                 // time of day
    bool flashing;
    std::vector<Scripted> events; // the last is F3
    std::vector<int> sleep_ends_ms;
    bool clock = true;            // false: no idle work at all
};

double hms(int h, int m, double s) { return h * 3600 + m * 60 + s; }

Scripted F3_AT(double s) { return {s, Event::key, VPC_KEY_F3}; }

class KeyWait : public ::testing::TestWithParam<Case> {};

}  // namespace

TEST_P(KeyWait, SleepsUntilTheNextChangeAndTheClockIsRightWheneverTheTerminalIsUpdated)
{
    const Case &k = GetParam();
    VpcMachine m;
    m.start_time_of_day = k.start;
    unsetenv("SCHERM");
    vpc_boot(m);
    screen_open();
    if (k.clock) clock_start(0, 70);
    if (k.flashing) put_cell(5, 5, 0x8E, 'F');
    script = k.events;
    next_event = 0;
    shown.clear();
    slept.clear();
    vpc_set_host_hooks({on_key_check, nullptr});

    const int64_t start_us = 0;   // the boot, when the time of day was k.start
    std::vector<uint16_t> keys;
    std::vector<int64_t> key_times;
    do {
        keys.push_back(get_key());
        key_times.push_back(vpc_now_us() - start_us);
        // As a page turn does: the frame comes back without the time, until the clock's
        // next run at a new tick.
        put_chars(0, 70, "        ");
    } while (keys.back() != VPC_KEY_F3);

    // Every key is taken at once, when it comes.
    std::vector<uint16_t> typed;
    for (const Scripted &e : k.events) {
        if (e.kind != Event::resize) typed.push_back((e.key_word & 0xFF) != 0 ? e.key_word & 0xFF : e.key_word);
    }
    EXPECT_EQ(keys, typed);
    for (size_t i = 0, n = 0; i < script.size(); ++i) {
        if (script[i].kind == Event::resize) continue;
        EXPECT_NEAR((double)key_times[n++], (double)event_us(script[i]), 2000.0) << "key " << i;
    }
    // The page each key brings is on the terminal at once (the clock's check below: with
    // its clock).
    for (size_t n = 0; n + 1 < key_times.size(); ++n) {
        const Shown *next = nullptr;
        for (const Shown &s : shown) {
            if (s.at_us >= key_times[n]) {
                next = &s;
                break;
            }
        }
        ASSERT_NE(next, nullptr) << "key " << n;
        EXPECT_LT(next->at_us - key_times[n], 5000) << "key " << n << " at " << key_times[n] << " us";
    }
    // The process wakes when the scripted events come and otherwise just past the changes
    // that time brings: the clock's seconds, and while cells flash their quarter seconds.
    std::vector<int> ends;
    for (const Slept &s : slept) ends.push_back((int)((s.until_us - start_us + 500) / 1000));
    EXPECT_EQ(ends, k.sleep_ends_ms);
    for (const Slept &s : slept) {
        if (s.end != HostSleepEnd::time) continue;
        double tod = k.start + (double)(s.until_us - start_us) / 1e6;
        double scaled = tod * (k.flashing ? 4 : 1), ticks = tod * VPC_TICKS_PER_DAY / 86400.0;
        EXPECT_TRUE(scaled - floor(scaled) < 1e-5 || ticks - floor(ticks) < 1e-4) << s.until_us;
    }
    // Whenever the terminal is brought up to date, the clock shows the time it is.
    ASSERT_FALSE(shown.empty());
    for (const Shown &s : shown) {
        EXPECT_EQ(s.clock, k.clock ? s.time_of_day : "        ") << "at " << s.at_us - start_us << " us";
    }
    // Between two sleeps the program looks at the keyboard a handful of times, not in a
    // busy loop; a flash phase or a resize alone wakes only the host.
    for (size_t i = 1; i < shown.size(); ++i) {
        if (shown[i - 1].found_key) continue;   // no sleep: the key's page came next
        std::vector<const Slept *> between;
        for (const Slept &z : slept) {
            if (z.shown_before == i) between.push_back(&z);
        }
        ASSERT_FALSE(between.empty()) << i;
        uint64_t checks = shown[i].key_checks - shown[i - 1].key_checks;
        EXPECT_LE(checks, 6 * between.size()) << "at " << shown[i].at_us - start_us << " us";
        const Slept &last = *between.back();
        bool host_alone = last.end == HostSleepEnd::terminal ||
                          (last.end == HostSleepEnd::time &&
                           fmod(k.start + (double)(last.until_us - start_us) / 1e6, 1.0) > 1e-5 && k.flashing);
        if (host_alone && between.size() == 1) {
            EXPECT_EQ(checks, 0u) << "at " << shown[i].at_us - start_us << " us";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyWait,
    ::testing::Values(
        Case{"NoFlashingCells", hms(12, 34, 56.25), false, {F3_AT(3.0)}, {750, 1750, 2750, 3000}},
        Case{"FlashingCells", hms(12, 34, 56.25), true, {F3_AT(1.9)}, {250, 500, 750, 1000, 1250, 1500, 1750, 1900}},
        Case{"AKeyMidWait", hms(12, 34, 56.25), false, {{1.3, Event::key, 0x2D78}, F3_AT(2.0)}, {750, 1300, 1750, 2000}},
        Case{"AResize", hms(12, 34, 56.25), false, {{0.5, Event::resize, 0}, F3_AT(1.0)}, {500, 750, 1000}},
        Case{"TheClocksSecondBoundary", hms(12, 34, 56.8), false, {F3_AT(1.5)}, {200, 1200, 1500}},
        Case{"Midnight", hms(23, 59, 59.5), false, {F3_AT(1.25)}, {500, 1250}},
        // A key in the tick in which the clock last ran: the tick count steps on, the clock
        // is back on the page at once and the page is shown at once, as without a clock.
        Case{"AKeyInTheTickOfTheClocksLastRun", hms(12, 34, 56.25), false, {{0.76, Event::key, 0x2D78}, F3_AT(2.0)},
             {750, 760, 1750, 2000}},
        // A key in the tick the clock's next second falls in (12:34:58 is 11 ms into its
        // tick): the wake for that second waits for the next tick, when the clock can draw.
        Case{"AKeyJustBeforeTheClocksNextSecond", hms(12, 34, 57.25), false, {{0.745, Event::key, 0x2D78}, F3_AT(2.0)},
             {745, 794, 1750, 2000}},
        Case{"AKeyInTheSameTickWithoutAClock", hms(12, 34, 56.25), false, {{0.76, Event::key, 0x2D78}, F3_AT(2.0)},
             {750, 760, 1750, 2000}, false},
        // A key 21 ms into the tick in which the clock drew its last second: the tick count
        // steps on, so the clock is back on the new page at once.
        Case{"AKeyInsideTheTickOfTheClocksLastRun", hms(12, 34, 57.25), false, {{0.76, Event::key, 0x2D78}, F3_AT(2.0)},
             {750, 760, 1750, 2000}},
        // A held PgDn: two keys within one tick, each page at once with its clock.
        Case{"TwoKeysWithinOneTick", hms(12, 34, 57.25), false,
             {{0.76, Event::key, VPC_KEY_PGDN}, {0.77, Event::key, VPC_KEY_PGDN}, F3_AT(2.0)}, {750, 760, 770, 1750, 2000}},
        // Keys every 5 ms across several ticks and the clock's next second.
        Case{"KeysFasterThanTheTicks", hms(12, 34, 57.6), false,
             {{0.38, Event::key, 'a'}, {0.385, Event::key, 'b'}, {0.39, Event::key, 'c'}, {0.395, Event::key, 'd'}, {0.4, Event::key, 'e'}, {0.405, Event::key, 'f'}, {0.41, Event::key, 'g'}, {0.415, Event::key, 'h'}, {0.42, Event::key, 'i'}, {0.425, Event::key, 'j'}, {0.43, Event::key, 'k'}, {0.435, Event::key, 'l'}, {0.44, Event::key, 'm'}, {0.445, Event::key, 'n'}, {0.45, Event::key, 'o'}, {0.455, Event::key, 'p'}, F3_AT(1.5)},
             {380, 385, 390, 395, 400, 405, 410, 415, 420, 425, 430, 435, 440, 445, 450, 455, 1400, 1500}},
        // A key that the update of the terminal finds acts at once, without a sleep first.
        Case{"AKeyFoundWhileTheTerminalIsUpdated", hms(12, 34, 56.25), false,
             {{0.75, Event::key_during_update, 0x2D78}, F3_AT(2.0)}, {750, 1750, 2000}}),
    [](const ::testing::TestParamInfo<Case> &p) { return std::string(p.param.name); });

TEST(KeyWait, TheNextWakeIsJustPastTheNextSecondOrFlashPhase)
{
    struct Wake { double time_of_day; bool flashing; int64_t in_us; HostWakeReason reason; } cases[] = {
        {hms(12, 0, 0.25), false, 750001, HostWakeReason::clock_second},
        {hms(12, 0, 0.25), true, 250001, HostWakeReason::flash_phase},
        {hms(12, 0, 0.8), true, 200001, HostWakeReason::clock_second},
        {hms(12, 0, 7.0), false, 1000001, HostWakeReason::clock_second},   // on the second: the next one
        {hms(23, 59, 59.999), false, 1001, HostWakeReason::clock_second},   // midnight
        {86400.0 + 3.5, false, 500001, HostWakeReason::clock_second},        // a day after the boot
    };
    for (const Wake &w : cases) {
        HostWake got = host_next_wake(1000, w.time_of_day, w.flashing);
        EXPECT_NEAR((double)(got.at_us - 1000), (double)w.in_us, 1.0) << w.time_of_day;
        EXPECT_EQ(got.reason, w.reason) << w.time_of_day;
    }
}
