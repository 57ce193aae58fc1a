// Keys through the BIOS keyboard services, as 16-bit key codes: the character alone, or the
// scan code times 256 for a key without one. Idle work runs while it waits.
#ifndef CONSOLE_KEYBOARD_H
#define CONSOLE_KEYBOARD_H

#include <stdint.h>

enum : uint16_t {
    KEY_F3 = 0x3D00,
    KEY_F7 = 0x4100,
    KEY_F8 = 0x4200,
    KEY_PGUP = 0x4900,
    KEY_PGDN = 0x5100
};

int16_t key_ready();
uint16_t poll_key();
uint16_t get_key();
int16_t enhanced_keyboard();
int16_t peek_byte(uint16_t segment, uint16_t offset);

#endif
