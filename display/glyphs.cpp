#include "display/glyphs.h"

GlyphTable glyph_table;
GlyphTable wide_left_table;
GlyphTable wide_right_table;

namespace {

enum : uint8_t {
    SPACE = 0x20,
    FULL_BLOCK = 0xDB,
    LOWER_HALF = 0xDC,
    UPPER_HALF = 0xDF,
    SMALL_SQUARE = 0xFE,
    MOSAIC_FIRST = 0x80,
    MOSAIC_CODES = 64
};

// Whole-cell approximations of the 2-by-3 sextant patterns, codes 0x80-0xBF.
const uint8_t mosaic_glyphs[4][16] = {
    {0x20, 0x20, 0x20, 0xDF, 0x20, 0xDD, 0xDF, 0xDF, 0x20, 0xDF, 0xDE, 0xDF, 0xDF, 0xDF, 0xDF, 0xDF},
    {0x20, 0xDD, 0x20, 0xDF, 0xDD, 0xDD, 0xDD, 0xDB, 0xDC, 0xDD, 0xDE, 0xDB, 0xDC, 0xDB, 0xDB, 0xDB},
    {0x20, 0x20, 0xDE, 0xDF, 0xDC, 0xDD, 0xDE, 0xDB, 0xDE, 0xDE, 0xDE, 0xDB, 0xDC, 0xDB, 0xDB, 0xDB},
    {0xDC, 0xDC, 0xDC, 0xDB, 0xDC, 0xDD, 0xDB, 0xDB, 0xDC, 0xDB, 0xDE, 0xDB, 0xDC, 0xDB, 0xDB, 0xDB},
};

struct GlyphSubstitute {
    uint8_t code;
    uint8_t glyph;
};

// Codes whose code page 437 character is not what a Videotex terminal shows.
const GlyphSubstitute substitutes[] = {
    {0x5B, 0x1B}, {0x5D, 0x20}, {0x5E, 0x18}, {0x5F, 0x23}, {0x7B, 0xAC},
    {0x7C, 0xBA}, {0x7D, 0xAB}, {0x7E, 0xF6}, {0x7F, 0xFE},
};

inline uint8_t lit(uint8_t sextants, uint8_t bit)
{
    return static_cast<uint8_t>((sextants >> bit) & 1);
}

// One column of sextants (side 0 left, 1 right) as one half of a double-width cell.
// A column with a lone middle sextant, or with a gap in the middle, cannot be drawn as
// it is; the other column decides which half block reads best beside it.
uint8_t wide_glyph(uint8_t sextants, uint8_t side)
{
    const uint8_t top = lit(sextants, side);
    const uint8_t middle = lit(sextants, static_cast<uint8_t>(2 + side));
    const uint8_t bottom = lit(sextants, static_cast<uint8_t>(4 + side));

    if (!top && !middle && !bottom) {
        return SPACE;
    }
    if (!top && bottom) {
        return LOWER_HALF;
    }
    if (top && !bottom) {
        return UPPER_HALF;
    }
    if (middle && top) {
        return FULL_BLOCK;
    }
    if (middle) {
        if (side == 0) {
            return lit(sextants, 1) && (lit(sextants, 3) || !lit(sextants, 5)) ? UPPER_HALF
                                                                                 : LOWER_HALF;
        }
        return lit(sextants, 0) && !lit(sextants, 4) ? UPPER_HALF : LOWER_HALF;
    }
    if (side == 0) {
        return lit(sextants, 5) ? LOWER_HALF : FULL_BLOCK;
    }
    return lit(sextants, 4) ? LOWER_HALF : UPPER_HALF;
}

}  // namespace

void build_glyph_table()
{
    for (int16_t k = 0; k < 256; ++k) {
        glyph_table[k] = static_cast<uint8_t>(k);
    }
    for (int16_t run = 0; run < 4; ++run) {
        for (int16_t i = 0; i < 16; ++i) {
            glyph_table[MOSAIC_FIRST + run * 16 + i] = mosaic_glyphs[run][i];
        }
    }
    for (const GlyphSubstitute &sub : substitutes) {
        glyph_table[sub.code] = sub.glyph;
    }
}

void build_wide_glyph_tables()
{
    for (int16_t k = 0; k < 256; ++k) {
        wide_left_table[k] = glyph_table[k];
        wide_right_table[k] = SPACE;
    }
    wide_left_table[0x7F] = SMALL_SQUARE;
    wide_right_table[0x7F] = SMALL_SQUARE;
    for (uint8_t s = 0; s < MOSAIC_CODES; ++s) {
        wide_left_table[MOSAIC_FIRST + s] = wide_glyph(s, 0);
        wide_right_table[MOSAIC_FIRST + s] = wide_glyph(s, 1);
    }
}
