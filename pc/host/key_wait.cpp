#include "pc/host/key_wait.h"

#include <math.h>

#include "pc/virtual/vpc.h"

namespace {

// The program's idle registry serves one of its four slots per empty check: four checks
// give every slot (the clock's among them) one run.
constexpr int IDLE_ROUND = 4;

constexpr double SECONDS_PER_DAY = 86400.0;

// Slots of idle work run since the last change.
int idle_runs = 0;

// One microsecond past a change, so that the clock read then is on its far side.
int64_t just_past(int64_t now_us, double seconds_to_go) { return now_us + (int64_t)ceil(seconds_to_go * 1e6) + 1; }

// A wake for the clock's new second finds the idle work at a new tick too: a key shortly
// before the second may have had the count read in the tick the second falls in.
HostWake past_a_new_tick(HostWake wake, int64_t now_us, double time_of_day)
{
    const double at = time_of_day + (double)(wake.at_us - now_us) / 1e6;
    if (vpc_last_tick_count() < 0 || vpc_tick_count_at(at) != vpc_last_tick_count()) return wake;
    HostWake tick = host_next_tick(now_us, time_of_day);
    return tick.at_us > wake.at_us ? tick : wake;
}

}  // namespace

HostWake host_next_tick(int64_t now_us, double time_of_day)
{
    // The tick count steps on with each tick of time (counted on past midnight), however
    // far ahead of time keys have taken it.
    const double scaled = time_of_day * VPC_TICKS_PER_DAY / SECONDS_PER_DAY;
    const double next = (floor(scaled) + 1.0) * SECONDS_PER_DAY / VPC_TICKS_PER_DAY;
    const double to_go = next > time_of_day ? next - time_of_day : 0.0;
    return {just_past(now_us, to_go), HostWakeReason::tick};
}

HostWake host_next_wake(int64_t now_us, double time_of_day, bool flashing)
{
    const int64_t per_second = flashing ? 1000 / HOST_FLASH_PHASE_MS : 1;
    const double scaled = time_of_day * (double)per_second;
    const int64_t next = (int64_t)floor(scaled) + 1;
    HostWake w;
    w.at_us = just_past(now_us, ((double)next - scaled) / (double)per_second);
    w.reason = next % per_second == 0 ? HostWakeReason::clock_second : HostWakeReason::flash_phase;
    return w;
}

void host_wait_key_found()
{
    idle_runs = 0;
    vpc_tick_count_step_on();
}

void host_wait_no_key(const HostWaitPorts &ports)
{
    if (idle_runs < IDLE_ROUND) {
        ++idle_runs;
        return;
    }
    for (;;) {
        HostShown shown = ports.show();
        if (shown.keys) {
            host_wait_key_found();
            return;
        }
        HostWake wake = host_next_wake(vpc_now_us(), vpc_time_of_day(), shown.flashing);
        if (wake.reason == HostWakeReason::clock_second) wake = past_a_new_tick(wake, vpc_now_us(), vpc_time_of_day());
        switch (ports.sleep_until(wake.at_us)) {
        case HostSleepEnd::keys:
            host_wait_key_found();
            return;
        case HostSleepEnd::terminal:
            continue;
        case HostSleepEnd::time:
            // A new flash phase is the host's own to show; a new second is the program's.
            if (wake.reason == HostWakeReason::flash_phase) continue;
            break;
        case HostSleepEnd::signal:
        case HostSleepEnd::machine:
            break;
        }
        // This check's slot of idle work follows.
        idle_runs = 1;
        return;
    }
}
