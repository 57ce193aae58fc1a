#include "pc/export/cell_colours.h"

#include "pc/host/colors.h"

namespace {

constexpr uint8_t BLACK = 0, GREY = 7, WHITE = 15;

// A monochrome display knows black on black (hidden), reverse (black on the normal tone)
// and the normal and bright tones on black; every other combination shows as normal.
CellColours mono_colours(uint8_t attribute)
{
    uint8_t fg = attribute & 0x07, bright = attribute & 0x08, bg = (attribute >> 4) & 0x07;
    if (fg == 0 && bg == 7) return {BLACK, GREY};
    if (fg == 0 && bg == 0) return {BLACK, BLACK};
    return {bright ? WHITE : GREY, BLACK};
}

}  // namespace

CellColours cell_colours(uint8_t attribute, bool mono, bool flash_off)
{
    CellColours c = mono ? mono_colours(attribute) : CellColours{(uint8_t)(attribute & 0x0F), (uint8_t)((attribute >> 4) & 0x07)};
    if (flash_off && (attribute & 0x80) != 0) c.fg = c.bg;
    return c;
}

bool glyph_shown(uint8_t attribute, bool mono)
{
    CellColours c = cell_colours(attribute, mono, false);
    return c.fg != c.bg;
}

uint32_t palette_rgb(int index) { return host_vga_rgb(index); }
