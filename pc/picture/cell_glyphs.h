// Code page 437 cells as terminal text: one column per cell in the 80-column modes, two
// columns per cell in the 40-column modes (a PC's 40-column characters are twice as wide).
// In Unicode for a terminal that speaks UTF-8; for any other, in ASCII with the terminal's
// own line-drawing characters for the box and block glyphs.
#ifndef PC_PICTURE_CELL_GLYPHS_H
#define PC_PICTURE_CELL_GLYPHS_H

#include <stdint.h>

// The character shown for code page 437 byte c in a one-column cell: always printable and
// one column wide (NUL and 0xFF, blank on a PC, are spaces).
char32_t host_narrow_glyph(uint8_t c);

// A two-column cell. Either one double-width character (first, with an optional combining
// mark; second is 0), or two one-column characters side by side.
struct HostWideGlyph {
    char32_t first;
    char32_t second;
    char32_t mark;
};

// fullwidth: the terminal has fonts for the fullwidth forms (a graphical terminal); without
// them, letters stand in the left column of their cell.
HostWideGlyph host_wide_glyph(uint8_t c, bool fullwidth);

// A column of a cell without Unicode: an ASCII character, or (line_drawing) the letter
// that names a character of terminfo's alternate character set ('q' a horizontal line,
// 'a' the checkerboard, '0' the solid block). Never a blank for a glyph a PC shows.
struct HostPlainGlyph {
    char ch;
    bool line_drawing;
};
HostPlainGlyph host_plain_narrow_glyph(uint8_t c);

struct HostPlainWideGlyph {
    HostPlainGlyph left, right;
};
HostPlainWideGlyph host_plain_wide_glyph(uint8_t c);

#endif
