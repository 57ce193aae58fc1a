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
// A key was taken since the terminal was last brought up to date; the program's reads of
// the tick count by then.
bool key_taken = false;
uint64_t tick_reads_at_key = 0;
// The tick count when the idle work last had its round before the terminal was brought up
// to date.
int64_t round_tick = -1;

double seconds_into_day(double time_of_day)
{
    return time_of_day - floor(time_of_day / SECONDS_PER_DAY) * SECONDS_PER_DAY;
}

// One microsecond past a change, so that the clock read then is on its far side.
int64_t just_past(int64_t now_us, double seconds_to_go) { return now_us + (int64_t)ceil(seconds_to_go * 1e6) + 1; }

// The program's idle work reads the tick count, has seen this tick already, and has had
// something to make good since (a key was taken).
bool idle_work_waits_for_a_tick()
{
    return key_taken && vpc_stats().tick_reads != tick_reads_at_key &&
           (int64_t)host_tick_count(vpc_time_of_day()) == round_tick;
}

}  // namespace

uint32_t host_tick_count(double time_of_day)
{
    return (uint32_t)(seconds_into_day(time_of_day) * VPC_TICKS_PER_DAY / SECONDS_PER_DAY);
}

HostWake host_next_tick(int64_t now_us, double time_of_day)
{
    double next = (double)(host_tick_count(time_of_day) + 1) * SECONDS_PER_DAY / VPC_TICKS_PER_DAY;
    return {just_past(now_us, next - seconds_into_day(time_of_day)), HostWakeReason::tick};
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
    key_taken = true;
    tick_reads_at_key = vpc_stats().tick_reads;
}

void host_wait_no_key(const HostWaitPorts &ports)
{
    if (idle_runs < IDLE_ROUND) {
        ++idle_runs;
        return;
    }
    if (idle_work_waits_for_a_tick()) {
        HostWake tick = host_next_tick(vpc_now_us(), vpc_time_of_day());
        if (ports.sleep_until(tick.at_us) == HostSleepEnd::keys) {
            host_wait_key_found();
        } else {
            idle_runs = 1;
        }
        return;
    }
    key_taken = false;
    round_tick = host_tick_count(vpc_time_of_day());
    for (;;) {
        HostShown shown = ports.show();
        if (shown.keys) {
            host_wait_key_found();
            return;
        }
        HostWake wake = host_next_wake(vpc_now_us(), vpc_time_of_day(), shown.flashing);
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
            break;
        }
        // This check's slot of idle work follows.
        idle_runs = 1;
        return;
    }
}
