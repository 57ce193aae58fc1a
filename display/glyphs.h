// Stored character code to code page 437 glyph, for single-width and double-width cells.
#ifndef DISPLAY_GLYPHS_H
#define DISPLAY_GLYPHS_H

#include <stdint.h>

typedef uint8_t GlyphTable[256];

extern GlyphTable glyph_table;
extern GlyphTable wide_left_table;
extern GlyphTable wide_right_table;

void build_glyph_table();
void build_wide_glyph_tables();

#endif
