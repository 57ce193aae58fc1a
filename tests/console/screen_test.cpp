#include "console/screen.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <ctype.h>
#include <string.h>

#include "console_support.h"
#include "pc/pc.h"
#include "pc/virtual/vpc.h"

extern "C" void *__real_malloc(size_t size);

namespace {

// Volatile: the compiler takes malloc for the library's own, which touches no variable of
// ours, and with link-time optimisation it would keep these in registers across the call.
volatile bool refuse_malloc = false;
volatile int malloc_calls = 0;

}  // namespace

extern "C" void *__wrap_malloc(size_t size)
{
    ++malloc_calls;
    if (refuse_malloc) return nullptr;
    return __real_malloc(size);
}

namespace {

VpcMachine machine_with_user_screen(uint8_t mode = 3, int rows = 25)
{
    VpcMachine m;
    m.start_video_mode = mode;
    m.text_rows = rows;
    m.cursor_row = 2;
    m.cursor_col = 4;
    m.screen_text = {"C:\\>dir", "Volume in drive C", "C:\\>"};
    if (rows > 40) m.screen_text.resize(41), m.screen_text[40] = "row forty";
    return m;
}

// Cells in the clear attribute, as a rectangle from the top left: rows and columns.
void cleared_extent(int &rows, int &cols)
{
    rows = 0;
    cols = 0;
    for (int r = 0; r < vpc_rows(); ++r) {
        int n = 0;
        while (n < vpc_columns() && row_attribute(r, n) == 0x73) ++n;
        if (n == 0) break;
        ++rows;
        if (n > cols) cols = n;
    }
}

struct MeasureCase {
    const char *name;
    uint8_t mode;
    int text_rows;
    bool font_service;
    uint16_t equipment;
    const char *scherm;
    int columns, mono, small, cleared_rows, cleared_cols;
};

const MeasureCase MEASURE_CASES[] = {
    {"colour 80", 3, 25, true, 0x4463, nullptr, 80, 0, 0, 25, 80},
    {"colour 40", 1, 25, true, 0x4463, nullptr, 40, 0, 0, 25, 40},
    {"mode 7", 7, 25, true, 0x4463, nullptr, 80, 1, 0, 25, 80},
    {"50 rows, font service", 3, 50, true, 0x4463, nullptr, 80, 0, 0, 50, 80},
    {"50 rows, no font service", 3, 50, false, 0x4463, nullptr, 80, 0, 0, 25, 80},
    {"small-screen machine", 3, 25, true, 0x023D, nullptr, 40, 1, 1, 16, 40},
    {"small-screen machine in mode 1", 1, 25, true, 0x023D, nullptr, 40, 1, 1, 16, 40},
    {"equipment word one bit off", 3, 25, true, 0x023C, nullptr, 80, 0, 0, 25, 80},
    {"lower-case m", 3, 25, true, 0x4463, "m", 80, 1, 0, 25, 80},
    {"C clears mode 7's mono", 7, 25, true, 0x4463, "C", 80, 0, 0, 25, 80},
    {"L alone", 3, 25, true, 0x4463, "L", 80, 0, 1, 25, 80},
    {"lower-case l", 3, 25, true, 0x4463, "l", 80, 0, 1, 25, 80},
    {"3 characters: the letter only", 3, 25, true, 0x4463, "M,2", 80, 1, 0, 25, 80},
    {"4 characters: rows", 3, 25, true, 0x4463, "M,20", 80, 1, 0, 20, 80},
    {"6 characters: rows only", 3, 25, true, 0x4463, "M,20,4", 80, 1, 0, 20, 80},
    {"7 characters: rows and columns", 3, 25, true, 0x4463, "M,20,40", 40, 1, 0, 20, 40},
    {"blank separators", 3, 25, true, 0x4463, "L 16 40", 40, 0, 1, 16, 40},
    {"unknown letter, sizes apply", 3, 25, true, 0x4463, "X,10,30", 30, 0, 0, 10, 30},
    {"empty value", 3, 25, true, 0x4463, "", 80, 0, 0, 25, 80},
    {"SCHERM wins over the small screen", 3, 25, true, 0x023D, "C,25,80", 80, 0, 1, 25, 80},
    {"leading blank in a number", 3, 25, true, 0x4463, "M, 7,12", 12, 1, 0, 7, 12},
    {"leading tab, plus sign", 3, 25, true, 0x4463, "c,\t9,+8", 8, 0, 0, 9, 8},
    {"digit then not a digit", 3, 25, true, 0x4463, "M,2x,3!", 3, 1, 0, 2, 3},
    {"more than seven characters", 3, 25, true, 0x4463, "L,12,34,56", 34, 0, 1, 12, 34},
    {"sign, then not numeric", 3, 25, true, 0x4463, "C,-5,xx", 0, 0, 0, 0, 0},
    {"zero rows", 3, 25, true, 0x4463, "C,00,80", 80, 0, 0, 0, 0},
};

}  // namespace

// mono and small_screen only ever get set by the layer, so each case runs in its own process.
class ScreenMeasureCase : public ::testing::TestWithParam<MeasureCase> {};

TEST_P(ScreenMeasureCase, ModeSizeKindAndScherm)
{
    const MeasureCase &c = GetParam();
    VpcMachine m = machine_with_user_screen(c.mode, c.text_rows);
    m.font_service = c.font_service;
    m.equipment_word = c.equipment;
    boot_with_scherm(m, c.scherm);
    screen_open();
    int rows = 0, cols = 0;
    cleared_extent(rows, cols);
    EXPECT_EQ(screen_columns(), c.columns);
    EXPECT_EQ(screen_is_mono(), c.mono);
    EXPECT_EQ(screen_is_small(), c.small);
    EXPECT_EQ(rows, c.cleared_rows);
    EXPECT_EQ(cols, c.cleared_cols);
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenMeasureCase, ::testing::ValuesIn(MEASURE_CASES),
                         [](const ::testing::TestParamInfo<MeasureCase> &param_info) {
                             std::string name;
                             for (const char *p = param_info.param.name; *p; ++p) {
                                 name += isalnum((unsigned char)*p) ? *p : '_';
                             }
                             return name;
                         });

TEST(ScreenMeasure, Mode7WritesAtB000AndOtherModesAtB800)
{
    boot_with_scherm(machine_with_user_screen(7), nullptr);
    screen_open();
    EXPECT_EQ(vpc_memory()[0xB0001], 0x73);
    EXPECT_EQ(vpc_memory()[0xB8001], 0x00);

    boot_with_scherm(machine_with_user_screen(3), "m");
    screen_measure();
    put_cell(0, 0, 0x1F, 'x');
    EXPECT_EQ(vpc_memory()[0xB8000], 'x');
    EXPECT_EQ(vpc_memory()[0xB8001], 0x1F);
}

TEST(ScreenMeasure, SchermAppliesAgainAfterEveryModeChange)
{
    boot_with_scherm(machine_with_user_screen(3), "M,20,40");
    screen_open();
    set_video_mode(1);
    EXPECT_EQ(screen_columns(), 40);
    EXPECT_EQ(screen_is_mono(), 1);
    set_video_mode(3);
    EXPECT_EQ(screen_columns(), 40);
    screen_clear();
    int rows = 0, cols = 0;
    cleared_extent(rows, cols);
    EXPECT_EQ(rows, 20);
    EXPECT_EQ(cols, 40);
}

TEST(ScreenMeasure, SmallScreenMachineIsExactlyOneEquipmentWord)
{
    const uint16_t words[] = {0x023D, 0x023C, 0x123D, 0x033D, 0x4463, 0x0000};
    for (uint16_t w : words) {
        VpcMachine m;
        m.equipment_word = w;
        vpc_boot(m);
        EXPECT_EQ(is_small_screen_machine(), w == 0x023D ? 1 : 0) << std::hex << w;
    }
}

TEST(ScreenModes, ColumnModeSwitchesOnlyWhenNeeded)
{
    struct Case { uint8_t start; bool to_80; uint8_t expected_mode; bool screen_kept; };
    const Case cases[] = {
        {1, true, 3, false}, {3, true, 3, true}, {7, true, 7, true},
        {3, false, 1, false}, {1, false, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << (int)c.start << (c.to_80 ? " to 80" : " to 40"));
        boot_with_scherm(machine_with_user_screen(c.start), nullptr);
        screen_measure();
        put_cell(0, 0, 0x4E, '#');
        if (c.to_80) use_80_column_mode(); else use_40_column_mode();
        EXPECT_EQ(vpc_video_mode(), c.expected_mode);
        EXPECT_EQ(screen_columns(), vpc_columns());
        EXPECT_EQ(vpc_cell(0, 0) == 0x4E23, c.screen_kept);
    }
}

// Whatever SCHERM says and whatever the operations are given, nothing is written outside
// the screen of the current mode.
TEST(ScreenClipping, NoWriteOutsideTheScreen)
{
    const char *scherms[] = {nullptr, "", "M", "m", "M,99,99", "C,-5,xx", "L 16 40", "C,99,01",
                             "M,25,99", "L,50,80", "X"};
    struct Machine { uint8_t mode; int rows; uint16_t equipment; };
    const Machine machines[] = {{3, 25, 0x4463}, {1, 25, 0x4463}, {7, 25, 0x4463},
                                {3, 50, 0x4463}, {3, 25, 0x023D}};
    for (const Machine &mc : machines) {
        for (const char *scherm : scherms) {
            SCOPED_TRACE(testing::Message() << "mode " << (int)mc.mode << " rows " << mc.rows
                                            << " SCHERM " << (scherm ? scherm : "(unset)"));
            VpcMachine m = machine_with_user_screen(mc.mode, mc.rows);
            m.equipment_word = mc.equipment;
            boot_with_scherm(m, scherm);
            std::string user_row0 = row_text(0, 0, 8);

            screen_open();
            screen_clear_with(0x17);
            screen_clear();
            put_text(24, 0, screen_columns(), 0x70, "status");
            put_text(24, 70, 40, 0x70, "runs past the end of the screen");
            put_cell(30, 5, 0x1F, 'a');
            put_cell(-1, -1, 0x1F, 'b');
            put_cell(0, 200, 0x1F, 'c');
            put_cell(24, 79, 0x1F, 'd');
            put_chars(0, (int16_t)(screen_columns() - 10), "12:34:56");
            put_chars(60, 0, "far below");
            put_chars(0, -3, "left of it");
            set_cursor(99, 99);
            put_char('x');
            set_cursor(-30000, 0);
            put_char('y');
            screen_push();
            set_video_mode(1);
            screen_clear();
            put_text(24, 0, 99, 0x70, "in 40 columns");
            screen_pop();
            use_80_column_mode();
            screen_push();
            screen_pop();
            screen_close();

            EXPECT_EQ(vpc_stats().video_writes_outside, 0u);
            EXPECT_EQ(vpc_video_mode(), mc.mode);
            EXPECT_EQ(row_text(0, 0, 8), user_row0);
        }
    }
}

TEST(ScreenWrites, PutCharRunsFromTheLastCellToTheFirst)
{
    const uint8_t modes[] = {3, 1};
    for (uint8_t mode : modes) {
        boot_with_scherm(machine_with_user_screen(mode), nullptr);
        screen_open();
        int last_col = vpc_columns() - 1;
        set_cursor(24, (int16_t)last_col);
        set_attribute(0x1E);
        put_char('A');
        put_char('B');
        EXPECT_EQ(vpc_cell(24, last_col), 0x1E41);
        EXPECT_EQ(vpc_cell(0, 0), 0x1E42);
        EXPECT_EQ(vpc_cell(0, 1), 0x7320);
    }
}

TEST(ScreenWrites, PutTextCutsOrPadsToTheWidth)
{
    struct Case { int16_t width; const char *text; const char *shown; };
    const Case cases[] = {
        {3, "abcdef", "abc"}, {6, "ab", "ab    "}, {5, "abcde", "abcde"}, {4, "", "    "},
        {0, "abc", ""}, {-2, "abc", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        boot_with_scherm(machine_with_user_screen(), nullptr);
        screen_open();
        put_text(5, 10, c.width, 0x2F, c.text);
        size_t n = strlen(c.shown);
        EXPECT_EQ(row_text(5, 10, (int)n), c.shown);
        for (size_t i = 0; i < n; ++i) EXPECT_EQ(row_attribute(5, 10 + (int)i), 0x2F);
        EXPECT_EQ(vpc_cell(5, 10 + (int)n), 0x7320);
        EXPECT_EQ(vpc_cursor().row, 5);
        EXPECT_EQ(vpc_cursor().col, 10);
        // The attribute stays set for put_char, also when nothing was written.
        put_char('z');
        EXPECT_EQ(vpc_cell(5, 10 + (int)n), 0x2F7A);
    }
}

TEST(ScreenWrites, PutCellWritesAndMovesTheCursorThere)
{
    boot_with_scherm(machine_with_user_screen(), nullptr);
    screen_open();
    put_cell(7, 33, 0x4E, 'Q');
    EXPECT_EQ(vpc_cell(7, 33), 0x4E51);
    EXPECT_EQ(vpc_cursor().row, 7);
    EXPECT_EQ(vpc_cursor().col, 33);
    put_char('R');
    EXPECT_EQ(vpc_cell(7, 34), 0x4E52);

    // A column past the edge does not land on the next row.
    put_cell(1, 85, 0x4E, 'S');
    EXPECT_EQ(vpc_cell(2, 5), 0x7320);
}

TEST(ScreenWrites, PutCharsKeepsAttributesWritePositionAndCursor)
{
    boot_with_scherm(machine_with_user_screen(), nullptr);
    screen_open();
    // Every other cell flashes: the flash bit is an attribute bit like the others.
    auto attribute_of = [](int c) { return (0x10 + c) | (c % 2 == 1 ? 0x80 : 0); };
    for (int c = 0; c < 10; ++c) put_cell(2, (int16_t)(10 + c), (int16_t)attribute_of(c), '.');
    set_cursor(5, 5);
    set_attribute(0x3C);
    cursor_show();
    VpcCursor before = vpc_cursor();

    put_chars(2, 12, "hello");
    EXPECT_EQ(row_text(2, 10, 10), "..hello...");
    for (int c = 0; c < 10; ++c) EXPECT_EQ(row_attribute(2, 10 + c), attribute_of(c)) << c;
    VpcCursor after = vpc_cursor();
    EXPECT_EQ(after.row, before.row);
    EXPECT_EQ(after.col, before.col);
    EXPECT_EQ(after.start_line, before.start_line);
    put_char('W');
    EXPECT_EQ(vpc_cell(5, 5), 0x3C57);

    // Past the right edge the text is cut, not carried onto the next row.
    put_chars(3, 76, "abcdefgh");
    EXPECT_EQ(row_text(3, 76, 4), "abcd");
    EXPECT_EQ(row_text(4, 0, 4), "    ");
}

TEST(ScreenClear, FillsTheUsableAreaAndLeavesTheCursorHidden)
{
    boot_with_scherm(machine_with_user_screen(), "C,10,30");
    screen_open();
    cursor_show();
    set_cursor(8, 8);
    screen_clear_with(0x1E);
    EXPECT_EQ(vpc_cell(9, 29), 0x1E20);
    EXPECT_EQ(vpc_cell(10, 0), 0x0720);
    EXPECT_EQ(vpc_cell(9, 30), 0x0720);
    EXPECT_FALSE(vpc_cursor().visible());
    EXPECT_EQ(vpc_cursor().row, 0);
    EXPECT_EQ(vpc_cursor().col, 0);
    put_char('k');
    EXPECT_EQ(vpc_cell(0, 0), 0x1E6B);
    // The clear attribute stays for later clears.
    put_cell(3, 3, 0x70, 'x');
    screen_clear();
    EXPECT_EQ(vpc_cell(3, 3), 0x1E20);
}

TEST(ScreenClear, ZeroUsableRowsWritesNothing)
{
    boot_with_scherm(machine_with_user_screen(), "C,00,80");
    std::string before = vpc_screen_dump();
    screen_open();
    VpcCursor cur = vpc_cursor();
    EXPECT_FALSE(cur.visible());
    EXPECT_EQ(cur.row, 0);
    EXPECT_EQ(cur.col, 0);
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) ASSERT_NE(row_attribute(r, c), 0x73);
    }
    put_char('k');
    EXPECT_EQ(vpc_cell(0, 0), 0x736B);
}

TEST(ScreenStack, PopSwitchesBackToTheSavedModeAndRestoresEverything)
{
    boot_with_scherm(machine_with_user_screen(3), nullptr);
    screen_open();
    put_cell(3, 3, 0x1F, 'P');
    put_cell(24, 79, 0x2E, 'E');
    set_cursor(4, 7);
    set_attribute(0x2A);
    cursor_show();
    screen_push();

    set_video_mode(1);
    put_cell(0, 0, 0x40, '!');
    set_attribute(0x07);
    cursor_hide();
    screen_pop();

    EXPECT_EQ(vpc_video_mode(), 3);
    EXPECT_EQ(vpc_cell(3, 3), 0x1F50);
    EXPECT_EQ(vpc_cell(24, 79), 0x2E45);
    EXPECT_EQ(vpc_cursor().row, 4);
    EXPECT_EQ(vpc_cursor().col, 7);
    EXPECT_TRUE(vpc_cursor().visible());
    put_char('q');
    EXPECT_EQ(vpc_cell(4, 7), 0x2A71);
}

TEST(ScreenStack, PopRestoresTheHiddenCursorAndEmptyStackDoesNothing)
{
    boot_with_scherm(machine_with_user_screen(3), nullptr);
    screen_open();
    put_cell(1, 1, 0x1F, 'F');
    cursor_hide();
    screen_push();
    cursor_show();
    put_cell(1, 1, 0x1F, 'G');
    screen_pop();
    EXPECT_EQ(vpc_cell(1, 1), 0x1F46);
    EXPECT_FALSE(vpc_cursor().visible());

    screen_pop();   // the user's screen
    EXPECT_EQ(row_text(0, 0, 7), "C:\\>dir");
    put_cell(0, 0, 0x1F, 'H');
    screen_pop();
    EXPECT_EQ(vpc_cell(0, 0), 0x1F48);
}

TEST(ScreenStack, PopCopiesNoMoreCellsThanTheEntryHolds)
{
    // Saved at 50 rows, given back at 25.
    boot_with_scherm(machine_with_user_screen(3, 50), nullptr);
    screen_open();
    set_video_mode(1);
    screen_close();
    EXPECT_EQ(vpc_rows(), 25);
    EXPECT_EQ(row_text(0, 0, 7), "C:\\>dir");
    EXPECT_EQ(vpc_stats().video_writes_outside, 0u);

    // Saved at 25 rows, given back at 50 in the same mode.
    boot_with_scherm(machine_with_user_screen(3, 25), nullptr);
    screen_open();
    PcRegs r = {};
    r.ax = 0x1112;
    pc_int(0x10, r);
    screen_measure();
    ASSERT_EQ(vpc_rows(), 50);
    for (int16_t row = 25; row < 50; ++row) put_text(row, 0, 80, 0x5A, "below the saved screen");
    screen_close();
    EXPECT_EQ(row_text(0, 0, 7), "C:\\>dir");
    EXPECT_EQ(vpc_cell(24, 0), 0x0720);
    for (int row = 25; row < 50; ++row) ASSERT_EQ(row_text(row, 0, 5), "below") << row;
    EXPECT_EQ(vpc_stats().video_writes_outside, 0u);
}

TEST(ScreenStack, HeapExhaustionPushesNothing)
{
    boot_with_scherm(machine_with_user_screen(3), nullptr);
    screen_open();
    put_cell(0, 0, 0x1F, 'F');
    int calls_before = malloc_calls;
    refuse_malloc = true;
    screen_push();
    refuse_malloc = false;
    EXPECT_EQ(malloc_calls, calls_before + 1);
    EXPECT_EQ(vpc_cell(0, 0), 0x1F46);

    // The next pop gives the next older entry: the user's screen.
    put_cell(0, 0, 0x1F, 'G');
    screen_pop();
    EXPECT_EQ(row_text(0, 0, 7), "C:\\>dir");
    put_cell(0, 0, 0x1F, 'H');
    screen_pop();
    EXPECT_EQ(vpc_cell(0, 0), 0x1F48);
}

TEST(ScreenStack, UserScreenNotSavedStillEndsInTheStartMode)
{
    VpcMachine m = machine_with_user_screen(3);
    m.cursor_start_line = 0x20;
    m.cursor_end_line = 0x00;
    boot_with_scherm(m, nullptr);
    refuse_malloc = true;
    screen_open();
    refuse_malloc = false;
    set_video_mode(1);
    put_cell(0, 0, 0x1F, 'x');
    screen_close();
    EXPECT_EQ(vpc_video_mode(), 3);
    EXPECT_FALSE(vpc_cursor().visible());
    EXPECT_EQ(vpc_stats().video_writes_outside, 0u);
}

TEST(ScreenClose, EndsInTheModeCursorAndScreenThatOpenFound)
{
    struct Case {
        const char *name;
        uint8_t mode;
        uint8_t start_line, end_line;
        int row, col;
        int switch_to;   // -1: no switch
    };
    const Case cases[] = {
        {"mode 3, switched to 1", 3, 6, 7, 5, 10, 1},
        {"cursor off by its shape", 3, 0x20, 0x00, 0, 0, -1},
        {"cursor off, mode switched", 3, 0x26, 0x07, 3, 3, 1},
        {"mode 1, switched to 3", 1, 6, 7, 24, 39, 3},
        {"mono adapter", 7, 11, 12, 12, 40, 3},
        {"block cursor, bottom right", 3, 0, 7, 24, 79, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VpcMachine m = machine_with_user_screen(c.mode);
        m.cursor_start_line = c.start_line;
        m.cursor_end_line = c.end_line;
        m.cursor_row = c.row;
        m.cursor_col = c.col;
        boot_with_scherm(m, nullptr);
        std::string before = vpc_screen_dump();
        screen_open();
        if (c.switch_to >= 0) set_video_mode((int16_t)c.switch_to);
        screen_clear_with(0x1F);
        put_cell(1, 1, 0x4F, '*');
        screen_close();
        EXPECT_EQ(vpc_screen_dump(), before);
        EXPECT_EQ(vpc_video_mode(), c.mode);
        VpcCursor cur = vpc_cursor();
        EXPECT_EQ(cur.row, c.row);
        EXPECT_EQ(cur.col, c.col);
        EXPECT_EQ(cur.start_line, c.start_line);
        EXPECT_EQ(cur.end_line, c.end_line);
    }
}
