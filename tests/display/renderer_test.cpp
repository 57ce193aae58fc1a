#include "display/renderer.h"

#include <gtest/gtest.h>

#include <string>

#include "common/idle.h"
#include "console/screen.h"
#include "display/frame.h"
#include "tests/display/display_support.h"
#include "videotex/decoder.h"
#include "videotex/page_store.h"

namespace {

const char STATUS[] = " F3=Einde  F7/PgUp=Terug  F8/PgDn=Verder";

// Decodes and draws the bytes as the replay driver does; the last update is returned.
PageUpdate feed(const std::string &bytes)
{
    PageUpdate u = {0, 0, 0, 0, 0, 0};
    for (unsigned char b : bytes) {
        decode_byte(b, u);
        render_update(u);
    }
    return u;
}

void start(const VpcMachine &machine, int16_t mode, const char *scherm = nullptr)
{
    open_screen_on(machine, scherm);
    ASSERT_EQ(set_display_mode(mode), 0);
    clear_page();
}

std::string screen_snapshot()
{
    std::string s;
    for (int r = 0; r < vpc_rows(); ++r) {
        for (int c = 0; c < vpc_columns(); ++c) {
            uint16_t cell = vpc_cell(r, c);
            s += (char)(cell & 0xFF);
            s += (char)(cell >> 8);
        }
    }
    return s;
}

}  // namespace

namespace {

struct SetUpCase {
    const char *name;
    uint8_t start_mode;
    uint16_t equipment;
    const char *scherm;
    int16_t mode;
    uint8_t video_mode;
    int16_t page_column;   // of the layout drawn; -1: the wide layout
    int clock_column;      // where the time starts in row 0; -1: no clock
};

// A usable width beyond the screen's puts the clock, and the right part of the centred
// layout, past the right edge: the screen has 80 columns in mode 3 and 40 in mode 1.
const SetUpCase SET_UP_CASES[] = {
    {"s0_colour", 3, 0x4463, nullptr, 0, 3, 20, 70},
    {"s0_from_mode_1", 1, 0x4463, nullptr, 0, 3, 20, 70},
    {"s0_mode7_stays", 7, 0x4463, nullptr, 0, 7, 20, 70},
    {"s1_colour", 3, 0x4463, nullptr, 1, 1, 0, -1},
    {"s2_colour", 3, 0x4463, nullptr, 2, 3, -1, -1},
    {"s2_mode7_stays", 7, 0x4463, nullptr, 2, 7, -1, -1},
    {"s0_small_screen", 3, 0x023D, nullptr, 0, 3, 0, -1},
    {"s0_scherm_60_columns", 3, 0x4463, "C 25 60", 0, 3, 0, -1},
    {"s0_scherm_99_columns", 3, 0x4463, "C,25,99", 0, 3, 20, 89},
    {"s1_scherm_80_columns", 3, 0x4463, "C 25 80", 1, 1, 20, 70},
};

void PrintTo(const SetUpCase &c, std::ostream *os) { *os << c.name; }

class DisplayModeSetUp : public ::testing::TestWithParam<SetUpCase> {};

const uint32_t VIDEO_SEGMENT_BYTES = 0x8000;

std::string video_segment_bytes()
{
    const uint32_t base = vpc_video_mode() == 7 ? 0xB0000 : 0xB8000;
    return std::string(reinterpret_cast<const char *>(vpc_memory() + base), VIDEO_SEGMENT_BYTES);
}

void no_idle_work() {}

// Slots the idle registry still has free; fills them.
int free_idle_slots()
{
    int n = 0;
    while (n < 16 && idle_register(no_idle_work) == 0) ++n;
    return n;
}

}  // namespace

TEST_P(DisplayModeSetUp, ModesLayoutsAndClock)
{
    const SetUpCase &c = GetParam();
    VpcMachine m = machine_in_mode(c.start_mode);
    m.equipment_word = c.equipment;
    open_screen_on(m, c.scherm);
    ASSERT_EQ(set_display_mode(c.mode), 0) << c.name;
    EXPECT_EQ(vpc_video_mode(), c.video_mode) << c.name;
    if (c.page_column == 20) {
        EXPECT_EQ(glyph_at(3, 19), 0xDD) << c.name;
        // The page area and the right bar as far as the screen reaches.
        const int shown = vpc_columns() > 60 ? 40 : vpc_columns() - 20;
        EXPECT_EQ(text_at(3, 20, shown), blanks(shown)) << c.name;
        EXPECT_TRUE(attributes_are(3, 20, shown, 0x07)) << c.name;
        if (vpc_columns() > 60) {
            EXPECT_EQ(glyph_at(3, 60), 0xDE) << c.name;
        }
    } else if (c.page_column == 0) {
        EXPECT_EQ(text_at(0, 0, 19), " KZ 1.9d  VideoTex ") << c.name;
        EXPECT_NE(glyph_at(3, 19), 0xDD) << c.name;
    } else {
        EXPECT_EQ(text_at(0, 60, 15), "  Logboek tonen") << c.name;
    }
    if (c.page_column >= 0) {
        EXPECT_EQ(page_column, c.page_column) << c.name;
    }
    // Eight idle runs give the clock (one slot of four) two turns. The time may only land
    // on the eight cells from its column on, counted through video memory as the screen
    // layer counts them; past the right edge it may be clipped or not, but nowhere else.
    const std::string before = video_segment_bytes();
    for (int i = 0; i < 8; ++i) idle_run();
    const std::string after = video_segment_bytes();
    for (uint32_t i = 0; i < VIDEO_SEGMENT_BYTES; ++i) {
        const int cell = (int)(i / 2);
        const bool clock_cell = c.clock_column >= 0 && i % 2 == 0 && cell >= c.clock_column &&
                                cell < c.clock_column + 8;
        if (!clock_cell && after[i] != before[i]) {
            ADD_FAILURE() << c.name << ": byte " << i << " of video memory changed";
            break;
        }
    }
    if (c.clock_column >= 0) {
        const int visible = vpc_columns() - c.clock_column;
        const std::string time = text_at(0, c.clock_column, visible < 0 ? 0 : visible < 8 ? visible : 8);
        const std::string pattern = "12:..:..";
        for (size_t k = 0; k < time.size(); ++k) {
            if (pattern[k] != '.') {
                EXPECT_EQ(time[k], pattern[k]) << c.name << " time character " << k;
            } else {
                EXPECT_TRUE(time[k] >= '0' && time[k] <= '9') << c.name << " time character " << k;
            }
        }
        if (visible > 0) {
            EXPECT_TRUE(attributes_are(0, c.clock_column, (int)time.size(), (uint8_t)banner_attribute())) << c.name;
        }
    }
    // Started or not, even where the time cannot be seen.
    EXPECT_EQ(free_idle_slots(), c.clock_column >= 0 ? 3 : 4) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Modes, DisplayModeSetUp, ::testing::ValuesIn(SET_UP_CASES),
                         [](const ::testing::TestParamInfo<SetUpCase> &param_info) { return std::string(param_info.param.name); });

TEST(DisplayModeRefused, UnknownModeIsRefusedAndChangesNothing)
{
    open_screen_on(machine_in_mode(3));
    const std::string before = screen_snapshot();
    EXPECT_EQ(set_display_mode(3), -1);
    EXPECT_EQ(set_display_mode(-1), -1);
    EXPECT_EQ(vpc_video_mode(), 3);
    EXPECT_EQ(screen_snapshot(), before);
    for (int i = 0; i < 8; ++i) idle_run();
    EXPECT_EQ(screen_snapshot(), before);
}

namespace {

struct PlacementCase {
    int16_t mode;
    int col_of_page_col_3;
    int cursor_col;   // screen column of the cursor on page column 5
};

const PlacementCase PLACEMENT_CASES[] = {{0, 23, 25}, {1, 3, 5}, {2, 6, 10}};

void PrintTo(const PlacementCase &c, std::ostream *os) { *os << "mode " << c.mode; }

class RendererPlacement : public ::testing::TestWithParam<PlacementCase> {};

}  // namespace

TEST_P(RendererPlacement, CellsGoToThePageColumnWithTheirAttributeAndTheCursorFollows)
{
    const PlacementCase &c = GetParam();
    start(machine_in_mode(3), c.mode);
    PageUpdate u = feed("\x11" "abc" "\x1B" "H" "d");
    EXPECT_EQ(u.cursor_row, 0);
    EXPECT_EQ(u.cursor_col, 5);
    const int s = c.col_of_page_col_3;
    EXPECT_EQ(glyph_at(0, s), ' ') << c.mode;   // the escape's cell
    const int d = c.mode == 2 ? s + 2 : s + 1;
    EXPECT_EQ(glyph_at(0, d), 'd') << c.mode;
    // Flashing is written unchanged in colour.
    EXPECT_EQ(attribute_at(0, d), 0x87) << c.mode;
    if (c.mode == 2) {
        EXPECT_EQ(glyph_at(0, d + 1), ' ');
        EXPECT_EQ(attribute_at(0, d + 1), 0x87);
    }
    VpcCursor cur = vpc_cursor();
    EXPECT_EQ(cur.row, 0) << c.mode;
    EXPECT_EQ(cur.col, c.cursor_col) << c.mode;
    EXPECT_TRUE(cur.visible()) << c.mode;
    feed("\x14");
    EXPECT_FALSE(vpc_cursor().visible()) << c.mode;
}

INSTANTIATE_TEST_SUITE_P(Cases, RendererPlacement, ::testing::ValuesIn(PLACEMENT_CASES),
                         [](const ::testing::TestParamInfo<PlacementCase> &param_info) { return "mode" + std::to_string(param_info.param.mode); });

TEST(Renderer, UpdateWithoutCellsOnlyPlacesOrHidesTheCursor)
{
    start(machine_in_mode(3), 0);
    feed("\x11" "ab");
    const std::string before = screen_snapshot();
    PageUpdate u = {0, 7, 9, 0, 4, 12};
    render_update(u);
    EXPECT_EQ(screen_snapshot(), before);
    EXPECT_EQ(vpc_cursor().row, 4);
    EXPECT_EQ(vpc_cursor().col, 32);
    EXPECT_TRUE(vpc_cursor().visible());
    u.cursor_row = -1;
    u.cursor_col = 0;
    render_update(u);
    EXPECT_EQ(screen_snapshot(), before);
    EXPECT_FALSE(vpc_cursor().visible());
}

namespace {

struct ClearCase {
    int16_t mode;
    int row0_col;   // a cell of page row 0 that the banner overlies in narrow and wide
};

const ClearCase CLEAR_CASES[] = {{0, 25}, {1, 5}, {2, 10}};

void PrintTo(const ClearCase &c, std::ostream *os) { *os << "mode " << c.mode; }

class RendererClear : public ::testing::TestWithParam<ClearCase> {};

}  // namespace

TEST_P(RendererClear, ClearedPageBringsBackTheBlankFrameThenPlacesTheCursor)
{
    const ClearCase &c = GetParam();
    start(machine_in_mode(3), c.mode);
    feed("\x1B" "Avolle regel tekst" "\r\n" "tweede");
    PageUpdate cleared = feed("\x0C");
    EXPECT_EQ(cleared.count, -1);
    EXPECT_EQ(text_at(0, c.row0_col, 5), "     ") << c.mode;
    EXPECT_TRUE(attributes_are(1, c.mode == 0 ? 20 : 0, 6, 0x07)) << c.mode;
    EXPECT_EQ(text_at(1, c.mode == 0 ? 20 : 0, 6), "      ") << c.mode;
    EXPECT_FALSE(vpc_cursor().visible()) << c.mode;
    if (c.mode == 0) {
        EXPECT_EQ(text_at(0, 0, 19), " KZ 1.9d  VideoTex ");
    }
    PageUpdate u = {0, 0, 0, -1, 2, 3};
    render_update(u);
    EXPECT_TRUE(vpc_cursor().visible()) << c.mode;
    EXPECT_EQ(vpc_cursor().row, 2) << c.mode;
}

INSTANTIATE_TEST_SUITE_P(Cases, RendererClear, ::testing::ValuesIn(CLEAR_CASES),
                         [](const ::testing::TestParamInfo<ClearCase> &param_info) { return "mode" + std::to_string(param_info.param.mode); });

namespace {

struct MonoCase {
    const char *name;
    uint8_t start_mode;
    const char *scherm;
    int16_t mode;
    bool mono;
};

const MonoCase MONO_CASES[] = {
    {"mode7_s0", 7, nullptr, 0, true},
    {"mode7_s2", 7, nullptr, 2, true},
    {"scherm_m_s1", 3, "M", 1, true},
    {"scherm_l_colour_s0", 3, "L", 0, false},
    {"colour_s2", 3, nullptr, 2, false},
};

void PrintTo(const MonoCase &c, std::ostream *os) { *os << c.name; }

class RendererMono : public ::testing::TestWithParam<MonoCase> {};

}  // namespace

TEST_P(RendererMono, MonochromeDrawsEveryCellInAttribute7AndBlanksConcealedCells)
{
    const MonoCase &c = GetParam();
    start(machine_in_mode(c.start_mode), c.mode, c.scherm);
    // Red "ab", concealed "cd", yellow mosaic 0x95 (left column lit), then concealed mosaic
    // 0xAA (right column lit), whose right half is the one a wide cell could give away.
    feed("\x1B" "Aab" "\x1B" "Xcd" "\x1B" "S" "\x35" "\x1B" "X" "\x6A");
    const int pc = c.mode == 0 ? 20 : 0;
    const int w = c.mode == 2 ? 2 : 1;
    const int a = pc + 1 * w, conceal = pc + 4 * w, mosaic = pc + 7 * w;
    const int hidden_mosaic = pc + 9 * w;
    for (int half = 0; half < w; ++half) {
        EXPECT_EQ(attribute_at(0, hidden_mosaic + half), c.mono ? 0x07 : 0x00) << c.name << " half " << half;
    }
    if (c.mono) {
        EXPECT_EQ(text_at(0, hidden_mosaic, w), blanks(w)) << c.name;
    } else if (c.mode == 2) {
        EXPECT_EQ(glyph_at(0, hidden_mosaic), 0x20) << c.name;
        EXPECT_EQ(glyph_at(0, hidden_mosaic + 1), 0xDB) << c.name;
    } else {
        EXPECT_EQ(glyph_at(0, hidden_mosaic), 0xDE) << c.name;
    }
    EXPECT_EQ(glyph_at(0, a), 'a') << c.name;
    EXPECT_EQ(attribute_at(0, a), c.mono ? 0x07 : 0x04) << c.name;
    EXPECT_EQ(attribute_at(0, conceal), c.mono ? 0x07 : 0x00) << c.name;
    EXPECT_EQ(glyph_at(0, conceal), c.mono ? ' ' : 'c') << c.name;
    if (c.mode == 2) {
        EXPECT_EQ(glyph_at(0, conceal + 1), ' ') << c.name;
        EXPECT_EQ(attribute_at(0, conceal + 1), c.mono ? 0x07 : 0x00) << c.name;
        EXPECT_EQ(glyph_at(0, mosaic), 0xDB) << c.name;
        EXPECT_EQ(glyph_at(0, mosaic + 1), 0x20) << c.name;
        EXPECT_EQ(attribute_at(0, mosaic + 1), c.mono ? 0x07 : 0x0E) << c.name;
    } else {
        EXPECT_EQ(glyph_at(0, mosaic), 0xDD) << c.name;
    }
    EXPECT_EQ(attribute_at(0, mosaic), c.mono ? 0x07 : 0x0E) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, RendererMono, ::testing::ValuesIn(MONO_CASES),
                         [](const ::testing::TestParamInfo<MonoCase> &param_info) { return std::string(param_info.param.name); });

TEST(Renderer, DoubleWidthShowsBothHalvesOfEveryMosaicCell)
{
    start(machine_in_mode(3), 2);
    // White mosaic: 0x8C (middle row), 0xA1 (top left, bottom right), 0xAA (right column),
    // 0xBF (all); then white text: DEL, 'A'.
    feed("\x1B" "W" "\x2C\x61\x6A\x7F" "\x1B" "G" "\x7F" "A");
    const uint8_t expected[] = {0x20, 0x20, 0xDC, 0xDC, 0xDF, 0xDC, 0x20, 0xDB, 0xDB, 0xDB,
                                0x20, 0x20, 0xFE, 0xFE, 'A', 0x20};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(glyph_at(0, i), expected[i]) << i;
        EXPECT_EQ(attribute_at(0, i), 0x07) << i;
    }
}

TEST(Renderer, StatusLineIsRedrawnOnlyWhenThePageFlagChanges)
{
    start(machine_in_mode(3), 0);
    const std::string junk = "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";
    auto spoil = [&] { put_text(24, 0, 40, 0x4E, junk.c_str()); };
    auto status_shown = [&] { return text_at(24, 0, 40) == STATUS && attributes_are(24, 0, 40, 0x30); };

    spoil();
    feed("ab");   // flag stays 0
    EXPECT_FALSE(status_shown());
    feed("\x1B>");   // ESC '>' sets the page flag
    EXPECT_TRUE(status_shown());
    spoil();
    feed("cd");   // flag stays 1
    EXPECT_FALSE(status_shown());
    feed("\x0C");   // the clear resets it: the frame comes back, then the line again
    EXPECT_TRUE(status_shown());
    spoil();
    PageUpdate u = {0, 0, 0, 0, -1, 0};
    render_update(u);
    EXPECT_FALSE(status_shown());
}

namespace {

class RendererStatusLineAndCursor : public ::testing::TestWithParam<int16_t> {};

int16_t screen_column_of(int16_t mode, int16_t page_col)
{
    return mode == 2 ? (int16_t)(2 * page_col) : (int16_t)(page_column + page_col);
}

}  // namespace

// The status line is drawn with the hardware cursor; the cursor shown must still be the page
// cursor afterwards, for a change of the page flag either way.
TEST_P(RendererStatusLineAndCursor, TheCursorStaysOnThePageWhenTheStatusLineIsRedrawn)
{
    const int16_t mode = GetParam();
    start(machine_in_mode(3), mode);
    const PageUpdate on = feed("\x11" "\x1B" ">");
    ASSERT_EQ(on.page_flag, 1);
    ASSERT_GE(on.cursor_row, 0);
    EXPECT_EQ(text_at(24, 0, 40), STATUS);
    EXPECT_EQ(vpc_cursor().row, on.cursor_row);
    EXPECT_EQ(vpc_cursor().col, screen_column_of(mode, on.cursor_col));
    EXPECT_TRUE(vpc_cursor().visible());

    const PageUpdate off = {0, 0, 0, 0, 3, 7};
    render_update(off);
    EXPECT_EQ(vpc_cursor().row, 3);
    EXPECT_EQ(vpc_cursor().col, screen_column_of(mode, 7));
    EXPECT_TRUE(vpc_cursor().visible());
}

INSTANTIATE_TEST_SUITE_P(Modes, RendererStatusLineAndCursor, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int16_t> &p) { return "mode" + std::to_string(p.param); });

TEST(DisplayShutdown, PopsTheBlankFrameSoOnlyTheUsersScreenRemains)
{
    VpcMachine m = machine_in_mode(3);
    m.screen_text = {"C:\\>PAGINO KZ.LOG"};
    m.cursor_row = 1;
    open_screen_on(m);
    ASSERT_EQ(set_display_mode(1), 0);
    clear_page();
    feed("tekst");
    EXPECT_EQ(display_shutdown(), 0);
    // The blank frame is back on the screen (mode 1, page area empty)...
    EXPECT_EQ(vpc_video_mode(), 1);
    EXPECT_EQ(text_at(0, 0, 5), "     ");
    // ...and the next pop is the user's screen.
    screen_close();
    EXPECT_EQ(vpc_video_mode(), 3);
    EXPECT_EQ(text_at(0, 0, 17), "C:\\>PAGINO KZ.LOG");
}
