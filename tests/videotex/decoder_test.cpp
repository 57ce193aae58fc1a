#include "videotex/decoder.h"

#include <gtest/gtest.h>

#include <stdint.h>

#include <cstring>
#include <initializer_list>

namespace {

enum : int { ESC = 0x1B, FF = 0x0C, CR = 0x0D, LF = 0x0A, VT = 0x0B, TAB = 0x09 };

int at(int row, int col) { return row * PAGE_COLUMNS + col; }

PageUpdate send(std::initializer_list<int> bytes)
{
    PageUpdate update;
    memset(&update, 0x5A, sizeof update);
    for (int b : bytes) decode_byte(static_cast<int16_t>(b), update);
    return update;
}

PageUpdate send(const int *bytes, int n)
{
    PageUpdate update;
    memset(&update, 0x5A, sizeof update);
    for (int i = 0; i < n; ++i) decode_byte(static_cast<int16_t>(bytes[i]), update);
    return update;
}

PageUpdate send_text(const char *text)
{
    PageUpdate update;
    memset(&update, 0x5A, sizeof update);
    for (; *text; ++text) decode_byte(static_cast<uint8_t>(*text), update);
    return update;
}

void place_cursor(int16_t row, int16_t col)
{
    page_store().cur_row = row;
    page_store().cur_col = col;
}

struct Planes {
    uint8_t chars[PAGE_ROWS * PAGE_COLUMNS];
    uint8_t attrs[PAGE_ROWS * PAGE_COLUMNS];
    uint8_t mosaic[PAGE_ROWS * PAGE_COLUMNS];
};

Planes planes()
{
    Planes p;
    const PageStore &s = page_store();
    memcpy(p.chars, s.chars, sizeof p.chars);
    memcpy(p.attrs, s.attrs, sizeof p.attrs);
    memcpy(p.mosaic, s.mosaic, sizeof p.mosaic);
    return p;
}

// Cells whose character, attribute or kind differs from the snapshot.
int changed_cells(const Planes &before, int *first = nullptr)
{
    const PageStore &s = page_store();
    int n = 0;
    for (int i = 0; i < PAGE_ROWS * PAGE_COLUMNS; ++i) {
        if (s.chars[i] != before.chars[i] || s.attrs[i] != before.attrs[i] ||
            s.mosaic[i] != before.mosaic[i]) {
            if (n++ == 0 && first) *first = i;
        }
    }
    return n;
}

void expect_cursor(int row, int col)
{
    EXPECT_EQ(page_store().cur_row, row);
    EXPECT_EQ(page_store().cur_col, col);
}

void expect_span(const PageUpdate &u, int row, int first_col, int count)
{
    EXPECT_EQ(u.row, row);
    EXPECT_EQ(u.first_col, first_col);
    EXPECT_EQ(u.count, count);
}

// The fixture every decoder test starts from: a cleared page, as the replay driver leaves it.
class Decoder : public ::testing::Test {
protected:
    void SetUp() override { clear_page(); }
};

}  // namespace

TEST_F(Decoder, ControlCodesMoveTheCursorAndWrapAtBothEnds)
{
    const struct {
        int16_t row, col;
        int byte;
        int end_row, end_col;
    } cases[] = {
        {5, 10, 0x08, 5, 9},   {5, 0, 0x08, 4, 39},   {0, 0, 0x08, 23, 39},
        {5, 10, LF, 6, 10},    {23, 10, LF, 0, 10},   {5, 10, VT, 4, 10},
        {0, 10, VT, 23, 10},   {5, 10, CR, 5, 0},     {5, 10, 0x18, 5, 0},
        {5, 10, 0x1E, 0, 0},   {23, 39, 0x1E, 0, 0},  {5, 10, TAB, 5, 11},
        {5, 39, TAB, 6, 0},    {23, 39, TAB, 0, 0},   {5, 10, 0x00, 5, 10},
        {5, 10, 0x05, 5, 10},  {5, 10, ESC, 5, 10},   {5, 10, 0x11, 5, 10},
        {5, 10, 0x14, 5, 10},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << "byte 0x" << std::hex << c.byte << std::dec
                                          << " at " << c.row << "," << c.col);
        clear_page();
        page_store().prev_byte = 0;
        place_cursor(c.row, c.col);
        const Planes before = planes();
        const PageUpdate u = send({c.byte});
        expect_cursor(c.end_row, c.end_col);
        expect_span(u, 0, 0, 0);
        EXPECT_EQ(changed_cells(before), 0);
    }
}

TEST_F(Decoder, EveryOtherByteIsOneCharacterStoredAsReceived)
{
    const int not_written[] = {0x00, 0x05, 0x08, 0x09, 0x0A, 0x0B, 0x0C,
                               0x0D, 0x11, 0x14, 0x18, 0x1B, 0x1E};
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(::testing::Message() << "byte 0x" << std::hex << b);
        bool writes = true;
        for (int n : not_written) writes = writes && n != b;
        if (!writes) continue;
        clear_page();
        page_store().prev_byte = 0;
        place_cursor(8, 20);
        const Planes before = planes();
        const PageUpdate u = send({b});
        EXPECT_EQ(page_store().chars[at(8, 20)], b);
        EXPECT_EQ(page_store().attrs[at(8, 20)], 7);
        EXPECT_EQ(changed_cells(before), b == 0x20 ? 0 : 1);
        expect_span(u, 8, 20, 1);
        expect_cursor(8, 21);
    }
}

TEST_F(Decoder, CharacterAtLastCellWrapsToFirst)
{
    place_cursor(23, 39);
    const PageUpdate u = send({'Z'});
    EXPECT_EQ(page_store().chars[at(23, 39)], 'Z');
    expect_span(u, 23, 39, 1);
    expect_cursor(0, 0);
}

TEST_F(Decoder, OnlyTheLowByteCounts)
{
    place_cursor(2, 2);
    send({0x141, -1});  // 'A', then 0xFF
    EXPECT_EQ(page_store().chars[at(2, 2)], 0x41);
    EXPECT_EQ(page_store().chars[at(2, 3)], 0xFF);
    send({0x10C});
    EXPECT_EQ(page_store().chars[at(2, 2)], 0x20) << "0x10C is a form feed";
}

TEST_F(Decoder, MosaicCellsTurnSextantCharactersIntoMosaicCodes)
{
    const struct {
        int byte;
        int stored;
    } cases[] = {
        {0x20, 0x80}, {0x21, 0x81}, {0x3F, 0x9F}, {0x60, 0xA0}, {0x7E, 0xBE},
        {0x7F, 0xBF}, {0x40, 0x40}, {0x41, 0x41}, {0x5F, 0x5F}, {0x1F, 0x1F},
        {0x07, 0x07}, {0x80, 0x80}, {0xBF, 0xBF}, {0xFF, 0xFF},
    };
    for (const auto &c : cases) {
        clear_page();
        page_store().prev_byte = 0;
        send({ESC, 'W', c.byte});
        EXPECT_EQ(page_store().chars[at(0, 1)], c.stored) << std::hex << c.byte;
        EXPECT_EQ(page_store().mosaic[at(0, 1)], 1);
    }
}

TEST_F(Decoder, MosaicCodeCarriesTheSextantBitsOfTheByte)
{
    const int16_t first[] = {0x20, 0x60};
    for (int16_t base : first) {
        for (int16_t b = base; b < base + 32; ++b) {
            clear_page();
            page_store().prev_byte = 0;
            send({ESC, 'Q', b});
            const int sextants = (b & 0x1F) | ((b >> 6 & 1) << 5);
            EXPECT_EQ(page_store().chars[at(0, 1)], 0x80 + sextants) << std::hex << b;
        }
    }
}

namespace {

struct EscapeCase {
    int code;
    uint8_t attr;    // of the whole row before
    uint8_t kind;    // mosaic flag of the whole row before
    uint8_t expected_attr;
    uint8_t expected_kind;
    int16_t page_flag;
};

const EscapeCase escape_cases[] = {
    {'>', 0x97, 1, 0x00, 1, 1}, {'A', 0x97, 1, 0x14, 0, 0}, {'B', 0x26, 1, 0x22, 0, 0},
    {'C', 0x97, 0, 0x1E, 0, 0}, {'D', 0xFE, 1, 0x71, 0, 0}, {'E', 0x07, 0, 0x05, 0, 0},
    {'F', 0x97, 0, 0x13, 0, 0}, {'G', 0xC4, 1, 0x47, 0, 0}, {'H', 0x26, 0, 0xA6, 0, 0},
    {'I', 0x97, 1, 0x17, 1, 0}, {'Q', 0x97, 0, 0x14, 1, 0}, {'R', 0x26, 0, 0x22, 1, 0},
    {'S', 0x07, 0, 0x0E, 1, 0}, {'T', 0xFE, 0, 0x71, 1, 0}, {'U', 0x97, 1, 0x15, 1, 0},
    {'V', 0x00, 0, 0x03, 1, 0}, {'W', 0xC4, 0, 0x47, 1, 0}, {'X', 0x97, 1, 0x00, 1, 0},
    {'\\', 0xFE, 1, 0x8E, 1, 0}, {']', 0x2E, 0, 0x6E, 0, 0}, {']', 0x91, 1, 0x91, 1, 0},
};

}  // namespace

// An escape code with a fill changes the rest of the row from the cursor and leaves a
// space in the cursor cell, one column further on.
TEST_F(Decoder, EscapeCodesSetSerialAttributesToEndOfRow)
{
    for (const EscapeCase &e : escape_cases) {
        SCOPED_TRACE(::testing::Message() << "ESC '" << char(e.code) << "'");
        clear_page();
        PageStore &s = page_store();
        s.prev_byte = 0;
        for (int col = 0; col < PAGE_COLUMNS; ++col) {
            s.chars[at(7, col)] = 'x';
            s.attrs[at(7, col)] = e.attr;
            s.mosaic[at(7, col)] = e.kind;
        }
        place_cursor(7, 12);
        const Planes before = planes();
        const PageUpdate u = send({ESC, e.code});
        expect_span(u, 7, 12, 28);
        expect_cursor(7, 13);
        EXPECT_EQ(u.page_flag, e.page_flag);
        EXPECT_EQ(s.page_flag, e.page_flag);
        for (int col = 0; col < PAGE_COLUMNS; ++col) {
            const int i = at(7, col);
            if (col < 12) {
                EXPECT_EQ(s.chars[i], 'x') << col;
                EXPECT_EQ(s.attrs[i], e.attr) << col;
                EXPECT_EQ(s.mosaic[i], e.kind) << col;
            } else {
                EXPECT_EQ(s.chars[i], 0x20) << col;
                EXPECT_EQ(s.attrs[i], e.expected_attr) << col;
                EXPECT_EQ(s.mosaic[i], e.expected_kind) << col;
            }
        }
        EXPECT_EQ(changed_cells(before), 28);
    }
}

TEST_F(Decoder, OtherEscapeCodesOnlyLeaveASpace)
{
    for (int code = 0; code < 256; ++code) {
        bool fills = false;
        for (const EscapeCase &e : escape_cases) fills = fills || e.code == code;
        if (fills) continue;
        SCOPED_TRACE(::testing::Message() << "ESC 0x" << std::hex << code);
        clear_page();
        PageStore &s = page_store();
        s.prev_byte = 0;
        s.double_row = -1;
        place_cursor(9, 30);
        s.chars[at(9, 30)] = 'y';
        s.chars[at(9, 31)] = 'z';
        const Planes before = planes();
        const PageUpdate u = send({ESC, code});
        expect_span(u, 0, 0, 0);
        expect_cursor(9, 31);
        EXPECT_EQ(s.chars[at(9, 30)], 0x20);
        int first = -1;
        EXPECT_EQ(changed_cells(before, &first), 1);
        EXPECT_EQ(first, at(9, 30));
        EXPECT_EQ(s.page_flag, 0);
        EXPECT_EQ(s.prev_byte, code);
    }
}

TEST_F(Decoder, EscapeEscapeStaysInEscapeState)
{
    PageStore &s = page_store();
    place_cursor(4, 10);
    s.chars[at(4, 10)] = 'p';
    s.chars[at(4, 11)] = 'q';
    PageUpdate u = send({ESC, ESC});
    expect_span(u, 0, 0, 0);
    expect_cursor(4, 11);
    EXPECT_EQ(s.chars[at(4, 10)], 0x20);
    EXPECT_EQ(s.chars[at(4, 11)], 'q');
    u = send({'A'});
    expect_span(u, 4, 11, 29);
    expect_cursor(4, 12);
    EXPECT_EQ(s.attrs[at(4, 10)], 7);
    EXPECT_EQ(s.attrs[at(4, 11)], 4);
    EXPECT_EQ(s.chars[at(4, 11)], 0x20);
    u = send({'A'});
    EXPECT_EQ(s.chars[at(4, 12)], 'A') << "escape state ended after the code";
    expect_span(u, 4, 12, 1);
}

TEST_F(Decoder, FormFeedClearsThePageAndSwitchesTheCursorOff)
{
    PageUpdate u = send({0x11, 'a', 'b', ESC, '>', LF});
    ASSERT_EQ(u.page_flag, 1);
    ASSERT_EQ(u.cursor_row, 1);
    u = send({FF});
    expect_span(u, 0, 0, -1);
    EXPECT_EQ(u.cursor_row, -1);
    EXPECT_EQ(u.cursor_col, 0);
    EXPECT_EQ(u.page_flag, 0);
    expect_cursor(0, 0);
    for (int i = 0; i < PAGE_ROWS * PAGE_COLUMNS; ++i) {
        ASSERT_EQ(page_store().chars[i], 0x20) << i;
        ASSERT_EQ(page_store().attrs[i], 7) << i;
    }
}

TEST_F(Decoder, FormFeedAfterEscapeIsAnEscapeCode)
{
    send_text("hello");
    const Planes before = planes();
    const PageUpdate u = send({ESC, FF});
    expect_span(u, 0, 0, 0);
    expect_cursor(0, 6);
    EXPECT_EQ(changed_cells(before), 0) << "the space went into a blank cell";
    EXPECT_EQ(page_store().chars[at(0, 0)], 'h');
    EXPECT_EQ(page_store().prev_byte, FF);
}

TEST_F(Decoder, CarriageReturnAndCancelChangeOnlyTheColumn)
{
    const int codes[] = {CR, 0x18};
    for (int code : codes) {
        clear_page();
        page_store().prev_byte = 0;
        send({0x11});
        place_cursor(13, 27);
        const Planes before = planes();
        const PageUpdate u = send({code});
        expect_cursor(13, 0);
        expect_span(u, 0, 0, 0);
        EXPECT_EQ(u.cursor_row, 13);
        EXPECT_EQ(u.cursor_col, 0);
        EXPECT_EQ(changed_cells(before), 0);
        EXPECT_EQ(page_store().cursor_on, 1);
    }
}

TEST_F(Decoder, CursorFieldsFollowTheCursorOnlyWhileItIsOn)
{
    PageUpdate u = send({'a'});
    EXPECT_EQ(u.cursor_row, -1);
    EXPECT_EQ(u.cursor_col, 0);
    u = send({0x11});
    EXPECT_EQ(u.cursor_row, 0);
    EXPECT_EQ(u.cursor_col, 1);
    place_cursor(0, 39);
    u = send({'b'});
    EXPECT_EQ(u.cursor_row, 1);
    EXPECT_EQ(u.cursor_col, 0);
    u = send({0x08});
    EXPECT_EQ(u.cursor_row, 0);
    EXPECT_EQ(u.cursor_col, 39);
    u = send({0x14});
    EXPECT_EQ(u.cursor_row, -1);
    EXPECT_EQ(u.cursor_col, 0);
}

TEST_F(Decoder, PageFlagStaysSetUntilTheNextClear)
{
    PageUpdate u = send({ESC, 'X'});
    EXPECT_EQ(u.page_flag, 0) << "only ESC '>' sets the flag";
    u = send({ESC, '>'});
    EXPECT_EQ(u.page_flag, 1);
    const int later[] = {'a', LF, ESC, 'A', ESC, 'L', 0x00};
    for (int b : later) {
        u = send({b});
        EXPECT_EQ(u.page_flag, 1) << b;
    }
    u = send({FF});
    EXPECT_EQ(u.page_flag, 0);
}

TEST_F(Decoder, DoubleHeightCopiesMosaicRowBelowOnLineFeed)
{
    PageStore &s = page_store();
    place_cursor(5, 0);
    send({ESC, 'M', ESC, 'Q', 0x7F, 0x20, 0x35, 'A', ESC, 'C', 'h', 'i'});
    ASSERT_EQ(s.double_row, 6);
    ASSERT_EQ(s.chars[at(5, 2)], 0xBF);
    PageUpdate u = send({CR});
    EXPECT_EQ(u.count, 0);
    u = send({LF});
    expect_span(u, 6, 0, 40);
    EXPECT_EQ(s.double_row, -1);
    for (int col = 0; col < PAGE_COLUMNS; ++col) {
        const int above = at(5, col);
        const int i = at(6, col);
        EXPECT_EQ(s.chars[i], s.mosaic[above] ? s.chars[above] : 0x20) << col;
        EXPECT_EQ(s.attrs[i], s.attrs[above]) << col;
        EXPECT_EQ(s.mosaic[i], s.mosaic[above]) << col;
    }
    // Column 0 is text; 1..5 are mosaic (5 holds a capital); from 6 on text again.
    EXPECT_EQ(s.mosaic[at(6, 0)], 0);
    EXPECT_EQ(s.mosaic[at(6, 1)], 1);
    EXPECT_EQ(s.attrs[at(6, 1)], 4);
    EXPECT_EQ(s.chars[at(6, 2)], 0xBF);
    EXPECT_EQ(s.chars[at(6, 3)], 0x80);
    EXPECT_EQ(s.chars[at(6, 4)], 0x95);
    EXPECT_EQ(s.chars[at(6, 5)], 'A');
    EXPECT_EQ(s.chars[at(6, 7)], 0x20) << "text does not repeat";
    EXPECT_EQ(s.attrs[at(6, 7)], 14);

    // Later writes to the upper row are not copied again.
    place_cursor(5, 2);
    send({0x21});
    ASSERT_EQ(s.chars[at(5, 2)], 0x81);
    place_cursor(5, 10);
    u = send({LF});
    expect_span(u, 0, 0, 0);
    EXPECT_EQ(s.chars[at(6, 2)], 0xBF);
}

TEST_F(Decoder, DoubleHeightCopyReplacesTheReportOfTheTriggeringByte)
{
    PageStore &s = page_store();
    place_cursor(8, 20);
    send({ESC, 'M', ESC, 'R', '#'});
    place_cursor(8, 39);
    const PageUpdate u = send({0x7F});
    expect_span(u, 9, 0, 40);
    expect_cursor(9, 0);
    EXPECT_EQ(s.chars[at(8, 39)], 0xBF) << "the byte itself is still stored";
    EXPECT_EQ(s.chars[at(9, 39)], 0xBF);
    EXPECT_EQ(s.chars[at(9, 22)], 0x83);
}

TEST_F(Decoder, DoubleHeightCopyOnEveryWayOntoTheMarkedRow)
{
    const struct {
        const char *name;
        int16_t row, col;
        int bytes[2];
        int n;
    } ways[] = {
        {"line feed", 5, 9, {LF, 0}, 1},
        {"tab past column 39", 5, 39, {TAB, 0}, 1},
        {"escape space past column 39", 5, 39, {ESC, 'Z'}, 2},
        {"fill at column 39", 5, 39, {ESC, 'A'}, 2},
        {"vertical tab from below", 7, 9, {VT, 0}, 1},
        {"backspace from column 0 below", 7, 0, {0x08, 0}, 1},
    };
    for (const auto &w : ways) {
        SCOPED_TRACE(w.name);
        clear_page();
        PageStore &s = page_store();
        s.prev_byte = 0;
        place_cursor(5, 3);
        send({ESC, 'M', ESC, 'V', 0x3F});
        ASSERT_EQ(s.double_row, 6);
        place_cursor(w.row, w.col);
        const PageUpdate u = send(w.bytes, w.n);
        expect_span(u, 6, 0, 40);
        EXPECT_EQ(s.chars[at(6, 5)], 0x9F);
        EXPECT_EQ(s.attrs[at(6, 5)], 3);
        EXPECT_EQ(s.double_row, -1);
    }
}

TEST_F(Decoder, DoubleHeightMarkWithoutCopy)
{
    PageStore &s = page_store();
    // On row 23 the mark points below the page: a full tour of the page never copies.
    place_cursor(23, 0);
    send({ESC, 'M', ESC, 'Q'});
    EXPECT_EQ(s.double_row, 24);
    for (int n = 0; n < PAGE_ROWS * PAGE_COLUMNS + 3; ++n) {
        const PageUpdate u = send({0x7F});
        ASSERT_EQ(u.count, 1) << n;
    }
    EXPECT_EQ(s.double_row, 24);

    // Cancelled before the cursor arrives.
    clear_page();
    place_cursor(2, 0);
    send({ESC, 'M', ESC, 'W', 0x7F, ESC, 'L'});
    EXPECT_EQ(s.double_row, -1);
    const PageUpdate u = send({LF});
    expect_span(u, 0, 0, 0);
    EXPECT_EQ(s.chars[at(3, 2)], 0x20);
}

TEST_F(Decoder, NewDoubleHeightMarkReplacesThePendingOne)
{
    PageStore &s = page_store();
    place_cursor(2, 0);
    send({ESC, 'M'});
    place_cursor(10, 0);
    send({ESC, 'M', ESC, 'T', 0x7F});
    place_cursor(2, 5);
    PageUpdate u = send({LF});
    expect_span(u, 0, 0, 0);
    place_cursor(10, 5);
    u = send({LF});
    expect_span(u, 11, 0, 40);
    EXPECT_EQ(s.chars[at(11, 2)], 0xBF);
}

TEST_F(Decoder, DoubleHeightMarkOutlivesAFormFeed)
{
    PageStore &s = page_store();
    place_cursor(4, 0);
    send({ESC, 'Q', 0x7F, ESC, 'M'});
    PageUpdate u = send({FF});
    EXPECT_EQ(u.count, -1);
    EXPECT_EQ(s.double_row, 5);
    // The new page's row 4 is what gets copied.
    place_cursor(4, 0);
    send({ESC, 'U', 0x70, ESC, 'G', 'k'});
    EXPECT_EQ(s.double_row, 5);
    u = send({LF});
    expect_span(u, 5, 0, 40);
    EXPECT_EQ(s.chars[at(5, 1)], 0xB0) << "not the old page's 0xBF";
    EXPECT_EQ(s.attrs[at(5, 1)], 5);
    EXPECT_EQ(s.chars[at(5, 3)], 0x20);
    EXPECT_EQ(s.attrs[at(5, 3)], 7);
    EXPECT_EQ(s.mosaic[at(5, 3)], 0);
}

TEST_F(Decoder, WriteCharTabStoresNothing)
{
    place_cursor(3, 39);
    page_store().chars[at(3, 39)] = 'w';
    page_store().span_count = 0;
    write_char(TAB);
    EXPECT_EQ(page_store().chars[at(3, 39)], 'w');
    EXPECT_EQ(page_store().cur_col, 40) << "wrapping is decode_byte's";
    EXPECT_EQ(page_store().span_count, 0);
}

TEST(PageBreak, OnlyFormFeedEndsAPageAndNothingChanges)
{
    clear_page();
    send_text("abc");
    PageStore before;
    memcpy(&before, &page_store(), sizeof before);
    for (int b = -256; b < 512; ++b) {
        EXPECT_EQ(is_page_break(static_cast<int16_t>(b)), (b & 0xFF) == 0x0C ? 1 : 0) << b;
    }
    EXPECT_EQ(memcmp(&before, &page_store(), sizeof before), 0);
}

namespace {

void check_invariants(const PageUpdate &u)
{
    const PageStore &s = page_store();
    ASSERT_GE(s.cur_row, 0);
    ASSERT_LE(s.cur_row, 23);
    ASSERT_GE(s.cur_col, 0);
    ASSERT_LE(s.cur_col, 39);
    ASSERT_GE(u.count, -1);
    ASSERT_LE(u.count, 40);
    if (u.count <= 0) {
        ASSERT_EQ(u.row, 0);
        ASSERT_EQ(u.first_col, 0);
    } else {
        ASSERT_GE(u.row, 0);
        ASSERT_LE(u.row, 23);
        ASSERT_GE(u.first_col, 0);
        ASSERT_LE(u.first_col + u.count, 40);
    }
    if (s.cursor_on) {
        ASSERT_EQ(u.cursor_row, s.cur_row);
        ASSERT_EQ(u.cursor_col, s.cur_col);
    } else {
        ASSERT_EQ(u.cursor_row, -1);
        ASSERT_EQ(u.cursor_col, 0);
    }
    ASSERT_EQ(u.page_flag, s.page_flag);
    ASSERT_TRUE(s.double_row == -1 || (s.double_row >= 1 && s.double_row <= 24));
}

}  // namespace

TEST_F(Decoder, EveryByteFromEveryCornerKeepsCursorAndSpanInsideThePage)
{
    const int16_t positions[][2] = {{0, 0}, {0, 39}, {23, 0}, {23, 39}, {11, 20}};
    for (const auto &pos : positions) {
        for (int escaped = 0; escaped < 2; ++escaped) {
            for (int kind = 0; kind < 2; ++kind) {
                for (int b = 0; b < 256; ++b) {
                    SCOPED_TRACE(::testing::Message() << "byte " << b << " at " << pos[0] << ","
                                                      << pos[1] << " escaped " << escaped
                                                      << " mosaic " << kind);
                    clear_page();
                    PageStore &s = page_store();
                    s.cursor_on = static_cast<int16_t>(kind);
                    memset(s.mosaic, kind, sizeof s.mosaic);
                    s.prev_byte = escaped ? ESC : 0;
                    s.double_row = static_cast<int16_t>(pos[0] + 1);
                    place_cursor(pos[0], pos[1]);
                    PageUpdate u;
                    memset(&u, 0x5A, sizeof u);
                    ASSERT_EQ(decode_byte(static_cast<int16_t>(b), u), 0);
                    check_invariants(u);
                    ASSERT_EQ(s.prev_byte, b);
                }
            }
        }
    }
}

// A long pseudo-random stream, rich in escapes: after every byte the cursor is on the
// page, the report fits in a row, and every cell that changed lies in the report, but for
// the few changes that go unreported by design.
TEST_F(Decoder, RandomStreamsReportEveryVisibleChange)
{
    uint32_t seed = 0x2545F491u;
    auto next = [&seed]() {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        return seed;
    };
    const uint8_t escape_codes[] = {'>', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'L',
                                    'M', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', '\\', ']'};
    PageStore &s = page_store();
    int copies = 0;
    int fills = 0;
    for (int n = 0; n < 300000; ++n) {
        const uint32_t r = next();
        int b;
        if (s.prev_byte == ESC && (r & 3) != 0) {
            b = escape_codes[(r >> 8) % sizeof escape_codes];
        } else if ((r & 15) == 0) {
            b = ESC;
        } else if ((r & 15) == 1) {
            const int controls[] = {0x08, TAB, LF, VT, CR, 0x11, 0x14, 0x18, 0x1E};
            b = controls[(r >> 8) % 9];
        } else if ((r & 0x3FF) == 2) {
            b = FF;
        } else {
            b = static_cast<int>((r >> 8) & 0xFF);
            if (b == FF) b = 0x7F;
        }

        const Planes before = planes();
        const int16_t row0 = s.cur_row;
        const int16_t col0 = s.cur_col;
        const bool escaped = s.prev_byte == ESC;
        const int16_t mark = s.double_row;

        PageUpdate u;
        memset(&u, 0x5A, sizeof u);
        decode_byte(static_cast<int16_t>(b), u);
        SCOPED_TRACE(::testing::Message() << "byte " << n << " = 0x" << std::hex << b);
        check_invariants(u);

        const bool copied = mark == s.cur_row && s.double_row == -1;
        if (copied) {
            ++copies;
            ASSERT_EQ(u.row, s.cur_row);
            ASSERT_EQ(u.count, 40);
        }
        if (u.count > 1) ++fills;
        for (int i = 0; i < PAGE_ROWS * PAGE_COLUMNS; ++i) {
            ASSERT_LE(s.mosaic[i], 1);
            if (u.count == -1) {
                ASSERT_EQ(s.chars[i], 0x20);
                ASSERT_EQ(s.attrs[i], 7);
                ASSERT_EQ(s.mosaic[i], 0);
                continue;
            }
            if (s.chars[i] == before.chars[i] && s.attrs[i] == before.attrs[i] &&
                s.mosaic[i] == before.mosaic[i]) {
                continue;
            }
            const int row = i / PAGE_COLUMNS;
            const int col = i % PAGE_COLUMNS;
            const bool reported =
                u.count > 0 && row == u.row && col >= u.first_col && col < u.first_col + u.count;
            const bool unreported_by_design = i == at(row0, col0) && (escaped || copied);
            ASSERT_TRUE(reported || unreported_by_design) << "cell " << row << "," << col;
        }
    }
    // The stream must have exercised what it checks.
    EXPECT_GT(copies, 50);
    EXPECT_GT(fills, 5000);
}
