// What code page 437 cells must show on a terminal, written out from the code page's chart:
// the expectation that the host's glyph tables, and the terminals that draw them, are held to.
#ifndef TESTS_HOST_GLYPH_EXPECTATIONS_H
#define TESTS_HOST_GLYPH_EXPECTATIONS_H

#include <stdint.h>

#include <string>

#include "pc/picture/cell_glyphs.h"

// One terminal column per cell (the 80-column modes).
struct NarrowGlyphCase {
    uint8_t byte;
    char32_t glyph;
};

inline const NarrowGlyphCase NARROW_GLYPHS[] = {
    {0x00, U' '}, {0x01, 0x263A}, {0x07, 0x2022}, {0x0C, 0x2640}, {0x10, 0x25BA}, {0x18, 0x2191},
    {0x1B, 0x2190}, {'A', U'A'}, {0x7F, 0x2302}, {0x80, 0x00C7}, {0x9B, 0x00A2}, {0x9D, 0x00A5},
    {0xAB, 0x00BD}, {0xB0, 0x2591}, {0xC5, 0x253C}, {0xC9, 0x2554}, {0xDB, 0x2588}, {0xDD, 0x258C},
    {0xDE, 0x2590}, {0xE0, 0x03B1}, {0xE1, 0x00DF}, {0xEC, 0x221E}, {0xF8, 0x00B0}, {0xFB, 0x221A},
    {0xFE, 0x25A0}, {0xFF, U' '},
};

// Two terminal columns per cell (the 40-column modes), on a terminal with fullwidth fonts
// or without them.
struct WideGlyphCase {
    uint8_t byte;
    bool fullwidth;
    HostWideGlyph glyph;
};

inline const WideGlyphCase WIDE_GLYPHS[] = {
    {'A', true, {0xFF21, 0, 0}},          // fullwidth letters and signs
    {'z', true, {0xFF5A, 0, 0}},
    {'!', true, {0xFF01, 0, 0}},
    {'~', true, {0xFF5E, 0, 0}},
    {0x82, true, {0xFF45, 0, 0x0301}},    // é: fullwidth e with the acute accent
    {0x89, true, {0xFF45, 0, 0x0308}},    // ë
    {0x9C, true, {0xFFE1, 0, 0}},         // £
    {0xE0, true, {0x03B1, U' ', 0}},      // α has no fullwidth form
    {' ', true, {U' ', U' ', 0}},
    {0x00, true, {U' ', U' ', 0}},
    {0xDB, true, {0x2588, 0x2588, 0}},    // blocks scale: a half block is one column
    {0xDC, true, {0x2584, 0x2584, 0}},
    {0xDF, true, {0x2580, 0x2580, 0}},
    {0xDD, true, {0x2588, U' ', 0}},
    {0xDE, true, {U' ', 0x2588, 0}},
    {0xB1, true, {0x2592, 0x2592, 0}},
    {0xC4, true, {0x2500, 0x2500, 0}},    // lines going right run on; others end
    {0xDA, true, {0x250C, 0x2500, 0}},
    {0xBF, true, {0x2510, U' ', 0}},
    {0xB3, true, {0x2502, U' ', 0}},
    {0xC9, true, {0x2554, 0x2550, 0}},
    {0xD5, true, {0x2552, 0x2550, 0}},
    {0xD6, true, {0x2553, 0x2500, 0}},
    {0xBC, true, {0x255D, U' ', 0}},
    {'A', false, {U'A', U' ', 0}},        // without fullwidth fonts
    {0x82, false, {0x00E9, U' ', 0}},
    {0xDD, false, {0x2588, U' ', 0}},
    {0xE0, false, {0x03B1, U' ', 0}},
    {0xC9, false, {0x2554, 0x2550, 0}},
};

// The terminal text of a wide cell: the first character with its mark, then the second.
inline std::u32string wide_glyph_text(const HostWideGlyph &g)
{
    std::u32string s(1, g.first);
    if (g.mark != 0) s += g.mark;
    if (g.second != 0) s += g.second;
    return s;
}

#endif
