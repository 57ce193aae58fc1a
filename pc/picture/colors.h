// The PC's text attributes in the terminal's colours.
#ifndef PC_PICTURE_COLORS_H
#define PC_PICTURE_COLORS_H

#include <stdint.h>

// What the terminal can show.
enum class HostColorModel {
    mono,        // no colours: reverse and bold
    ansi8,       // eight colours; bright foregrounds as bold
    ansi16,      // the terminal's own sixteen colours
    palette256   // the 256-colour palette: the entries nearest the VGA's colours
};

HostColorModel host_color_model(int colors, int color_pairs, bool has_colors);

// Terminal colour index for VGA text colour 0-15 in a colour model (mono: -1).
int host_terminal_color(int vga_color, HostColorModel model);

// The nearest entry of the 256-colour palette (16-255; 0-15 are the terminal's own) to
// VGA text colour 0-15.
int host_palette256(int vga_color);

// How a cell of a given attribute byte looks. Bit 7 is flashing and is not part of it.
struct HostCellStyle {
    int fg, bg;       // terminal colour indices (-1 in mono)
    bool bold;
    bool reverse;
    bool blank;       // the glyph cannot be seen (foreground as background): draw a space
};
HostCellStyle host_cell_style(uint8_t attribute, HostColorModel model);

// The attribute of a colour display that looks as this one does on a monochrome adapter: it
// knows black on black (hidden), reverse (black on the normal tone) and the normal and
// bright tones on black; every other combination shows as normal. Bit 7 (flashing) stays.
uint8_t host_mono_attribute(uint8_t attribute);

// VGA text colour 0-15 as the VGA's palette gives it, 0xRRGGBB.
uint32_t host_vga_rgb(int vga_color);

#endif
