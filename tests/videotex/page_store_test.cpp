#include "videotex/page_store.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

int at(int row, int col) { return row * PAGE_COLUMNS + col; }

// A page whose every cell differs, so a fill that strays outside its span shows.
class FilledPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        clear_page();
        PageStore &s = page_store();
        for (int i = 0; i < PAGE_ROWS * PAGE_COLUMNS; ++i) {
            s.chars[i] = static_cast<uint8_t>('a' + i % 26);
            s.attrs[i] = static_cast<uint8_t>(i * 37 + 11);
            s.mosaic[i] = static_cast<uint8_t>(i % 3 == 0);
        }
        memcpy(&before, &s, sizeof before);
    }

    void place_cursor(int16_t row, int16_t col)
    {
        page_store().cur_row = row;
        page_store().cur_col = col;
        before.cur_row = row;
        before.cur_col = col;
    }

    PageStore before;
};

}  // namespace

TEST(PageStore, StartsWithEmptyPlanesAndNoDoubleHeightMark)
{
    const PageStore &s = page_store();
    for (int i = 0; i < PAGE_ROWS * PAGE_COLUMNS; ++i) {
        ASSERT_EQ(s.chars[i], 0) << i;
        ASSERT_EQ(s.attrs[i], 0) << i;
        ASSERT_EQ(s.mosaic[i], 0) << i;
    }
    EXPECT_EQ(s.cur_row, 0);
    EXPECT_EQ(s.cur_col, 0);
    EXPECT_EQ(s.cursor_on, 0);
    EXPECT_EQ(s.span_row, 0);
    EXPECT_EQ(s.span_first_col, 0);
    EXPECT_EQ(s.span_count, 0);
    EXPECT_EQ(s.double_row, -1);
    EXPECT_EQ(s.page_flag, 0);
    EXPECT_EQ(s.prev_byte, 0);
}

TEST_F(FilledPage, ClearPageBlanksEveryCellAndKeepsDecoderCarryOver)
{
    PageStore &s = page_store();
    s.cur_row = 17;
    s.cur_col = 33;
    s.cursor_on = 1;
    s.span_row = 4;
    s.span_first_col = 9;
    s.span_count = 12;
    s.double_row = 18;
    s.page_flag = 1;
    s.prev_byte = 0x1B;

    EXPECT_EQ(clear_page(), 0);

    for (int16_t row = 0; row < PAGE_ROWS; ++row) {
        uint8_t chars[PAGE_COLUMNS];
        uint8_t attrs[PAGE_COLUMNS];
        copy_row(row, chars, attrs);
        for (int col = 0; col < PAGE_COLUMNS; ++col) {
            ASSERT_EQ(chars[col], 0x20) << row << "," << col;
            ASSERT_EQ(attrs[col], 7) << row << "," << col;
            ASSERT_EQ(s.mosaic[at(row, col)], 0) << row << "," << col;
        }
    }
    EXPECT_EQ(s.span_count, -1);
    EXPECT_EQ(s.span_row, 0);
    EXPECT_EQ(s.span_first_col, 0);
    EXPECT_EQ(s.cur_row, 0);
    EXPECT_EQ(s.cur_col, 0);
    EXPECT_EQ(s.cursor_on, 0);
    EXPECT_EQ(s.page_flag, 0);
    EXPECT_EQ(s.double_row, 18);
    EXPECT_EQ(s.prev_byte, 0x1B);
}

TEST_F(FilledPage, CopyRowGivesThatRowOnlyAndChangesNothing)
{
    const int16_t rows[] = {0, 1, 12, 23};
    for (int16_t row : rows) {
        uint8_t buf[3 * PAGE_COLUMNS];
        memset(buf, 0xEE, sizeof buf);
        uint8_t *chars = buf;
        uint8_t *attrs = buf + 2 * PAGE_COLUMNS;
        EXPECT_EQ(copy_row(row, chars, attrs), 0);
        for (int col = 0; col < PAGE_COLUMNS; ++col) {
            EXPECT_EQ(chars[col], before.chars[at(row, col)]) << row << "," << col;
            EXPECT_EQ(attrs[col], before.attrs[at(row, col)]) << row << "," << col;
            EXPECT_EQ(buf[PAGE_COLUMNS + col], 0xEE) << "gap between the buffers written";
        }
    }
    EXPECT_EQ(memcmp(&before, &page_store(), sizeof before), 0);
}

TEST_F(FilledPage, CopyRowOutsideThePageStaysInsideItsBuffers)
{
    const int16_t rows[] = {-1, 24, 32767, -32768};
    for (int16_t row : rows) {
        uint8_t buf[4 * PAGE_COLUMNS];
        memset(buf, 0xEE, sizeof buf);
        copy_row(row, buf + PAGE_COLUMNS, buf + 2 * PAGE_COLUMNS);
        for (int i = 0; i < PAGE_COLUMNS; ++i) {
            EXPECT_EQ(buf[i], 0xEE);
            EXPECT_EQ(buf[3 * PAGE_COLUMNS + i], 0xEE);
        }
    }
    EXPECT_EQ(memcmp(&before, &page_store(), sizeof before), 0);
}

namespace {

enum MosaicEffect { KEEPS, SETS_ALPHA, SETS_MOSAIC };

struct FillCase {
    const char *name;
    void (*fill)();
    MosaicEffect mosaic;
};

void alpha_red() { fill_alpha_colour(4); }
void mosaic_yellow() { fill_mosaic_colour(14); }

const FillCase fill_cases[] = {
    {"conceal", fill_conceal, KEEPS},
    {"new_background", fill_new_background, KEEPS},
    {"black_background", fill_black_background, KEEPS},
    {"flash", fill_flash, KEEPS},
    {"steady", fill_steady, KEEPS},
    {"alpha_colour", alpha_red, SETS_ALPHA},
    {"mosaic_colour", mosaic_yellow, SETS_MOSAIC},
};

}  // namespace

// Every fill blanks the cursor cell to the end of the row, reports exactly that, and
// touches no other cell and not the cursor.
TEST_F(FilledPage, EveryFillCoversCursorToEndOfRowOnly)
{
    const int16_t positions[][2] = {{0, 0}, {0, 39}, {9, 17}, {23, 0}, {23, 39}};
    for (const FillCase &fc : fill_cases) {
        for (const auto &pos : positions) {
            SetUp();
            place_cursor(pos[0], pos[1]);
            fc.fill();
            const PageStore &s = page_store();
            SCOPED_TRACE(::testing::Message() << fc.name << " at " << pos[0] << "," << pos[1]);
            EXPECT_EQ(s.span_row, pos[0]);
            EXPECT_EQ(s.span_first_col, pos[1]);
            EXPECT_EQ(s.span_count, PAGE_COLUMNS - pos[1]);
            EXPECT_EQ(s.cur_row, pos[0]);
            EXPECT_EQ(s.cur_col, pos[1]);
            for (int i = 0; i < PAGE_ROWS * PAGE_COLUMNS; ++i) {
                const bool inside = i >= at(pos[0], pos[1]) && i < at(pos[0] + 1, 0);
                if (!inside) {
                    ASSERT_EQ(s.chars[i], before.chars[i]) << i;
                    ASSERT_EQ(s.attrs[i], before.attrs[i]) << i;
                    ASSERT_EQ(s.mosaic[i], before.mosaic[i]) << i;
                    continue;
                }
                ASSERT_EQ(s.chars[i], 0x20) << i;
                const uint8_t kind = fc.mosaic == KEEPS ? before.mosaic[i]
                                                        : static_cast<uint8_t>(fc.mosaic == SETS_MOSAIC);
                ASSERT_EQ(s.mosaic[i], kind) << i;
            }
        }
    }
}

namespace {

struct AttrCase {
    const char *name;
    void (*fill)();
    uint8_t attr;
    uint8_t expected;
};

void alpha_blue() { fill_alpha_colour(1); }
void alpha_yellow() { fill_alpha_colour(14); }
void alpha_white() { fill_alpha_colour(7); }
void mosaic_cyan() { fill_mosaic_colour(3); }

const AttrCase attr_cases[] = {
    {"conceal", fill_conceal, 0xFE, 0x00},
    {"conceal", fill_conceal, 0x07, 0x00},
    {"black_background", fill_black_background, 0xFE, 0x8E},
    {"black_background", fill_black_background, 0x47, 0x07},
    {"flash", fill_flash, 0x17, 0x97},
    {"flash", fill_flash, 0x97, 0x97},
    {"steady", fill_steady, 0x9E, 0x1E},
    {"steady", fill_steady, 0x1E, 0x1E},
    {"alpha red", alpha_red, 0xFE, 0x74},
    {"alpha blue", alpha_blue, 0x97, 0x11},
    {"alpha yellow", alpha_yellow, 0x20, 0x2E},
    {"alpha white", alpha_white, 0x00, 0x07},
    {"mosaic yellow", mosaic_yellow, 0xC4, 0x4E},
    {"mosaic cyan", mosaic_cyan, 0x8F, 0x03},
};

}  // namespace

TEST_F(FilledPage, FillAttributeArithmetic)
{
    for (const AttrCase &ac : attr_cases) {
        SetUp();
        place_cursor(6, 20);
        memset(page_store().attrs + at(6, 20), ac.attr, PAGE_COLUMNS - 20);
        ac.fill();
        for (int col = 20; col < PAGE_COLUMNS; ++col) {
            ASSERT_EQ(page_store().attrs[at(6, col)], ac.expected)
                << ac.name << " of 0x" << std::hex << int(ac.attr) << " col " << std::dec << col;
        }
    }
}

// The new background is the cursor cell's foreground without intensity, laid under every
// cell of the span whatever its own colours.
TEST_F(FilledPage, NewBackgroundTakesCursorCellForeground)
{
    const struct {
        uint8_t cursor_attr;
        uint8_t background;
    } cases[] = {{0x0E, 0x60}, {0x00, 0x00}, {0xF3, 0x30}, {0x09, 0x10}, {0x87, 0x70}};
    for (const auto &c : cases) {
        SetUp();
        place_cursor(14, 8);
        PageStore &s = page_store();
        s.attrs[at(14, 8)] = c.cursor_attr;
        uint8_t own[PAGE_COLUMNS];
        memcpy(own, s.attrs + at(14, 0), PAGE_COLUMNS);
        fill_new_background();
        for (int col = 8; col < PAGE_COLUMNS; ++col) {
            ASSERT_EQ(s.attrs[at(14, col)], (own[col] & 0x8F) | c.background)
                << "cursor attr 0x" << std::hex << int(c.cursor_attr) << " col " << std::dec << col;
        }
    }
}

TEST_F(FilledPage, ColourFillAfterFlashEndsFlashingFromItsColumn)
{
    place_cursor(3, 5);
    fill_flash();
    place_cursor(3, 12);
    fill_alpha_colour(2);
    const PageStore &s = page_store();
    for (int col = 5; col < 12; ++col) EXPECT_NE(s.attrs[at(3, col)] & 0x80, 0) << col;
    for (int col = 12; col < PAGE_COLUMNS; ++col) {
        EXPECT_EQ(s.attrs[at(3, col)] & 0x80, 0) << col;
        EXPECT_EQ(s.attrs[at(3, col)] & 0x0F, 2) << col;
    }
}

TEST_F(FilledPage, ConcealKeepsMosaicRowAndColourFillShowsItOnBlack)
{
    place_cursor(10, 0);
    fill_mosaic_colour(5);
    place_cursor(10, 4);
    fill_conceal();
    const PageStore &s = page_store();
    for (int col = 0; col < PAGE_COLUMNS; ++col) {
        EXPECT_EQ(s.mosaic[at(10, col)], 1) << col;
        EXPECT_EQ(s.attrs[at(10, col)], col < 4 ? (before.attrs[at(10, col)] & 0x70) | 5 : 0) << col;
    }
    place_cursor(10, 30);
    fill_mosaic_colour(14);
    for (int col = 30; col < PAGE_COLUMNS; ++col) EXPECT_EQ(s.attrs[at(10, col)], 0x0E) << col;
}
