#include "console/clock.h"

#include "common/idle.h"
#include "console/screen.h"
#include "pc/pc.h"

namespace {

struct ClockState {
    int16_t clock_row;
    int16_t clock_column;
    uint32_t clock_last_ticks;
};

ClockState c = {0, 70, 0};

// The midnight flag of the BIOS data area, which INT 1Ah function 00h hands out once and
// clears.
constexpr uint16_t BDA_SEGMENT = 0x40;
constexpr uint16_t BDA_MIDNIGHT_FLAG = 0x70;

void two_digits(char *out, uint8_t value)
{
    out[0] = (char)('0' + value / 10 % 10);
    out[1] = (char)('0' + value % 10);
}

}  // namespace

int16_t clock_start(int16_t row, int16_t column)
{
    c.clock_row = row;
    c.clock_column = column;
    return idle_register(clock_update);
}

void clock_update()
{
    PcRegs r = {};
    r.set_ah(0x00);
    pc_int(0x1A, r);
    // Reading the ticks took the midnight flag away from DOS, which would then not move
    // its date on; put it back for DOS to find.
    if (r.al() != 0) pc_pokeb(BDA_SEGMENT, BDA_MIDNIGHT_FLAG, r.al());
    uint32_t ticks = ((uint32_t)r.cx << 16) | r.dx;
    if (ticks == c.clock_last_ticks) return;

    r = PcRegs{};
    r.set_ah(0x2C);
    pc_int(0x21, r);
    char text[9];
    two_digits(text, r.ch());
    text[2] = ':';
    two_digits(text + 3, r.cl());
    text[5] = ':';
    two_digits(text + 6, r.dh());
    text[8] = '\0';
    put_chars(c.clock_row, c.clock_column, text);
    c.clock_last_ticks = ticks;
}
