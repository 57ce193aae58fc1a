#include "console/keyboard.h"

#include "common/idle.h"
#include "pc/pc.h"

namespace {

// -1 until the first key_ready; then 0 (services 01h/00h) or 1 (services 11h/10h).
int16_t keyboard_kind = -1;

}  // namespace

int16_t peek_byte(uint16_t segment, uint16_t offset)
{
    return pc_peekb(segment, offset);
}

int16_t enhanced_keyboard()
{
    return (peek_byte(0x40, 0x96) & 0x10) != 0 ? 1 : 0;
}

int16_t key_ready()
{
    if (keyboard_kind < 0) keyboard_kind = enhanced_keyboard();
    PcRegs r = {};
    r.set_ah(keyboard_kind != 0 ? 0x11 : 0x01);
    pc_int(0x16, r);
    // The key word itself may be 0 (Ctrl-Break): only the flag says whether a key waits.
    if (!r.zf()) return 1;
    idle_run();
    return 0;
}

uint16_t poll_key()
{
    if (key_ready() == 0) return 0;
    PcRegs r = {};
    r.set_ah(keyboard_kind != 0 ? 0x10 : 0x00);
    pc_int(0x16, r);
    uint16_t word = r.ax;
    if (word == 0) word = 0xFFFF;
    if ((word & 0xFF) == 0xE0) word = (uint16_t)(word & 0xFF00u);
    if ((word & 0xFF) != 0) return (uint16_t)(word & 0xFF);
    return word;
}

uint16_t get_key()
{
    for (;;) {
        uint16_t key = poll_key();
        if (key != 0) return key;
    }
}
