// The colours a VGA gives a text cell, as indices 0-15 of its text palette.
#ifndef PC_EXPORT_CELL_COLOURS_H
#define PC_EXPORT_CELL_COLOURS_H

#include <stdint.h>

// A flashing cell shows its glyph for 16 frames, then only its background for 16: a
// quarter of a second each at the VGA's 70 frames a second (rounded as the terminal does).
constexpr int FLASH_PHASE_MS = 250;

struct CellColours {
    uint8_t fg, bg;
};

// mono: the grey tones of a monochrome display (black, grey, white: palette entries 0, 7
// and 15) as it reads an attribute. flash_off: the phase in which flashing cells show only
// their background.
CellColours cell_colours(uint8_t attribute, bool mono, bool flash_off);

// A glyph drawn in its cell's background colour (concealed text among them) shows nothing.
bool glyph_shown(uint8_t attribute, bool mono);

// Palette entry 0-15 as 0xRRGGBB.
uint32_t palette_rgb(int index);

#endif
