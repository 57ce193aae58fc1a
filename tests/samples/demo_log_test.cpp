// The demo log: up to date with its generator, and every page decodes into what its title
// says it shows, with no byte landing where the page did not mean it to.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "videotex/decoder.h"
#include "videotex/page_store.h"

namespace {

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string source_dir()
{
    const char *dir = getenv("KZ_SOURCE_DIR");
    return dir != nullptr ? dir : ".";
}

std::string committed_log() { return read_file(source_dir() + "/samples/demo.log"); }

const char *const TITLES[] = {
    "inhoud",
    "tekstkleuren",
    "mozaiek-kleuren",
    "alle 64 sextanten",
    "nieuwe en zwarte achtergrond",
    "knipperen en stilstaan",
    "verborgen tekst",
    "dubbele hoogte van tekst",
    "dubbele hoogte van mozaiek",
    "cursor aan",
    "cursor uit",
    "omloop aan de vier randen",
    "einde met ESC en FF",
    "over pagina 13 heen",
};
constexpr int PAGE_COUNT = (int)(sizeof TITLES / sizeof TITLES[0]);

// One page as the replay shows it after F8: the store cleared, then the form feed that
// ended the page before, then the page's own bytes.
struct DecodedPage {
    PageStore store;
    PageUpdate first;                  // the report of the form feed
    PageUpdate last;                   // the report of the page's last byte
    bool cursor_was_on = false;
    bool flag_seen_before_conceal = false;
    std::vector<std::string> overwrites;   // visible characters that a later byte replaced
};

std::vector<std::string> split_pages(const std::string &log)
{
    std::vector<std::string> pages;
    size_t start = log.find('\x0c');
    while (start != std::string::npos) {
        size_t next = log.find('\x0c', start + 1);
        pages.push_back(log.substr(start + 1, next == std::string::npos ? std::string::npos : next - start - 1));
        start = next;
    }
    return pages;
}

bool visible(uint8_t code) { return code != 0x20 && code != 0x80; }

// Decodes the pages in order, the way the replay moves forward through them.
std::vector<DecodedPage> decode_all(const std::string &log)
{
    std::vector<DecodedPage> out;
    clear_page();
    bool first_page = true;
    for (const std::string &bytes : split_pages(log)) {
        DecodedPage page;
        PageUpdate update{};
        clear_page();
        if (!first_page) decode_byte(0x0C, update);
        page.first = update;
        first_page = false;
        for (size_t i = 0; i < bytes.size(); ++i) {
            uint8_t before[PAGE_ROWS * PAGE_COLUMNS];
            memcpy(before, page_store().chars, sizeof before);
            uint8_t byte = (uint8_t)bytes[i];
            decode_byte(byte, update);
            if (update.cursor_row >= 0) page.cursor_was_on = true;
            for (int cell = 0; cell < PAGE_ROWS * PAGE_COLUMNS; ++cell) {
                if (visible(before[cell]) && page_store().chars[cell] != before[cell]) {
                    char what[96];
                    snprintf(what, sizeof what, "byte %zu (0x%02X) replaced 0x%02X at row %d, column %d", i, byte,
                             before[cell], cell / PAGE_COLUMNS, cell % PAGE_COLUMNS);
                    page.overwrites.push_back(what);
                }
            }
        }
        page.last = update;
        page.store = page_store();
        out.push_back(page);
    }
    return out;
}

class DemoLog : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        log_ = committed_log();
        pages_ = decode_all(log_);
    }
    void SetUp() override
    {
        ASSERT_FALSE(log_.empty()) << "samples/demo.log is missing";
        ASSERT_EQ((int)pages_.size(), PAGE_COUNT);
    }
    static std::string log_;
    static std::vector<DecodedPage> pages_;

    static const DecodedPage &page(int number) { return pages_.at((size_t)number - 1); }
    static std::string text(int number, int row, int col, int count)
    {
        const PageStore &s = page(number).store;
        return std::string((const char *)&s.chars[row * PAGE_COLUMNS + col], (size_t)count);
    }
    static std::string row_text(int number, int row)
    {
        std::string t = text(number, row, 0, PAGE_COLUMNS);
        t.erase(t.find_last_not_of(' ') + 1);
        return t;
    }
    static uint8_t attr(int number, int row, int col) { return page(number).store.attrs[row * PAGE_COLUMNS + col]; }
    static uint8_t chr(int number, int row, int col) { return page(number).store.chars[row * PAGE_COLUMNS + col]; }
    static uint8_t kind(int number, int row, int col) { return page(number).store.mosaic[row * PAGE_COLUMNS + col]; }
};

std::string DemoLog::log_;
std::vector<DecodedPage> DemoLog::pages_;

TEST(DemoLogFile, GeneratorWritesTheCommittedFile)
{
    std::string committed = committed_log();
    ASSERT_FALSE(committed.empty()) << "samples/demo.log is missing";
    char path[] = "/tmp/kz_demo_log_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    std::string command = std::string("'") + KZ_MAKE_DEMO_LOG + "' '" + path + "'";
    ASSERT_EQ(system(command.c_str()), 0) << command;
    std::string fresh = read_file(path);
    unlink(path);
    ASSERT_EQ(fresh.size(), committed.size()) << "regenerate samples/demo.log (target demo_log)";
    EXPECT_TRUE(fresh == committed) << "regenerate samples/demo.log (target demo_log)";
}

TEST_F(DemoLog, HeaderBeforeTheFirstFormFeedIsOneDutchLine)
{
    size_t first_ff = log_.find('\x0c');
    ASSERT_NE(first_ff, std::string::npos);
    std::string header = log_.substr(0, first_ff);
    EXPECT_NE(header.find("demo-opname"), std::string::npos) << header;
    ASSERT_GE(header.size(), 3u);
    EXPECT_EQ(header.substr(header.size() - 2), "\r\n");
    EXPECT_EQ(header.find('\n'), header.size() - 1) << "one line only";
    for (char c : header.substr(0, header.size() - 2)) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << (int)c;
}

TEST_F(DemoLog, HasOnePagePerTitleAndEachStartsWithItsTitle)
{
    ASSERT_EQ((int)pages_.size(), PAGE_COUNT);
    for (int n = 1; n <= PAGE_COUNT; ++n) {
        char expected[64];
        snprintf(expected, sizeof expected, " Pagina %d: %s", n, TITLES[n - 1]);
        if (n == 12) expected[0] = '+';   // the corner wrap writes there, see its own test
        EXPECT_EQ(row_text(n, 0), expected) << "page " << n;
        EXPECT_EQ(attr(n, 0, 1), 14) << "title of page " << n << " is yellow";
    }
}

TEST_F(DemoLog, NoByteReplacesTextAlreadyOnThePage)
{
    for (int n = 1; n <= PAGE_COUNT; ++n) {
        for (const std::string &o : page(n).overwrites) ADD_FAILURE() << "page " << n << ": " << o;
    }
}

TEST_F(DemoLog, PagesUseOnlyTheCodesTheyNeed)
{
    // Only the escape page ends in an escape; none holds bytes that the decoder would
    // take for anything but a character or one of the few controls used.
    std::vector<std::string> bytes = split_pages(log_);
    ASSERT_EQ((int)bytes.size(), PAGE_COUNT);
    for (int n = 1; n <= PAGE_COUNT; ++n) {
        const std::string &b = bytes[(size_t)n - 1];
        for (size_t i = 0; i < b.size(); ++i) {
            uint8_t c = (uint8_t)b[i];
            if (c >= 0x20 && c <= 0x7F) continue;
            bool used = c != 0 && strchr("\x08\x09\x0a\x0b\x0d\x11\x14\x1b\x1e", c) != nullptr;
            EXPECT_TRUE(used) << "page " << n << " byte " << i << " is 0x" << std::hex << (int)c;
            if (c == 0x1B && i + 1 < b.size()) {
                EXPECT_TRUE(strchr(">ABCDEFGHILMQRSTUVWX\\]", b[i + 1]) != nullptr)
                    << "page " << n << ": escape code 0x" << std::hex << (int)(uint8_t)b[i + 1];
            }
        }
        EXPECT_EQ(b.back() == '\x1b', n == 13) << "page " << n;
    }
}

TEST_F(DemoLog, EveryPageButTheOneAfterTheEscapeStartsCleared)
{
    for (int n = 2; n <= PAGE_COUNT; ++n) {
        EXPECT_EQ(page(n).first.count, n == 14 ? 0 : -1) << "page " << n;
    }
}

TEST_F(DemoLog, TextColoursOnePerRowAndAllOnOneRow)
{
    const uint8_t colours[] = {4, 2, 14, 1, 5, 3, 7};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(attr(2, 4 + i, 1), colours[i]) << "row " << 4 + i;
        EXPECT_EQ(attr(2, 4 + i, 39), colours[i]) << "the colour holds to the end of row " << 4 + i;
    }
    EXPECT_EQ(row_text(2, 13), " rood groen geel blauw magenta cyaan wit");
    EXPECT_EQ(attr(2, 13, 1), 4);
    EXPECT_EQ(attr(2, 13, 39), 7);
    EXPECT_EQ(row_text(2, 14), "") << "the full row wrapped without a line end";
    EXPECT_EQ(attr(2, 20, 39), 2);
    EXPECT_EQ(attr(2, 21, 0), 7) << "a new row starts in the default colour";
}

TEST_F(DemoLog, MosaicColoursAndLettersInsideAMosaicRun)
{
    const uint8_t colours[] = {4, 2, 14, 1, 5, 3, 7};
    for (int i = 0; i < 7; ++i) {
        for (int c = 16; c <= 38; ++c) {
            EXPECT_EQ(chr(3, 4 + i, c), 0xBF) << "row " << 4 + i << " column " << c;
            EXPECT_EQ(attr(3, 4 + i, c), colours[i]) << "row " << 4 + i << " column " << c;
            EXPECT_EQ(kind(3, 4 + i, c), 1);
        }
        EXPECT_EQ(kind(3, 4 + i, 14), 0) << "the label stays text";
    }
    EXPECT_EQ(text(3, 16, 8, 5), "TEKST");
    EXPECT_EQ(text(3, 16, 17, 5), "GROEN");
    EXPECT_EQ(kind(3, 16, 8), 1) << "letters in a mosaic run keep their codes";
    EXPECT_EQ(chr(3, 16, 13), 0x80) << "a space in a mosaic run is an empty block";
}

TEST_F(DemoLog, AllSixtyFourSextantsInOrder)
{
    std::set<uint8_t> codes;
    for (int group = 0; group < 4; ++group) {
        for (int i = 0; i < 16; ++i) {
            int col = 7 + 2 * i;
            uint8_t code = chr(4, 8 + 2 * group, col);
            EXPECT_EQ(code, 0x80 + group * 16 + i) << "group " << group << " entry " << i;
            EXPECT_EQ(kind(4, 8 + 2 * group, col), 1);
            codes.insert(code);
        }
    }
    EXPECT_EQ(codes.size(), 64u);
    const uint8_t single[] = {0x81, 0x82, 0x84, 0x88, 0x90, 0xA0};
    for (int bit = 0; bit < 6; ++bit) EXPECT_EQ(chr(4, 16, 22 + 2 * bit), single[bit]) << "bit " << bit;
}

TEST_F(DemoLog, NewAndBlackBackgrounds)
{
    EXPECT_EQ(attr(5, 6, 1), 0x44) << "new background cell takes the red foreground";
    EXPECT_EQ(attr(5, 6, 2), 0x4E) << "yellow on red";
    EXPECT_EQ(attr(5, 6, 15), 0x4E);
    EXPECT_EQ(attr(5, 6, 20), 0x0E) << "black background again";
    EXPECT_EQ(attr(5, 8, 3), 0x17);
    EXPECT_EQ(attr(5, 10, 3), 0x21);
    EXPECT_EQ(attr(5, 12, 3), 0x61) << "yellow gives a brown background";
    EXPECT_EQ(attr(5, 14, 1), 0x71) << "under a grey cell the background becomes grey";
    EXPECT_EQ(attr(5, 16, 5), 0x47);
    EXPECT_EQ(attr(5, 16, 20), 0x21);
    EXPECT_EQ(attr(5, 18, 25), 0x31);
    EXPECT_EQ(chr(5, 18, 21), 0xBF);
}

TEST_F(DemoLog, FlashingAndSteady)
{
    EXPECT_EQ(attr(6, 4, 1), 0x87);
    EXPECT_EQ(attr(6, 4, 20), 0x07);
    EXPECT_EQ(attr(6, 6, 5), 0x84);
    EXPECT_EQ(attr(6, 6, 20), 0x02) << "a colour code ends flashing";
    EXPECT_EQ(attr(6, 9, 11), 0x8E);
    EXPECT_EQ(chr(6, 9, 11), 0xBF);
    EXPECT_EQ(attr(6, 9, 20), 0x0E);
    EXPECT_EQ(attr(6, 12, 5), 0x1E);
    EXPECT_EQ(attr(6, 13, 5), 0x9E);
}

TEST_F(DemoLog, ConcealedTextSetsThePageFlag)
{
    EXPECT_EQ(page(7).last.page_flag, 1);
    EXPECT_EQ(page(7).store.page_flag, 1);
    EXPECT_EQ(text(7, 6, 10, 2), "42");
    EXPECT_EQ(attr(7, 6, 10), 0);
    EXPECT_EQ(attr(7, 6, 39), 0);
    EXPECT_EQ(attr(7, 8, 6), 0);
    EXPECT_EQ(attr(7, 8, 11), 2) << "a colour code makes the row visible again";
    EXPECT_EQ(attr(7, 11, 16), 0);
    EXPECT_EQ(kind(7, 11, 16), 1) << "concealing keeps the mosaic cells";
    EXPECT_EQ(attr(7, 11, 23), 14);
    for (int n = 1; n <= PAGE_COUNT; ++n) {
        if (n != 7) {
            EXPECT_EQ(page(n).last.page_flag, 0) << "page " << n;
        }
    }
}

TEST_F(DemoLog, DoubleHeightTextCopiesColoursNotLetters)
{
    EXPECT_EQ(row_text(8, 7), "     DUBBELE HOOGTE (kopie bij LF)");
    EXPECT_EQ(row_text(8, 8), "");
    for (int c = 0; c < PAGE_COLUMNS; ++c) EXPECT_EQ(attr(8, 8, c), attr(8, 7, c)) << "column " << c;
    EXPECT_EQ(attr(8, 8, 10), 0x2E);
    for (int c = 0; c < PAGE_COLUMNS; ++c) EXPECT_EQ(attr(8, 11, c), 7) << "ESC L: no copy, column " << c;
    for (int c = 0; c < PAGE_COLUMNS; ++c) EXPECT_EQ(attr(8, 14, c), attr(8, 13, c)) << "copy by wrap, column " << c;
    EXPECT_EQ(attr(8, 14, 10), 0x17);
    EXPECT_EQ(page(8).store.double_row, 24) << "a mark on row 23 points past the page";
}

TEST_F(DemoLog, DoubleHeightMosaicsKeepTheirCodes)
{
    for (int c = 0; c < PAGE_COLUMNS; ++c) {
        bool mosaic = kind(9, 5, c) == 1;
        EXPECT_EQ(chr(9, 6, c), mosaic ? chr(9, 5, c) : 0x20) << "column " << c;
        EXPECT_EQ(chr(9, 9, c), chr(9, 8, c)) << "column " << c;
    }
    EXPECT_EQ(chr(9, 6, 9), 0xBF);
    EXPECT_EQ(attr(9, 9, 2), 4);
    EXPECT_EQ(attr(9, 9, 32), 7);
    EXPECT_EQ(text(9, 14, 2, 5), "TEKST");
    EXPECT_EQ(text(9, 15, 2, 5), "     ");
    EXPECT_EQ(chr(9, 15, 8), 0xBF);
    for (int c = 14; c < 22; ++c) {
        EXPECT_EQ(chr(9, 20, c), 0xBF) << "column " << c;
        EXPECT_EQ(chr(9, 21, c), 0x20) << "written after the copy, column " << c;
    }
}

TEST_F(DemoLog, CursorOnThenOff)
{
    EXPECT_EQ(page(10).last.cursor_row, 7);
    EXPECT_EQ(page(10).last.cursor_col, 11);
    EXPECT_TRUE(page(11).cursor_was_on);
    EXPECT_EQ(page(11).last.cursor_row, -1);
    for (int n = 1; n <= PAGE_COUNT; ++n) {
        if (n != 10 && n != 11) {
            EXPECT_FALSE(page(n).cursor_was_on) << "page " << n;
        }
    }
}

TEST_F(DemoLog, WrappingAtAllFourEdges)
{
    EXPECT_EQ(row_text(12, 2), "Rechts: deze zin is langer dan een rij e");
    EXPECT_EQ(row_text(12, 3), "n loopt vanzelf door op de volgende rij.");
    EXPECT_EQ(chr(12, 6, 39), '*');
    EXPECT_EQ(row_text(12, 7), "(dit * staat op rij 6, kolom 39)");
    EXPECT_EQ(row_text(12, 23).substr(0, 36), "Rij 23, bereikt met 0x0B vanaf rij 0");
    EXPECT_EQ(chr(12, 23, 39), '*');
    EXPECT_EQ(chr(12, 0, 0), '+');
    EXPECT_EQ(row_text(12, 20), "Rij 20: LF op rij 23, dan 20 keer LF");
    EXPECT_EQ(page(12).store.cur_row, 0);
    EXPECT_EQ(page(12).store.cur_col, 1);
}

TEST_F(DemoLog, EscapeAndFormFeedLeaveThePageStanding)
{
    EXPECT_EQ(page(13).store.prev_byte, 0x1B);
    // After the form feed taken as an escape code: a space at the home cell, the cursor
    // one column on, and the last page's own text where the escape page left room.
    EXPECT_EQ(page(14).first.count, 0);
    EXPECT_EQ(page(14).first.cursor_row, -1);
    for (int row = 2; row <= 7; ++row) {
        if (!row_text(13, row).empty()) {
            EXPECT_EQ(row_text(14, row), "") << "page 14 leaves page 13's row " << row << " alone";
        }
    }
    EXPECT_EQ(row_text(14, 10), "Hierboven staat nog de tekst van");
    EXPECT_EQ(row_text(14, 11), "pagina 13: de FF na de ESC wiste niets.");
}

}  // namespace
