// The host's tables: code page 437 glyphs in one and two terminal columns, the VGA colours
// in each kind of terminal, and keys as BIOS key words.
#include <curses.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <wchar.h>

#include <map>
#include <set>
#include <string>

#include "pc/picture/colors.h"
#include "pc/picture/cell_glyphs.h"
#include "pc/host/keys.h"
#include "pc/virtual/cp437.h"
#include "tests/host/glyph_expectations.h"

namespace {

void utf8_locale() { ASSERT_NE(setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }

bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// The key code that the program reads for a key word with the enhanced BIOS services.
uint16_t program_key_code(uint16_t word)
{
    if ((word & 0xFF) == 0xE0) word &= 0xFF00;
    return (word & 0xFF) != 0 ? (uint16_t)(word & 0xFF) : word;
}

const std::set<uint16_t> ACTION_CODES = {0x3D00, 0x4100, 0x4200, 0x4900, 0x5100};

}  // namespace

TEST(HostGlyphs, EveryByteIsOnePrintableColumn)
{
    utf8_locale();
    for (int c = 0; c < 256; ++c) {
        char32_t g = host_narrow_glyph((uint8_t)c);
        EXPECT_FALSE(is_control(g)) << c;
        EXPECT_EQ(wcwidth((wchar_t)g), 1) << c;
    }
    for (const NarrowGlyphCase &k : NARROW_GLYPHS) EXPECT_EQ(host_narrow_glyph(k.byte), k.glyph) << (int)k.byte;
}

TEST(HostGlyphs, EveryByteFillsTwoColumnsWhenWide)
{
    utf8_locale();
    for (bool fullwidth : {true, false}) {
        for (int c = 0; c < 256; ++c) {
            HostWideGlyph g = host_wide_glyph((uint8_t)c, fullwidth);
            EXPECT_FALSE(is_control(g.first)) << c;
            int width = wcwidth((wchar_t)g.first);
            if (g.second == 0) {
                EXPECT_EQ(width, 2) << c;
            } else {
                EXPECT_EQ(width, 1) << c;
                EXPECT_EQ(wcwidth((wchar_t)g.second), 1) << c;
                EXPECT_EQ(g.mark, 0u) << c;
            }
            if (g.mark != 0) {
                EXPECT_EQ(wcwidth((wchar_t)g.mark), 0) << c;
            }
            if (!fullwidth) {
                EXPECT_NE(g.second, 0u) << c;
            }
        }
    }
}

TEST(HostGlyphs, WideCellsLookLikeTheFortyColumnScreen)
{
    for (const WideGlyphCase &k : WIDE_GLYPHS) {
        HostWideGlyph g = host_wide_glyph(k.byte, k.fullwidth);
        EXPECT_EQ(g.first, k.glyph.first) << (int)k.byte;
        EXPECT_EQ(g.second, k.glyph.second) << (int)k.byte;
        EXPECT_EQ(g.mark, k.glyph.mark) << (int)k.byte;
    }
}

TEST(HostPlainGlyphs, EveryByteIsAsciiOrALineDrawingCharacterAndBlankOnlyWhereThePcIsBlank)
{
    const std::string LINE_DRAWING = "jklmnqtuvwxa0";
    for (int c = 0; c < 256; ++c) {
        HostPlainGlyph g = host_plain_narrow_glyph((uint8_t)c);
        EXPECT_EQ(g.line_drawing, c >= 0xB0 && c <= 0xDF) << c;
        if (g.line_drawing) {
            EXPECT_NE(LINE_DRAWING.find(g.ch), std::string::npos) << c;
        } else {
            EXPECT_TRUE(g.ch >= 0x20 && g.ch <= 0x7E) << c;
        }
        EXPECT_EQ(g.ch == ' ', host_narrow_glyph((uint8_t)c) == U' ') << c;
    }
}

TEST(HostPlainGlyphs, BoxLinesKeepTheirArmsAndTheRestIsTheNearestAscii)
{
    // The single-line character of the alternate set with the same arms, by the look of
    // the code page 437 glyph.
    struct Shape { std::u32string glyphs; char line; } shapes[] = {
        {U"│║", 'x'}, {U"─═", 'q'}, {U"┌╒╓╔", 'l'}, {U"┐╕╖╗", 'k'}, {U"└╘╙╚", 'm'}, {U"┘╛╜╝", 'j'},
        {U"├╞╟╠", 't'}, {U"┤╡╢╣", 'u'}, {U"┬╤╥╦", 'w'}, {U"┴╧╨╩", 'v'}, {U"┼╪╫╬", 'n'},
        {U"█", '0'}, {U"░▒▓▀▄▌▐", 'a'},
    };
    for (int c = 0xB0; c <= 0xDF; ++c) {
        char32_t glyph = host_narrow_glyph((uint8_t)c);
        const Shape *shape = nullptr;
        for (const Shape &s : shapes) {
            if (s.glyphs.find(glyph) != std::u32string::npos) shape = &s;
        }
        ASSERT_NE(shape, nullptr) << c;
        EXPECT_EQ(host_plain_narrow_glyph((uint8_t)c).ch, shape->line) << c;
    }
    struct Case { uint8_t byte; char ascii; } cases[] = {
        {0x82, 'e'}, {0x8E, 'A'}, {0xA4, 'n'}, {0x9C, 'L'}, {0xAB, '%'}, {0xF6, '/'}, {0x18, '^'},
        {0x1B, '<'}, {0xFE, '#'}, {0xE1, 'B'}, {0x7F, '^'}, {0x00, ' '}, {0xFF, ' '}, {'#', '#'},
    };
    for (const Case &k : cases) {
        EXPECT_FALSE(host_plain_narrow_glyph(k.byte).line_drawing) << (int)k.byte;
        EXPECT_EQ(host_plain_narrow_glyph(k.byte).ch, k.ascii) << (int)k.byte;
    }
}

TEST(HostPlainGlyphs, WideCellsCarryLinesOnToTheRightAndHalvesExactly)
{
    struct Case { uint8_t byte; char left; bool left_line; char right; bool right_line; } cases[] = {
        {0xCD, 'q', true, 'q', true},    // ═
        {0xBA, 'x', true, ' ', false},   // ║
        {0xC9, 'l', true, 'q', true},    // ╔
        {0xBB, 'k', true, ' ', false},   // ╗
        {0xDB, '0', true, '0', true},    // █
        {0xDD, '0', true, ' ', false},   // ▌
        {0xDE, ' ', false, '0', true},   // ▐
        {0xDF, 'a', true, 'a', true},    // ▀
        {'A', 'A', false, ' ', false},
        {0x82, 'e', false, ' ', false},
    };
    for (const Case &k : cases) {
        HostPlainWideGlyph g = host_plain_wide_glyph(k.byte);
        EXPECT_EQ(g.left.ch, k.left) << (int)k.byte;
        EXPECT_EQ(g.left.line_drawing, k.left_line) << (int)k.byte;
        EXPECT_EQ(g.right.ch, k.right) << (int)k.byte;
        EXPECT_EQ(g.right.line_drawing, k.right_line) << (int)k.byte;
    }
    for (int c = 0; c < 256; ++c) {
        HostPlainWideGlyph g = host_plain_wide_glyph((uint8_t)c);
        EXPECT_EQ(g.left.ch == ' ' && g.right.ch == ' ', host_narrow_glyph((uint8_t)c) == U' ') << c;
    }
}

TEST(HostColors, Palette256IsNearestToTheVgaColours)
{
    // black, blue, green, cyan, red, magenta, brown, light grey, then the bright ones.
    const int expected[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
    for (int v = 0; v < 16; ++v) {
        EXPECT_EQ(host_palette256(v), expected[v]) << v;
        EXPECT_EQ(host_terminal_color(v, HostColorModel::palette256), expected[v]) << v;
    }
    EXPECT_NE(host_palette256(6), 142);   // brown, not the dark yellow #afaf00
}

TEST(HostColors, SixteenAndEightColourTerminalsUseTheirOwnColours)
{
    // VGA order is blue-green-red, ANSI order red-green-blue.
    const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int v = 0; v < 16; ++v) {
        EXPECT_EQ(host_terminal_color(v, HostColorModel::ansi16), ansi[v]) << v;
        EXPECT_EQ(host_terminal_color(v, HostColorModel::ansi8), ansi[v] & 7) << v;
    }
    HostCellStyle bright = host_cell_style(0x1E, HostColorModel::ansi8);   // yellow on blue
    EXPECT_EQ(bright.fg, 3);
    EXPECT_EQ(bright.bg, 4);
    EXPECT_TRUE(bright.bold);
    EXPECT_FALSE(host_cell_style(0x1E, HostColorModel::ansi16).bold);
    EXPECT_FALSE(host_cell_style(0x06, HostColorModel::ansi8).bold);
}

TEST(HostColors, MonochromeShowsReverseAndBoldAsTheAttributeSuggests)
{
    struct Case { uint8_t attr; bool reverse, bold, blank; } cases[] = {
        {0x07, false, false, false}, {0x0F, false, true, false}, {0x70, true, false, false},
        {0x71, true, false, false},  {0x1F, false, true, false}, {0x4E, false, true, false},
        {0x00, false, false, true},  {0x77, true, false, true},  {0x08, false, true, false},
        {0x30, true, false, false},
    };
    for (const Case &k : cases) {
        HostCellStyle s = host_cell_style(k.attr, HostColorModel::mono);
        EXPECT_EQ(s.reverse, k.reverse) << (int)k.attr;
        EXPECT_EQ(s.bold, k.bold) << (int)k.attr;
        EXPECT_EQ(s.blank, k.blank) << (int)k.attr;
    }
}

TEST(HostColors, ModelFollowsWhatTheTerminalHas)
{
    struct Case { int colors, pairs; bool has; HostColorModel model; } cases[] = {
        {256, 65536, true, HostColorModel::palette256}, {256, 256, true, HostColorModel::palette256},
        {88, 7744, true, HostColorModel::ansi16},       {16, 256, true, HostColorModel::ansi16},
        {8, 64, true, HostColorModel::ansi8},           {8, 63, true, HostColorModel::mono},
        {256, 64, true, HostColorModel::ansi8},
        {256, 128, true, HostColorModel::ansi8},        {16, 129, true, HostColorModel::ansi16},
        {0, 0, false, HostColorModel::mono},
    };
    for (const Case &k : cases) {
        EXPECT_EQ(host_color_model(k.colors, k.pairs, k.has), k.model) << k.colors << " " << k.pairs;
    }
}

TEST(HostKeys, TypedCharactersAreTheirOwnKeyWords)
{
    struct Case { char32_t ch; uint16_t word; } cases[] = {
        {U'a', 0x1E61}, {U'A', 0x1E41}, {U'z', 0x2C7A}, {U'1', 0x0231}, {U'!', 0x0221},
        {U' ', 0x3920}, {U'/', 0x352F}, {U'~', 0x297E}, {0x0D, 0x1C0D}, {0x1B, 0x011B},
        {0x03, 0x2E03}, {0x01, 0x1E01}, {0x1A, 0x2C1A}, {0x09, 0x0F09}, {0x7F, 0x0E08},
        {0x08, 0x0E08}, {0x00, 0x0300}, {0x00E9, 0x0082}, {0x00E0, 0x0085}, {0x00C7, 0x0080},
        {0x20AC, 0x003F},   // the euro sign: no such character on the PC
    };
    for (const Case &k : cases) EXPECT_EQ(host_char_key(k.ch), k.word) << (uint32_t)k.ch;
    // Whatever is typed, it is never one of the keys that page or end.
    for (char32_t c = 0; c < 0x3000; ++c) {
        EXPECT_EQ(ACTION_CODES.count(program_key_code(host_char_key(c))), 0u) << (uint32_t)c;
    }
}

TEST(HostKeys, AltWithALetterOrDigit)
{
    struct Case { char32_t ch; bool has; uint16_t word; } cases[] = {
        {U'x', true, 0x2D00}, {U'X', true, 0x2D00}, {U'a', true, 0x1E00}, {U'1', true, 0x7800},
        {U'0', true, 0x8100}, {U'=', true, 0x8300}, {U'[', false, 0}, {0x1B, false, 0},
    };
    for (const Case &k : cases) {
        uint16_t w = 0;
        EXPECT_EQ(host_alt_key(k.ch, w), k.has) << (uint32_t)k.ch;
        if (k.has) {
            EXPECT_EQ(w, k.word) << (uint32_t)k.ch;
        }
    }
}

TEST(HostKeys, CursesKeyCodes)
{
    struct Case { int code; const char *name; bool has; uint16_t word; } cases[] = {
        {KEY_F(3), nullptr, true, 0x3D00},   {KEY_F(7), nullptr, true, 0x4100},
        {KEY_F(8), nullptr, true, 0x4200},   {KEY_F(1), nullptr, true, 0x3B00},
        {KEY_F(10), nullptr, true, 0x4400},  {KEY_F(11), nullptr, true, 0x8500},
        {KEY_F(12), nullptr, true, 0x8600},  {KEY_F(15), nullptr, true, 0x5600},   // Shift-F3
        {KEY_F(27), nullptr, true, 0x6000},  {KEY_F(51), nullptr, true, 0x6A00},   // Ctrl, Alt
        {KEY_F(24), nullptr, true, 0x8800},  {KEY_PPAGE, nullptr, true, 0x49E0},
        {KEY_NPAGE, nullptr, true, 0x51E0},  {KEY_A3, nullptr, true, 0x4900},
        {KEY_C3, nullptr, true, 0x5100},     {KEY_SPREVIOUS, nullptr, true, 0x49E0},
        {KEY_UP, nullptr, true, 0x48E0},     {KEY_LEFT, nullptr, true, 0x4BE0},
        {KEY_DC, nullptr, true, 0x53E0},     {KEY_ENTER, nullptr, true, 0xE00D},
        {KEY_BACKSPACE, nullptr, true, 0x0E08}, {KEY_BTAB, nullptr, true, 0x0F00},
        {KEY_RESIZE, "KEY_RESIZE", false, 0}, {KEY_MOUSE, "KEY_MOUSE", false, 0},
        {600, "kPRV5", true, 0x84E0},        {601, "kNXT3", true, 0xA100},
        {602, "kUP5", true, 0x8DE0},         {603, "kRIT2", true, 0x4DE0},
        {604, "kDC", true, 0x53E0},          {605, "kxIN", false, 0},
    };
    for (const Case &k : cases) {
        uint16_t w = 0;
        EXPECT_EQ(host_curses_key(k.code, k.name, w), k.has) << k.code;
        if (k.has) {
            EXPECT_EQ(w, k.word) << k.code;
        }
    }
}

TEST(HostKeys, OnlyTheirOwnSequencesPageOrEnd)
{
    struct Case { const char *seq; uint16_t word; } cases[] = {
        {"\x1bOR", 0x3D00},   {"\x1b[13~", 0x3D00}, {"\x1b[[C", 0x3D00},   // F3
        {"\x1b[18~", 0x4100}, {"\x1b[19~", 0x4200},                        // F7, F8
        {"\x1b[5~", 0x49E0},  {"\x1b[6~", 0x51E0},                         // PgUp, PgDn
        {"\x1b[1;2R", 0x5600}, {"\x1b[1;5R", 0x6000}, {"\x1b[1;3R", 0x6A00},
        {"\x1b[18;2~", 0x5A00}, {"\x1b[5;5~", 0x84E0}, {"\x1b[6;3~", 0xA100},
        {"\x1b[5^", 0x84E0},  {"\x1b[6$", 0x51E0},  {"\x1b[1;5A", 0x8DE0},
        {"\x1bOA", 0x48E0},   {"\x1b[D", 0x4BE0},   {"\x1b[1~", 0x47E0},   {"\x1b[8~", 0x4FE0},
        {"\x1bOM", 0xE00D},   {"\x1b[24~", 0x8600}, {"\x1b[[E", 0x3F00},
    };
    std::map<std::string, uint16_t> table;
    for (const HostKeySequence &s : host_key_sequences()) {
        EXPECT_EQ(table.count(s.sequence), 0u) << "twice: " << s.sequence.substr(1);
        table[s.sequence] = s.word;
    }
    for (const Case &k : cases) {
        ASSERT_EQ(table.count(k.seq), 1u) << (k.seq + 1);
        EXPECT_EQ(table[k.seq], k.word) << (k.seq + 1);
    }
    // Only the unmodified keys (and Shift with the grey paging keys, as on a PC) give the
    // key codes that page or end.
    const std::set<std::string> acting = {"\x1bOR", "\x1b[13~", "\x1b[[C", "\x1b[18~", "\x1b[19~",
                                          "\x1b[5~", "\x1b[6~", "\x1b[5;2~", "\x1b[6;2~", "\x1b[5$", "\x1b[6$"};
    for (const auto &entry : table) {
        bool acts = ACTION_CODES.count(program_key_code(entry.second)) != 0;
        EXPECT_EQ(acts, acting.count(entry.first) != 0) << entry.first.substr(1);
    }
}
