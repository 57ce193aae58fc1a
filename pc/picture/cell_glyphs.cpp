#include "pc/picture/cell_glyphs.h"

#include "pc/virtual/cp437.h"

namespace {

constexpr char32_t FULL_BLOCK = 0x2588;

// Letters of code page 437 that are a Latin letter with a mark: shown as the fullwidth
// letter with the combining mark, so that they keep the width of the other letters.
struct Decomposed {
    uint8_t code;
    char base;
    char32_t mark;
};

const Decomposed DECOMPOSED[] = {
    {0x80, 'C', 0x0327}, {0x81, 'u', 0x0308}, {0x82, 'e', 0x0301}, {0x83, 'a', 0x0302},
    {0x84, 'a', 0x0308}, {0x85, 'a', 0x0300}, {0x86, 'a', 0x030A}, {0x87, 'c', 0x0327},
    {0x88, 'e', 0x0302}, {0x89, 'e', 0x0308}, {0x8A, 'e', 0x0300}, {0x8B, 'i', 0x0308},
    {0x8C, 'i', 0x0302}, {0x8D, 'i', 0x0300}, {0x8E, 'A', 0x0308}, {0x8F, 'A', 0x030A},
    {0x90, 'E', 0x0301}, {0x93, 'o', 0x0302}, {0x94, 'o', 0x0308}, {0x95, 'o', 0x0300},
    {0x96, 'u', 0x0302}, {0x97, 'u', 0x0300}, {0x98, 'y', 0x0308}, {0x99, 'O', 0x0308},
    {0x9A, 'U', 0x0308}, {0xA0, 'a', 0x0301}, {0xA1, 'i', 0x0301}, {0xA2, 'o', 0x0301},
    {0xA3, 'u', 0x0301}, {0xA4, 'n', 0x0303}, {0xA5, 'N', 0x0303},
};

char32_t fullwidth_ascii(char c) { return 0xFF01 + (char32_t)(c - 0x21); }

// Fullwidth signs that Unicode has for code page 437 characters.
char32_t fullwidth_sign(uint8_t c)
{
    switch (c) {
    case 0x9B: return 0xFFE0;   // cent
    case 0x9C: return 0xFFE1;   // pound
    case 0x9D: return 0xFFE5;   // yen
    case 0xAA: return 0xFFE2;   // not
    default: return 0;
    }
}

// Box lines 0xB3-0xDA: what continues into the right half of a doubled cell. Vertical
// strokes stay in the left column; a stroke that goes right runs on to the cell's edge.
// 0: nothing goes right, 1: a single line, 2: a double line.
const uint8_t BOX_RIGHT_ARM[0xDA - 0xB3 + 1] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // B3-BF: │ ┤ ╡ ╢ ╖ ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    1, 1, 1, 1, 1, 1,                        // C0-C5: └ ┴ ┬ ├ ─ ┼
    2, 1, 2, 2, 2, 2, 2, 2, 2, 2,            // C6-CF: ╞ ╟ ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    1, 2, 1, 1, 2, 2, 1, 1, 2,               // D0-D8: ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫ ╪
    0, 1,                                    // D9-DA: ┘ ┌
};

// What each box line 0xB3-0xDA becomes in the alternate character set, which has single
// lines only: the corner, tee or line with the same arms.
const char BOX_LINE_DRAWING[] = "xuuukkuxkjjjkmvwtqnttmlvwtqnvvwwmmllnnjl";

constexpr char CHECKERBOARD = 'a';
constexpr char SOLID_BLOCK = '0';

// The nearest ASCII character for every other glyph, by code: 0x00-0x1F, 0x80-0xAF,
// 0xE0-0xFF (0x7F, the house, is a caret).
const char PLAIN_LOW[] = " oOv+&^*#o#mfdd*><|!PS=|^v><L-^v";
const char PLAIN_LETTERS[] = "CueaaaaceeeiiiAAEaAooouuyOUcLYPfaiounNao?--%%!<>";
const char PLAIN_GREEK_AND_SIGNS[] = "aBGpEoutFOOd8oen=+><()/~o..vn2# ";

HostPlainGlyph ascii(char c) { return {c, false}; }
HostPlainGlyph line_drawing(char c) { return {c, true}; }

}  // namespace

char32_t host_narrow_glyph(uint8_t c)
{
    if (c == 0x00 || c == 0xFF) return U' ';
    return cp437_to_unicode(c);
}

HostWideGlyph host_wide_glyph(uint8_t c, bool fullwidth)
{
    char32_t g = host_narrow_glyph(c);
    // Block elements scale exactly: a half block covers one of the two columns.
    switch (c) {
    case 0xB0: case 0xB1: case 0xB2: case 0xDB: case 0xDC: case 0xDF: return {g, g, 0};
    case 0xDD: return {FULL_BLOCK, U' ', 0};
    case 0xDE: return {U' ', FULL_BLOCK, 0};
    default: break;
    }
    if (c >= 0xB3 && c <= 0xDA) {
        uint8_t arm = BOX_RIGHT_ARM[c - 0xB3];
        return {g, arm == 0 ? U' ' : arm == 1 ? char32_t(0x2500) : char32_t(0x2550), 0};
    }
    if (g == U' ') return {U' ', U' ', 0};
    if (fullwidth) {
        if (c >= 0x21 && c <= 0x7E) return {fullwidth_ascii((char)c), 0, 0};
        if (char32_t sign = fullwidth_sign(c)) return {sign, 0, 0};
        for (const Decomposed &d : DECOMPOSED) {
            if (d.code == c) return {fullwidth_ascii(d.base), 0, d.mark};
        }
    }
    return {g, U' ', 0};
}

HostPlainGlyph host_plain_narrow_glyph(uint8_t c)
{
    if (c < 0x20) return ascii(PLAIN_LOW[c]);
    if (c < 0x7F) return ascii((char)c);
    if (c == 0x7F) return ascii('^');
    if (c < 0xB0) return ascii(PLAIN_LETTERS[c - 0x80]);
    // Every partly filled cell (shades, half blocks) is the checkerboard.
    if (c < 0xB3 || (c >= 0xDC && c <= 0xDF)) return line_drawing(CHECKERBOARD);
    if (c <= 0xDA) return line_drawing(BOX_LINE_DRAWING[c - 0xB3]);
    if (c == 0xDB) return line_drawing(SOLID_BLOCK);
    return ascii(PLAIN_GREEK_AND_SIGNS[c - 0xE0]);
}

HostPlainWideGlyph host_plain_wide_glyph(uint8_t c)
{
    HostPlainGlyph g = host_plain_narrow_glyph(c);
    const HostPlainGlyph blank = ascii(' ');
    switch (c) {
    case 0xB0: case 0xB1: case 0xB2: case 0xDB: case 0xDC: case 0xDF: return {g, g};
    case 0xDD: return {line_drawing(SOLID_BLOCK), blank};
    case 0xDE: return {blank, line_drawing(SOLID_BLOCK)};
    default: break;
    }
    if (c >= 0xB3 && c <= 0xDA) return {g, BOX_RIGHT_ARM[c - 0xB3] == 0 ? blank : line_drawing('q')};
    return {g, blank};
}
