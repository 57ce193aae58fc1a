#include "pc/export/cell_colours.h"

#include "pc/picture/colors.h"

CellColours cell_colours(uint8_t attribute, bool mono, bool flash_off)
{
    // A monochrome display's black, grey and white tones are palette entries 0, 7 and 15.
    const uint8_t shown = mono ? host_mono_attribute(attribute) : attribute;
    CellColours c = {(uint8_t)(shown & 0x0F), (uint8_t)((shown >> 4) & 0x07)};
    if (flash_off && (attribute & 0x80) != 0) c.fg = c.bg;
    return c;
}

bool glyph_shown(uint8_t attribute, bool mono)
{
    CellColours c = cell_colours(attribute, mono, false);
    return c.fg != c.bg;
}

uint32_t palette_rgb(int index) { return host_vga_rgb(index); }
