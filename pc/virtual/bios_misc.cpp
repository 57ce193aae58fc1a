// INT 11h equipment word, INT 1Ah tick count, INT 21h time of day and interrupt vectors.
#include <math.h>

#include "pc/virtual/internal.h"

namespace vpcx {

namespace {

// The tick counter wraps at 0x1800B0 ticks a day.
constexpr double TICKS_PER_DAY = VPC_TICKS_PER_DAY;
constexpr double SECONDS_PER_DAY = 86400.0;

// The midnight flag lives in the BIOS data area, where a program may also put it back.
constexpr uint32_t BDA_MIDNIGHT_FLAG = 0x470;

int64_t tick_count_of_time(double time_of_day)
{
    const int64_t day = (int64_t)floor(time_of_day / SECONDS_PER_DAY);
    const double in_day = time_of_day - (double)day * SECONDS_PER_DAY;
    return day * (int64_t)TICKS_PER_DAY + (int64_t)(in_day * TICKS_PER_DAY / SECONDS_PER_DAY);
}

int64_t days_seen_by_tick_reader = 0;
int64_t last_tick_count = -1;
// Ticks the count runs ahead of time, from steps at keys.
int64_t ticks_ahead = 0;

}  // namespace

void bios_equipment(PcRegs &r)
{
    r.ax = rd16(BDA_EQUIPMENT);
}

void bios_time(PcRegs &r)
{
    if (r.ah() != 0x00) return;
    ++stats.tick_reads;
    const double now = time_of_day_seconds();
    const int64_t count = vpc_tick_count_at(now);
    ticks_ahead = count - tick_count_of_time(now);
    last_tick_count = count;
    const int64_t day = count / (int64_t)TICKS_PER_DAY;
    const uint32_t ticks = (uint32_t)(count - day * (int64_t)TICKS_PER_DAY);
    r.cx = (uint16_t)(ticks >> 16);
    r.dx = (uint16_t)ticks;
    // The midnight flag: set when a day has passed since the last reading; reading clears it.
    if (day > days_seen_by_tick_reader) wr8(BDA_MIDNIGHT_FLAG, 1);
    days_seen_by_tick_reader = day;
    r.set_al(rd8(BDA_MIDNIGHT_FLAG));
    wr8(BDA_MIDNIGHT_FLAG, 0);
}

void dos_services(PcRegs &r)
{
    switch (r.ah()) {
    case 0x25: {  // set interrupt vector AL to DS:DX
        uint32_t v = (uint32_t)r.al() * 4;
        wr16(v, r.dx);
        wr16(v + 2, r.ds);
        break;
    }
    case 0x35: {  // get interrupt vector AL into ES:BX
        uint32_t v = (uint32_t)r.al() * 4;
        r.bx = rd16(v);
        r.es = rd16(v + 2);
        break;
    }
    case 0x2C: {  // time of day
        double tod = time_of_day_seconds();
        double in_day = tod - floor(tod / SECONDS_PER_DAY) * SECONDS_PER_DAY;
        int64_t hundredths = (int64_t)(in_day * 100.0);
        int64_t seconds = hundredths / 100;
        r.set_ch((uint8_t)(seconds / 3600));
        r.set_cl((uint8_t)(seconds / 60 % 60));
        r.set_dh((uint8_t)(seconds % 60));
        r.set_dl((uint8_t)(hundredths % 100));
        break;
    }
    default:
        break;
    }
}

void time_reset_midnight_reader()
{
    days_seen_by_tick_reader = 0;
    last_tick_count = -1;
    ticks_ahead = 0;
}

}  // namespace vpcx

int64_t vpc_tick_count_at(double time_of_day)
{
    using namespace vpcx;
    const int64_t in_time = tick_count_of_time(time_of_day);
    const int64_t count = in_time + ticks_ahead;
    // Ahead of time, and more than a tick since the last reading: back towards time, yet
    // still a tick past that reading.
    if (ticks_ahead > 0 && last_tick_count >= 0 && count > last_tick_count + 1) {
        return last_tick_count + 1 > in_time ? last_tick_count + 1 : in_time;
    }
    return count;
}

int64_t vpc_last_tick_count() { return vpcx::last_tick_count; }

void vpc_tick_count_step_on()
{
    using namespace vpcx;
    if (last_tick_count < 0) return;
    const int64_t in_time = tick_count_of_time(time_of_day_seconds());
    if (in_time + ticks_ahead <= last_tick_count) ticks_ahead = last_tick_count + 1 - in_time;
}
