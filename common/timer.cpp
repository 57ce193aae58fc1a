#include "common/timer.h"

#include "common/idle.h"
#include "pc/pc.h"

namespace {

const double TICKS_PER_SECOND = 18.2;

struct TickTimer {
    int32_t base;
    int32_t last;
    int32_t length;
};

TickTimer timer;

// BIOS tick count since midnight; *midnight is set when the day rolled over since the
// last reading of the BIOS clock (by anyone).
int32_t read_ticks(bool *midnight)
{
    PcRegs r = {};
    r.ax = 0x0000;
    pc_int(0x1A, r);
    *midnight = r.al() != 0;
    return (int32_t)(((uint32_t)r.cx << 16) | r.dx);
}

}  // namespace

void timer_start(double seconds)
{
    timer.length = (int32_t)(seconds * TICKS_PER_SECOND + 1.0);
    bool midnight;
    int32_t now = read_ticks(&midnight);
    timer.base = now;
    timer.last = now;
}

int16_t timer_expired()
{
    bool midnight;
    int32_t now = read_ticks(&midnight);
    // The count only goes back at midnight: if another reader of the clock took the
    // midnight flag first, the backward step tells us instead.
    if (midnight || now < timer.last) {
        timer.length -= timer.last - timer.base;
        timer.base = now;
    }
    timer.last = now;
    return now - timer.base >= timer.length ? 1 : 0;
}

void timer_wait(double seconds)
{
    timer_start(seconds);
    while (timer_expired() == 0) {
        idle_run();
    }
}
