// The Videotex picture's page model: bytes against the cells they must give.
#include <gtest/gtest.h>

#include <string>

#include "pc/picture/videotex_page.h"
#include "pc/picture/videotex_text.h"

namespace {

VtScreen drawn(const std::string &bytes, const uint8_t *last_row = nullptr)
{
    VtPage page;
    vt_clear(page);
    for (char c : bytes) vt_feed(page, (uint8_t)c);
    if (last_row != nullptr) vt_set_last_row(page, last_row);
    VtScreen screen;
    vt_draw(page, screen);
    return screen;
}

// A cell written out, so that a failure names every field.
std::string describe(const VtCell &c)
{
    std::string s = c.mosaic ? "mosaic " + std::to_string(c.code) : std::string("char '") + (char)c.code + "'";
    s += " fg" + std::to_string(c.fg) + " bg" + std::to_string(c.bg);
    if (c.separated) s += " separated";
    if (c.flash) s += " flash";
    if (c.concealed) s += " concealed";
    if (c.height == VT_UPPER) s += " upper";
    if (c.height == VT_LOWER) s += " lower";
    return s;
}

VtCell ch(char c, uint8_t fg = VT_WHITE, uint8_t bg = VT_BLACK)
{
    return {(uint8_t)c, false, false, VT_NORMAL, fg, bg, false, false};
}
VtCell mos(uint8_t bits, uint8_t fg, bool separated = false)
{
    return {bits, true, separated, VT_NORMAL, fg, VT_BLACK, false, false};
}
VtCell with_flash(VtCell c) { c.flash = true; return c; }
VtCell with_conceal(VtCell c) { c.concealed = true; return c; }
VtCell with_height(VtCell c, VtHeight h) { c.height = h; return c; }

struct CellCase {
    const char *what;
    std::string bytes;
    int row, col;
    VtCell expected;
};

const std::string ESC = "\x1b";

const CellCase CELL_CASES[] = {
    {"a character stands where it is written", "AB", 0, 1, ch('B')},
    {"an alpha colour's own cell keeps the colour before it", ESC + "Ax", 0, 0, ch(' ')},
    {"an alpha colour acts after its cell", ESC + "Ax", 0, 1, ch('x', VT_RED)},
    {"new background acts at its cell, in the colour then set", ESC + "A" + ESC + "]x", 0, 1, ch(' ', VT_RED, VT_RED)},
    {"new background takes a mosaic colour too", ESC + "S" + ESC + "]", 0, 1, ch(' ', VT_YELLOW, VT_YELLOW)},
    {"black background acts at its cell", ESC + "A" + ESC + "]" + ESC + "\\x", 0, 2, ch(' ', VT_RED)},
    {"flash's own cell is steady", ESC + "Hx", 0, 0, ch(' ')},
    {"flash acts after its cell", ESC + "Hx", 0, 1, with_flash(ch('x'))},
    {"steady acts at its cell", ESC + "Hx" + ESC + "Iy", 0, 2, ch(' ')},
    {"a colour does not end flashing", ESC + "Hx" + ESC + "By", 0, 3, with_flash(ch('y', VT_GREEN))},
    {"conceal acts at its cell", ESC + "Xx", 0, 0, with_conceal(ch(' '))},
    {"a colour code's own cell is still concealed", ESC + "Xx" + ESC + "By", 0, 2, with_conceal(ch(' '))},
    {"a colour ends conceal after its cell", ESC + "Xx" + ESC + "By", 0, 3, ch('y', VT_GREEN)},
    {"a mosaic colour makes mosaics after its cell", ESC + "Q\x7f", 0, 1, mos(63, VT_RED)},
    {"a mosaic colour's own cell is a space", ESC + "Q\x7f", 0, 0, ch(' ')},
    {"capitals stay characters among mosaics", ESC + "QA", 0, 1, ch('A', VT_RED)},
    {"0x60-0x7F are mosaics too", ESC + "Q\x61", 0, 1, mos(0x21, VT_RED)},
    {"separated acts at its cell", ESC + "Q" + ESC + "Z\x7f", 0, 2, mos(63, VT_RED, true)},
    {"contiguous acts at its cell", ESC + "Q" + ESC + "Z" + ESC + "Y\x7f", 0, 3, mos(63, VT_RED)},
    {"hold shows the last mosaic at its own cell", ESC + "Q\x21" + ESC + "^", 0, 2, mos(1, VT_RED)},
    {"hold keeps the mosaic across a mosaic colour", ESC + "Q\x21" + ESC + "^" + ESC + "R" + ESC + "S", 0, 4,
     mos(1, VT_GREEN)},
    {"a held mosaic keeps its separated form", ESC + "Q" + ESC + "Z\x22" + ESC + "Y" + ESC + "^", 0, 4,
     mos(2, VT_RED, true)},
    {"release's own cell still holds", ESC + "Q\x21" + ESC + "^" + ESC + "_", 0, 3, mos(1, VT_RED)},
    {"release acts after its cell", ESC + "Q\x21" + ESC + "^" + ESC + "_" + ESC + "R", 0, 4, ch(' ', VT_RED)},
    {"hold's own cell with no mosaic yet is an empty mosaic", ESC + "Q" + ESC + "^", 0, 1, mos(0, VT_RED)},
    {"going to text forgets the held mosaic", ESC + "Q\x21" + ESC + "A" + ESC + "R" + ESC + "^", 0, 4, mos(0, VT_GREEN)},
    {"an alpha colour's cell under hold shows the held mosaic", ESC + "Q\x21" + ESC + "^" + ESC + "A", 0, 3, mos(1, VT_RED)},
    {"a code level 1 lacks is a space", ESC + "@x", 0, 0, ch(' ')},
    {"a code level 1 lacks holds the mosaic under hold", ESC + "Q\x23" + ESC + "^" + ESC + "K", 0, 3, mos(3, VT_RED)},
    {"ESC before a character outside the codes is a space", ESC + "1x", 0, 1, ch('x')},
    {"double height acts after its cell", ESC + "MAB", 0, 0, ch(' ')},
    {"double height: the upper half on its row", ESC + "MAB", 0, 1, with_height(ch('A'), VT_UPPER)},
    {"double height: the lower half below, the row's own bytes unseen", ESC + "MAB\r\nxyz", 1, 1,
     with_height(ch('A'), VT_LOWER)},
    {"double height: a normal cell shows as a space below", "A" + ESC + "MB\r\nxyz", 1, 0, ch(' ')},
    {"double height: the background carries to the row below", ESC + "A" + ESC + "]" + ESC + "M\r\nxyz", 1, 1,
     ch(' ', VT_RED, VT_RED)},
    {"normal height acts at its cell", ESC + "MA" + ESC + "LB", 0, 2, ch(' ')},
    {"after normal height the row below is blank", ESC + "MA" + ESC + "LB\r\nxyz", 1, 3, ch(' ')},
    {"the row under a lower half is drawn again", ESC + "MA\r\n\r\nxyz", 2, 1, ch('y')},
    {"a double-height attribute in a lower half row is not seen", ESC + "MA\r\n" + ESC + "M\r\nxyz", 2, 0,
     ch('x')},
    {"double height on row 23 shows its upper halves", "\x0b" + ESC + "MA", 23, 1, with_height(ch('A'), VT_UPPER)},
    {"a mosaic in double height", ESC + "M" + ESC + "Q\x25\r\n", 1, 2, with_height(mos(5, VT_RED), VT_LOWER)},
    {"a character wraps to the next row at column 40", std::string(40, '-') + "x", 1, 0, ch('x')},
    {"the last cell wraps to the top", "\x0b" + std::string(40, '-') + "x", 0, 0, ch('x')},
    {"backspace at the top left goes to the last cell", "\x08x", 23, 39, ch('x')},
    {"vertical tab on row 0 goes to row 23", "\x0bx", 23, 0, ch('x')},
    {"line feed on row 23 goes to row 0", "\x0b\nx", 0, 0, ch('x')},
    {"tab moves over a cell and stores nothing", "ab\r\tx", 0, 1, ch('x')},
    {"tab leaves what it passes", "ab\r\tx", 0, 0, ch('a')},
    {"home", "\n\nab\x1ex", 0, 0, ch('x')},
    {"carriage return", "ab\rx", 0, 0, ch('x')},
    {"cancel clears the rest of the row", "abcd\x08\x08\x18x", 0, 2, ch('x')},
    {"cancel clears what follows the cursor", "abcd\x08\x08\x18x", 0, 3, ch(' ')},
    {"cancel leaves what precedes the cursor", "abcd\x08\x08\x18x", 0, 1, ch('b')},
    {"form feed clears the page", "abc\x0cx", 0, 1, ch(' ')},
    {"a form feed after ESC is a code", ESC + "\x0c" + "x", 0, 1, ch('x')},
    {"ESC ESC takes a cell and stays an escape", ESC + ESC + "Ax", 0, 2, ch('x', VT_RED)},
    {"the eighth bit is parity", "\xc1", 0, 0, ch('A')},
    {"a control with the eighth bit is no control", "a\x8c" "b", 0, 1, ch('b')},
    {"other controls do nothing", "a\x07\x01" "b", 0, 1, ch('b')},
    {"each row starts white on black, steady, text", ESC + "A" + ESC + "]" + ESC + "H" + ESC + "X\r\nx", 1, 0,
     ch('x')},
};

bool same(const VtCell &a, const VtCell &b) { return describe(a) == describe(b); }

TEST(VideotexPage, BytesGiveTheCellsTheTerminalShows)
{
    for (const CellCase &c : CELL_CASES) {
        const VtScreen screen = drawn(c.bytes);
        const VtCell &got = screen.cells[c.row][c.col];
        EXPECT_TRUE(same(got, c.expected)) << c.what << ": got " << describe(got) << ", expected "
                                           << describe(c.expected);
    }
}

TEST(VideotexPage, A25thRowIsKeptAndTakesTheLowerHalvesOfRow23)
{
    uint8_t last[VT_COLUMNS];
    for (int i = 0; i < VT_COLUMNS; ++i) last[i] = 'z';
    VtScreen plain = drawn("", last);
    ASSERT_EQ(plain.rows, 25);
    EXPECT_TRUE(same(plain.cells[24][5], ch('z')));

    VtScreen tall = drawn("\x0b" + ESC + "MA", last);
    ASSERT_EQ(tall.rows, 25);
    EXPECT_TRUE(same(tall.cells[24][1], with_height(ch('A'), VT_LOWER))) << describe(tall.cells[24][1]);

    EXPECT_EQ(drawn("abc").rows, 24);
    // A form feed brings a page of 24 rows again.
    VtPage page;
    vt_clear(page);
    vt_set_last_row(page, last);
    vt_feed(page, 0x0c);
    EXPECT_EQ(page.rows, 24);
}

TEST(VideotexPage, FlashAndConcealAreToldAndHidden)
{
    const VtScreen steady = drawn("abc" + ESC + "X" + ESC + "H ");
    EXPECT_FALSE(steady.flashes) << "a flashing space shows no change";
    EXPECT_TRUE(steady.conceals);
    const VtScreen flashing = drawn(ESC + "Hx");
    EXPECT_TRUE(flashing.flashes);
    EXPECT_FALSE(flashing.conceals);

    const VtCell f = flashing.cells[0][1];
    EXPECT_TRUE(same(vt_shown(f, true, false), f));
    EXPECT_TRUE(same(vt_shown(f, false, false), with_flash(ch(' '))));
    const VtCell hidden = drawn(ESC + "A" + ESC + "]" + ESC + "Xx").cells[0][3];
    EXPECT_TRUE(same(vt_shown(hidden, true, false), with_conceal(ch(' ', VT_RED, VT_RED))));
    EXPECT_TRUE(same(vt_shown(hidden, true, true), hidden));
}

TEST(VideotexText, TheUkSetAndTheSextants)
{
    const struct { uint8_t code; uint32_t unicode; } uk[] = {
        {0x23, 0x00A3}, {0x5B, 0x2190}, {0x5C, 0x00BD}, {0x5D, 0x2192}, {0x5E, 0x2191}, {0x5F, '#'},
        {0x60, 0x2015}, {0x7B, 0x00BC}, {0x7C, 0x2016}, {0x7D, 0x00BE}, {0x7E, 0x00F7}, {0x7F, 0x2588},
        {0x41, 'A'}, {0x24, '$'}, {0x40, '@'}, {0x7A, 'z'}, {0x20, ' '},
    };
    for (const auto &u : uk) EXPECT_EQ(vt_uk_character(u.code), u.unicode) << std::hex << (int)u.code;

    const struct { uint8_t bits; uint32_t unicode; } sextants[] = {
        {0, ' '}, {1, 0x1FB00}, {2, 0x1FB01}, {20, 0x1FB13}, {21, 0x258C}, {22, 0x1FB14}, {41, 0x1FB27},
        {42, 0x2590}, {43, 0x1FB28}, {62, 0x1FB3B}, {63, 0x2588},
    };
    for (const auto &s : sextants) EXPECT_EQ(vt_sextant_character(s.bits), s.unicode) << (int)s.bits;
    // Every sextant has a character of its own.
    for (int a = 0; a < 64; ++a)
        for (int b = a + 1; b < 64; ++b) ASSERT_NE(vt_sextant_character((uint8_t)a), vt_sextant_character((uint8_t)b));
}

TEST(VideotexText, DoubleHeightSpreadsAMosaicOverTwoCellsAndTextOnTheUpper)
{
    // Rows of the sextant: top 0x03, middle 0x0C, bottom 0x30.
    const struct { uint8_t bits; VtHeight half; uint8_t shown; } halves[] = {
        {0x01, VT_UPPER, 0x05}, {0x04, VT_UPPER, 0x10}, {0x10, VT_UPPER, 0x00},
        {0x01, VT_LOWER, 0x00}, {0x08, VT_LOWER, 0x02}, {0x20, VT_LOWER, 0x28},
        {0x2D, VT_NORMAL, 0x2D}, {0x3F, VT_UPPER, 0x3F}, {0x3F, VT_LOWER, 0x3F},
    };
    for (const auto &h : halves) EXPECT_EQ(vt_half_sextants(h.bits, h.half), h.shown) << (int)h.bits << " " << h.half;

    const VtScreen screen = drawn(ESC + "M#" + ESC + "Q\x27\r\n");
    EXPECT_EQ(vt_cell_character(screen.cells[0][1]), 0x00A3u);
    EXPECT_EQ(vt_cell_character(screen.cells[1][1]), (uint32_t)' ');
    EXPECT_EQ(vt_cell_character(screen.cells[0][3]), vt_sextant_character(0x1F));
    EXPECT_EQ(vt_cell_character(screen.cells[1][3]), vt_sextant_character(0x01));
}

}  // namespace
