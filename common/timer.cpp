#include "common/timer.h"

#include "common/idle.h"
#include "pc/pc.h"

namespace {

const double TICKS_PER_SECOND = 18.2;
// The midnight flag of the BIOS data area, which INT 1Ah function 00h hands out once and
// clears.
const uint16_t BDA_SEGMENT = 0x40;
const uint16_t BDA_MIDNIGHT_FLAG = 0x70;

struct TickTimer {
    int32_t base;
    int32_t last;
    int32_t length;
};

TickTimer timer;

// BIOS tick count since midnight. Reading it took the midnight flag away from DOS, which
// would then not move its date on; it is put back for DOS to find.
int32_t read_ticks()
{
    PcRegs r = {};
    r.ax = 0x0000;
    pc_int(0x1A, r);
    if (r.al() != 0) pc_pokeb(BDA_SEGMENT, BDA_MIDNIGHT_FLAG, r.al());
    return (int32_t)(((uint32_t)r.cx << 16) | r.dx);
}

}  // namespace

void timer_start(double seconds)
{
    timer.length = (int32_t)(seconds * TICKS_PER_SECOND + 1.0);
    int32_t now = read_ticks();
    timer.base = now;
    timer.last = now;
}

int16_t timer_expired()
{
    int32_t now = read_ticks();
    // The count only goes back at midnight. (The flag, left for DOS, would tell of the same
    // midnight at every reading.)
    if (now < timer.last) {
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
