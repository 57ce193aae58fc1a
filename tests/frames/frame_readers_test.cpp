// The frame readers, the format detector and the grid converter: small files of each format,
// each compared with the stream it must give, and bad input with the place it is told at.
#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "pc/frames/frame_format.h"
#include "pc/frames/frame_grid.h"
#include "pc/frames/json_frame_reader.h"
#include "pc/frames/json_parser.h"
#include "pc/frames/line_splitter.h"
#include "pc/frames/t42_reader.h"
#include "tests/frames/frame_fixtures.h"
#include "videotex/decoder.h"

namespace {

std::string spaces(size_t n) { return std::string(n, ' '); }

struct BlockRead {
    bool ok = false;
    FrameList frames;
    FrameFault fault;
    std::vector<FrameFault> notes;
};

// The file handed to the reader `block` bytes at a time, each block in a buffer of its own
// exactly that long, so that a read past a block is a read past the buffer.
BlockRead read_in_blocks(FrameFormat format, const std::string &bytes, size_t block)
{
    BlockRead r;
    FrameCollector collector;
    std::unique_ptr<FrameReader> reader = frame_reader(format, collector);
    r.ok = true;
    for (size_t at = 0; r.ok && at < bytes.size(); at += block) {
        const size_t n = std::min(block, bytes.size() - at);
        std::unique_ptr<uint8_t[]> part(new uint8_t[n]);
        memcpy(part.get(), bytes.data() + at, n);
        r.ok = reader->feed(part.get(), n, r.fault);
    }
    if (r.ok) r.ok = reader->finish(r.fault);
    r.frames = collector.frames;
    r.notes = collector.notes;
    return r;
}

// Block lengths that split a T42 packet, an EP1 record, a line and a UTF-8 character, and a
// length that takes the file but its last byte.
std::vector<size_t> awkward_blocks(const std::string &bytes)
{
    std::vector<size_t> sizes = {1, 2, 3, 4, 5, 7, 8, 13, 41, 42, 43, 64, 83, 85, 999, 1007, 1008, 1009, 1016, 1017, 4096};
    if (bytes.size() > 1) sizes.push_back(bytes.size() - 1);
    return sizes;
}

bool same_frames(const FrameList &a, const FrameList &b)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].stream != b[i].stream || a[i].title != b[i].title) return false;
    }
    return true;
}

// Read in one block, and checked to read the same in blocks of every awkward length.
FrameList read_ok(FrameFormat format, const std::string &bytes)
{
    FrameList frames;
    FrameFault fault;
    EXPECT_TRUE(read_frames(format, bytes, frames, fault)) << fault.place << ": " << fault.message;
    for (size_t block : awkward_blocks(bytes)) {
        const BlockRead r = read_in_blocks(format, bytes, block);
        EXPECT_TRUE(r.ok) << "blocks of " << block << ": " << r.fault.place << ": " << r.fault.message;
        EXPECT_TRUE(same_frames(r.frames, frames)) << "blocks of " << block;
    }
    return frames;
}

std::vector<std::string> streams_of(const FrameList &frames)
{
    std::vector<std::string> s;
    for (const Frame &f : frames) s.push_back(f.stream);
    return s;
}

// The T42 header row has no first eight cells of its own.
TestGrid without_header_start(TestGrid g)
{
    for (int c = 0; c < 8; ++c) g.cells[(size_t)c] = ' ';
    return g;
}

TestGrid seven_bit(TestGrid g)
{
    for (uint8_t &b : g.cells) b &= 0x7F;
    return g;
}

}  // namespace

TEST(GridToStream, WritesEveryCellOfTheFirst24RowsAttributesAsEscapeCodes)
{
    FrameGrid grid;
    grid.rows = 25;
    grid.at(0, 0) = 0x81;   // red, 8-bit
    grid.at(0, 1) = 'A';
    grid.at(0, 2) = 0x1D;   // new background, 7-bit
    grid.at(0, 3) = 0xC1;   // a character with bit 7: its low seven bits
    grid.at(1, 39) = 0x00;
    grid.at(23, 39) = 0x7F;
    grid.at(24, 0) = 'X';   // the 25th row is not on the page
    const std::string s = grid_to_stream(grid);
    std::string expected = "\x0C\x1B" "A" "A" "\x1B]" "A" + spaces(36) + spaces(39) + "\x1B@" + spaces(22 * 40 - 1) + "\x7F";
    EXPECT_EQ(s, expected);
}

TEST(GridToStream, TheDecoderPutsEveryCellWhereTheGridHasIt)
{
    // Text and colour codes only, so that every character is stored as it was sent.
    FrameGrid grid;
    for (int r = 0; r < 24; ++r) {
        for (int c = 0; c < 40; ++c) grid.at(r, c) = (uint8_t)((r * 7 + c * 3) % 11 == 0 ? 1 + (r + c) % 7 : 'A' + (r + c) % 26);
    }
    grid.at(5, 39) = 0x1B;   // ESC as a cell: the escape takes that cell and no more
    const std::string s = grid_to_stream(grid);
    clear_page();
    PageUpdate u;
    for (char b : s) decode_byte((uint8_t)b, u);
    for (int r = 0; r < 24; ++r) {
        for (int c = 0; c < 40; ++c) {
            const uint8_t cell = grid.at(r, c);
            const uint8_t want = cell < 0x20 ? ' ' : cell;
            ASSERT_EQ(page_store().chars[r * 40 + c], want) << "row " << r << " column " << c;
        }
    }
    EXPECT_EQ(page_store().cur_row, 0);
    EXPECT_EQ(page_store().cur_col, 0);
}

struct GoodCase {
    const char *name;
    FrameFormat format;
    std::string bytes;
    std::vector<std::string> streams;
    std::vector<std::string> titles;
};

std::vector<GoodCase> good_cases()
{
    const TestGrid a = sample_grid(), b = other_grid();
    const std::string sa = expected_stream(a), sb = expected_stream(b);
    const std::string ta = expected_stream(without_header_start(seven_bit(a)));
    std::vector<GoodCase> cases = {
        {"raw_24_rows", FrameFormat::raw, a.rows(24), {sa}, {""}},
        {"raw_25_rows", FrameFormat::raw, a.rows(25), {sa}, {""}},
        {"raw_1024", FrameFormat::raw, a.rows(25) + std::string(24, '\x55'), {sa}, {""}},
        {"raw_seven_bit", FrameFormat::raw, seven_bit(a).rows(25), {sa}, {""}},
        {"ep1", FrameFormat::ep1, ep1_file(a), {sa}, {""}},
        {"ep1_with_enhancements", FrameFormat::ep1, ep1_file(a, "\xC2\x00\x05\x00\x01" + std::string(40, '\x7F')), {sa}, {""}},
        {"epx", FrameFormat::epx, epx_file({a, b}), {sa, sb}, {"", ""}},
        {"tti", FrameFormat::tti, tti_page("10000", a), {sa}, {"P100/00"}},
        {"tti_subpages", FrameFormat::tti, tti_page("1A001", a) + tti_page("1A002", b), {sa, sb}, {"P1A0/01", "P1A0/02"}},
        {"tti_raw_controls_lf", FrameFormat::tti, "PN,20000\nOL,0,\x01Rood\x07wit\nOL,1,\x8d\x83" "DUBBEL\n", {}, {"P200/00"}},
        {"tti_without_pn", FrameFormat::tti, "\xEF\xBB\xBFOL,10,\x1b" "AZ\r\n", {}, {""}},
        {"edittf_bare_hash_25_rows", FrameFormat::edittf, edittf_hash(seven_bit(a), 25) + "\n", {sa}, {""}},
        {"edittf_link_24_rows", FrameFormat::edittf, "https://edit.tf/#8:" + edittf_hash(seven_bit(a), 24).substr(2) + ":PN=100:ZX=9\n", {sa}, {""}},
        {"edittf_two_links", FrameFormat::edittf, "  https://zxnet.co.uk/teletext/editor/#0:" + edittf_hash(a, 25).substr(2) + "\r\n\r\n" + edittf_hash(b, 24), {sa, sb}, {"", ""}},
        {"json_rawv", FrameFormat::json, "{\"pid\": {\"page-no\": 91, \"frame-id\": \"a\"}, \"content\": {\"data\": \"\\u001bAHallo\\r\\n\", \"type\": \"rawV\"}}", {"\x0C\x1B" "AHallo\r\n"}, {"91a"}},
        {"json_rawv_with_its_own_form_feed", FrameFormat::json, "{\"content\": {\"type\": \"rawV\", \"data\": \"\\fX\\u001b\"}}", {"\x0CX"}, {""}},
        {"json_list", FrameFormat::json, "[{\"pid\":{\"page-no\":0,\"frame-id\":\"b\"},\"content\":{\"type\":\"edit.tf\",\"data\":\"https://edit.tf/#0:" + edittf_hash(b, 24).substr(2) + "\"}}, {\"content\":{\"type\":\"rawT\",\"data\":\"" + std::string("\\u0001Rood\\u0007wit") + spaces(31) + "\"}}]", {sb, ""}, {"0b", ""}},
        {"t42", FrameFormat::t42, t42_page(1, 0x00, 0, a), {ta}, {"P100"}},
        {"vdt_with_form_feeds", FrameFormat::vdt, std::string("\x0C" "een\x0C" "twee"), {"\x0C" "een\x0C" "twee"}, {""}},
        {"vdt_without_form_feed", FrameFormat::vdt, std::string("\x1B" "Bgroen\x1B"), {"\x0C\x1B" "Bgroen"}, {""}},
        {"vdt_escapes_within", FrameFormat::vdt, std::string("\x0C" "a\x1B" "Bb\x1B\x1B" "Cc"), {"\x0C" "a\x1B" "Bb\x1B\x1B" "Cc"}, {""}},
        // Packets 26 and 29 (enhancements) carry no cells of the page.
        {"tti_enhancement_packets", FrameFormat::tti, tti_page("10000", a) + "OL,26,\x1b@AB\r\nOL,29,\x1b" "A\x1b" "Bxyz\r\n", {sa}, {"P100/00"}},
    };
    // Streams that are easier written from a grid.
    TestGrid raw_controls;
    raw_controls.put(0, 0, "\x01Rood\x07wit").put(1, 0, "\x0d\x03" "DUBBEL");
    cases[9].streams = {expected_stream(raw_controls)};
    TestGrid row_ten;
    row_ten.put(10, 0, "\x01Z");
    cases[10].streams = {expected_stream(row_ten)};
    TestGrid raw_t;
    raw_t.put(0, 0, "\x01Rood\x07wit");
    cases[16].streams[1] = expected_stream(raw_t);
    return cases;
}

class GoodFrames : public ::testing::TestWithParam<size_t> {};

TEST_P(GoodFrames, GiveTheirStreamsAndAreToldByTheirContent)
{
    const GoodCase c = good_cases()[GetParam()];
    FrameList frames = read_ok(c.format, c.bytes);
    EXPECT_EQ(streams_of(frames), c.streams);
    ASSERT_EQ(frames.size(), c.titles.size());
    for (size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(frames[i].title, c.titles[i]) << i;
    EXPECT_EQ(frame_format_name(detect_frame_format(c.bytes)), std::string(frame_format_name(c.format)));
}

INSTANTIATE_TEST_SUITE_P(Formats, GoodFrames, ::testing::Range<size_t>(0, good_cases().size()),
                         [](const ::testing::TestParamInfo<size_t> &p) { return good_cases()[p.param].name; });

TEST(T42, PagesComeTogetherPerMagazineOnePerPageAndSubpage)
{
    TestGrid p1, p2, p3;
    p1.put(3, 0, "eerste");
    p2.put(4, 0, "tweede");
    p3.put(5, 0, "derde");
    std::string f;
    f += t42_row(1, 3, "voor de kop: geen pagina");
    f += t42_header(1, 0x00, 0, false, "");
    f += t42_header(2, 0x50, 0, false, "");   // page 250, interleaved with 100
    f += t42_row(1, 3, "eerste");
    f += t42_row(2, 4, "tweede");
    f += t42_header(1, 0xFF, 0, false, "");   // fills time: ends 100, starts nothing
    f += t42_row(1, 5, "niet op 100");
    f += t42_header(1, 0x1F, 0, false, "");   // a data page: no screen
    f += t42_row(1, 5, "niet op 11F");
    f += t42_header(1, 0x00, 7, false, "");   // 100 subpage 7
    f += t42_row(1, 5, "derde");
    f += t42_header(2, 0x50, 0, false, "");   // 250 again: its rows stay
    f += t42_row(2, 6, "erbij");
    std::string damaged = t42_row(1, 6, "mis");
    damaged[0] = (char)(damaged[0] ^ 0x03);   // two wrong bits: the packet is dropped
    f += damaged;
    std::string corrected = t42_row(2, 7, "hersteld");
    corrected[1] = (char)(corrected[1] ^ 0x40);   // one wrong bit: mended
    f += corrected;
    p2.put(6, 0, "erbij").put(7, 0, "hersteld");
    FrameList frames = read_ok(FrameFormat::t42, f);
    EXPECT_EQ(streams_of(frames), (std::vector<std::string>{expected_stream(p1), expected_stream(p2), expected_stream(p3)}));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].title, "P100");
    EXPECT_EQ(frames[1].title, "P250");
    EXPECT_EQ(frames[2].title, "P100/0007");
}

// The subcode's four digits as a receiver shows them: S4 (two bits), S3, S2 (three), S1.
TEST(T42, ASubpageIsNamedByTheFourDigitsOfItsSubcode)
{
    TestGrid p;
    p.put(1, 0, "klok");
    FrameList frames = read_ok(FrameFormat::t42, t42_header(4, 0x23, 0x1234, false, "") + t42_row(4, 1, "klok") +
                                                     t42_header(4, 0x23, 0x3F7F, false, "") + t42_row(4, 1, "klok"));
    EXPECT_EQ(streams_of(frames), (std::vector<std::string>{expected_stream(p), expected_stream(p)}));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].title, "P423/1234");
    EXPECT_EQ(frames[1].title, "P423/3F7F");
}

TEST(T42, AnErasedPageStartsBlankAndABadParityByteIsASpace)
{
    std::string f = t42_header(3, 0x01, 0, false, "") + t42_row(3, 2, "oud") + t42_header(3, 0x01, 0, true, "KOP") +
                    t42_row(3, 9, "nieuw");
    f[f.size() - 40] = (char)(f[f.size() - 40] ^ 0x80);   // the 'n' of "nieuw"
    TestGrid want;
    want.put(0, 8, "KOP").put(9, 1, "ieuw");
    EXPECT_EQ(streams_of(read_ok(FrameFormat::t42, f)), (std::vector<std::string>{expected_stream(want)}));
}

TEST(Hamming84, DecodesEveryCodeWordAndMendsOneWrongBitButNotTwo)
{
    for (int v = 0; v < 16; ++v) {
        const uint8_t code = hamming(v);
        EXPECT_EQ(hamming84_encode(v), code) << v;
        EXPECT_EQ(hamming84_decode(code), v) << v;
        for (int bit = 0; bit < 8; ++bit) {
            EXPECT_EQ(hamming84_decode((uint8_t)(code ^ 1 << bit)), v) << v << " bit " << bit;
            for (int other = bit + 1; other < 8; ++other) {
                EXPECT_EQ(hamming84_decode((uint8_t)(code ^ 1 << bit ^ 1 << other)), -1) << v;
            }
        }
    }
}

struct DetectCase {
    const char *name;
    std::string bytes;
    FrameFormat format;
};

TEST(DetectFrameFormat, TellsFormatsApartAndKnowsWhatItCannotTell)
{
    const TestGrid a = sample_grid();
    std::string grid_starting_with_form_feed = a.rows(24);
    grid_starting_with_form_feed[0] = '\x0C';
    const std::vector<DetectCase> cases = {
        {"text", "Een gewone brief.\nMet twee regels.\n", FrameFormat::unknown},
        {"empty", "", FrameFormat::unknown},
        {"binary", std::string("\x80\x81\x82\x00\x01", 5), FrameFormat::unknown},
        {"grid of 1000 starting with a form feed", grid_starting_with_form_feed + std::string(40, ' '), FrameFormat::vdt},
        {"json with a byte order mark", "\xEF\xBB\xBF  {}", FrameFormat::json},
        {"tti with a comment line first", "XX,\nOL,1,a\n", FrameFormat::tti},
        {"commands but no page line", "DE,alleen een beschrijving\n", FrameFormat::unknown},
        {"hash too short for a page", "0:" + std::string(900, 'A'), FrameFormat::unknown},
        {"link with a wrong digit late on", "#0:" + std::string(1000, 'A') + "!" + std::string(166, 'A'), FrameFormat::edittf},
        {"42 bytes of text", std::string(42, 'a'), FrameFormat::unknown},
        {"ep1 header alone", std::string("\xFE\x01\x09\x00\x00\x00", 6), FrameFormat::ep1},
        {"stream of seven bits with an attribute", "\x1B" "Ahallo", FrameFormat::vdt},
    };
    for (const DetectCase &c : cases) {
        EXPECT_EQ(frame_format_name(detect_frame_format(c.bytes)), std::string(frame_format_name(c.format))) << c.name;
    }
}

TEST(FrameFormatNames, EveryNameIsKnownAndNothingElse)
{
    for (const char *name : {"raw", "ep1", "epx", "tti", "edittf", "json", "t42", "vdt"}) {
        EXPECT_EQ(frame_format_name(frame_format_named(name)), std::string(name));
    }
    EXPECT_EQ(frame_format_named("TTI"), FrameFormat::unknown);
    EXPECT_EQ(frame_format_named(""), FrameFormat::unknown);
    EXPECT_EQ(frame_format_names(), "raw, ep1, epx, tti, edittf, json, t42, vdt");
}

struct BadCase {
    const char *name;
    FrameFormat format;
    std::string bytes;
    std::string place;
    std::string message_part;
};

std::vector<BadCase> bad_cases()
{
    const TestGrid a = sample_grid();
    std::string hash = edittf_hash(a, 25);
    std::string broken_hash = hash;
    broken_hash[500] = '+';
    std::string t42 = t42_page(1, 0, 0, a);
    return {
        {"raw_wrong_size", FrameFormat::raw, a.rows(24) + "x", "lengte 961", "960, 1000 of 1024"},
        {"ep1_truncated", FrameFormat::ep1, ep1_file(a).substr(0, 500), "byte 500", "afgekapt"},
        {"ep1_truncated_header", FrameFormat::ep1, "\xFE\x01\x09", "byte 3", "afgekapt"},
        {"ep1_enhancements_past_the_end", FrameFormat::ep1, std::string("\xFE\x01\x09\xCA\xFF\xFF", 6) + a.rows(25), "byte 1006", "afgekapt"},
        {"ep1_wrong_magic", FrameFormat::ep1, "\xFF" + ep1_file(a).substr(1), "byte 0", "FE 01"},
        {"epx_truncated", FrameFormat::epx, epx_file({a, a}).substr(0, 2000), "byte 2000", "afgekapt"},
        {"epx_no_pages", FrameFormat::epx, std::string("JWC\0", 4), "byte 3", "0 pagina's"},
        {"epx_record_not_ep1", FrameFormat::epx, "JWC\x01" + std::string(4, '\0') + std::string(1008, ' '), "byte 8", "geen EP1"},
        {"tti_row_out_of_range", FrameFormat::tti, "PN,10000\r\nOL,1,goed\r\nOL,30,te ver\r\n", "regel 3", "rij 30 valt buiten"},
        {"tti_row_not_a_number", FrameFormat::tti, "PN,10000\nOL,-1,x\n", "regel 2", "rijnummer"},
        {"tti_line_not_a_command", FrameFormat::tti, "PN,10000\nzomaar tekst\n", "regel 2", "geen TTI-regel"},
        {"tti_escape_at_line_end", FrameFormat::tti, "OL,3,abc\x1b\n", "regel 1", "ESC aan het eind"},
        {"tti_nothing", FrameFormat::tti, "DE,leeg\n", "regel 1", "geen pagina"},
        {"edittf_broken_base64", FrameFormat::edittf, broken_hash, "regel 1, teken 501", "base64url"},
        {"edittf_wrong_length", FrameFormat::edittf, hash.substr(0, 1100), "regel 1, teken 1101", "1098 base64url-tekens"},
        {"edittf_second_line_bad", FrameFormat::edittf, hash + "\n#0:" + hash.substr(2, 1119) + "\n", "regel 2, teken 1123", "1119"},
        {"edittf_indented_line_bad", FrameFormat::edittf, "  \t" + broken_hash, "regel 1, teken 504", "base64url"},
        {"edittf_no_charset", FrameFormat::edittf, "https://edit.tf/#" + hash.substr(2), "regel 1, teken 18", "geen edit.tf-link"},
        {"json_not_json", FrameFormat::json, "{\"content\": {\"type\": \"rawV\",\n \"data\": 'x'}}", "regel 2, kolom 10", "geen JSON"},
        {"json_truncated", FrameFormat::json, "{\"content\": {\"type\": \"rawV\", \"da", "regel 1, kolom 33", "geen JSON"},
        {"json_trailing_comma", FrameFormat::json, "[{\"content\": {}},]", "regel 1, kolom 18", "geen JSON"},
        {"json_bad_utf8", FrameFormat::json, "{\"pid\": \"\xC0\xAF\"}", "regel 1, kolom 10", "UTF-8"},
        {"json_too_deep", FrameFormat::json, std::string(100, '[') + std::string(100, ']'), "regel 1, kolom 66", "te diep"},
        {"json_no_content", FrameFormat::json, "{\"pid\": {\"page-no\": 1}}", "content", "ontbreekt"},
        {"json_markup", FrameFormat::json, "{\"content\": {\"type\": \"markup\", \"data\": \"[R]x\"}}", "content.type", "markup"},
        {"json_second_frame_bad", FrameFormat::json, "[{\"content\": {\"type\": \"rawV\", \"data\": \"\"}}, {\"content\": {\"type\": \"rawT\", \"data\": \"abc\"}}]", "[1].content.data", "3 tekens"},
        {"json_wide_character", FrameFormat::json, "{\"content\": {\"type\": \"rawV\", \"data\": \"ab\\u20ac\"}}", "content.data, teken 3", "U+20AC"},
        {"json_bad_edittf", FrameFormat::json, "{\"content\": {\"type\": \"edit.tf\", \"data\": \"https://edit.tf/#0:AAAA\"}}", "content.data, teken 24", "4 base64url-tekens"},
        {"t42_truncated", FrameFormat::t42, t42.substr(0, 100), "byte 84", "16 van de 42"},
        {"t42_without_header", FrameFormat::t42, t42_row(1, 1, "a") + t42_row(1, 2, "b"), "byte 0", "geen kopregel"},
        {"t42_only_data_pages", FrameFormat::t42, t42_header(1, 0xF0, 0, false, "") + t42_row(1, 1, "a"), "byte 0", "alleen cijfers"},
        {"vdt_empty", FrameFormat::vdt, "", "byte 0", "leeg"},
    };
}

class BadFrames : public ::testing::TestWithParam<size_t> {};

TEST_P(BadFrames, AreRefusedWithThePlace)
{
    const BadCase c = bad_cases()[GetParam()];
    FrameList frames;
    FrameFault fault;
    EXPECT_FALSE(read_frames(c.format, c.bytes, frames, fault));
    EXPECT_EQ(fault.place, c.place);
    EXPECT_NE(fault.message.find(c.message_part), std::string::npos) << fault.message;
    for (size_t block : awkward_blocks(c.bytes)) {
        const BlockRead r = read_in_blocks(c.format, c.bytes, block);
        EXPECT_FALSE(r.ok) << "blocks of " << block;
        EXPECT_EQ(r.fault.place, fault.place) << "blocks of " << block;
        EXPECT_EQ(r.fault.message, fault.message) << "blocks of " << block;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, BadFrames, ::testing::Range<size_t>(0, bad_cases().size()),
                         [](const ::testing::TestParamInfo<size_t> &p) { return bad_cases()[p.param].name; });

TEST(JsonParser, ReadsEveryKindOfValueStrictly)
{
    JsonValue v;
    JsonFault f;
    ASSERT_TRUE(json_parse(" {\"a\": [1, -2.5e3, true, false, null], \"b\": \"\\u00e9\\ud83d\\ude00\\/\", \"a\": {}} ", v, f))
        << f.message;
    ASSERT_EQ(v.kind, JsonValue::object);
    ASSERT_EQ(v.members.size(), 3u);
    const JsonValue *list = &v.members[0].second;
    ASSERT_EQ(list->items.size(), 5u);
    EXPECT_EQ(list->items[1].number_text, "-2.5e3");
    EXPECT_TRUE(list->items[2].truth);
    EXPECT_EQ(list->items[4].kind, JsonValue::null_value);
    EXPECT_EQ(v.member("b")->text, std::u32string(U"\u00e9\U0001F600/"));
    EXPECT_EQ(v.member("a")->kind, JsonValue::object);   // the last of the name
    for (const char *bad : {"", "01", "[1 2]", "{\"a\" 1}", "\"\\x\"", "\"a\nb\"", "tru", "[1,]", "{} {}", "\"\\ud800\"", "-"}) {
        EXPECT_FALSE(json_parse(bad, v, f)) << bad;
        EXPECT_FALSE(f.message.empty()) << bad;
    }
}

// The format is told from the first 64 KiB and the file's size: what lies further on
// changes nothing, and a file far larger than that is told as soon as its start is.
TEST(DetectFrameFormat, LooksAtABoundedPrefixAndTheSizeAlone)
{
    const std::string text = std::string(FRAME_DETECT_PREFIX, 'a'), late_form_feed = text + "\x0C";
    std::string t42;
    for (int i = 0; i < 2000; ++i) t42 += i % 20 == 0 ? t42_header(1 + i % 8, 0x10, 0, false, "") : t42_row(1 + i % 8, 1 + i % 20, "regel");
    ASSERT_GT(t42.size(), FRAME_DETECT_PREFIX);
    const std::string zeros(FRAME_DETECT_PREFIX, '\0');
    const std::string grid = sample_grid().rows(24);
    const uint64_t GIB = (uint64_t)1 << 30;
    struct Case {
        const char *name;
        std::string_view bytes;
        uint64_t size;
        FrameFormat format;
    } cases[] = {
        {"a form feed only after the prefix", late_form_feed, late_form_feed.size(), FrameFormat::unknown},
        {"a recording longer than the prefix", t42, t42.size(), FrameFormat::t42},
        {"a recording from a pipe", t42, FRAME_SIZE_UNKNOWN, FrameFormat::t42},
        {"a recording whose size is no number of packets", t42, t42.size() + 1, FrameFormat::unknown},
        {"a sparse gibibyte", zeros, GIB, FrameFormat::unknown},
        {"a grid's bytes in a file of a grid's size", grid, 960, FrameFormat::raw},
        {"a grid's bytes from a pipe that goes on", grid, FRAME_SIZE_UNKNOWN, FrameFormat::unknown},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(frame_format_name(detect_frame_format(c.bytes, c.size)), std::string(frame_format_name(c.format))) << c.name;
        if (c.bytes.size() > FRAME_DETECT_PREFIX) {
            EXPECT_EQ(detect_frame_format(c.bytes, c.size), detect_frame_format(c.bytes.substr(0, FRAME_DETECT_PREFIX), c.size))
                << c.name;
        }
    }
}

// The records are read from the front, as many as the count says; more records than that
// are said, not read.
TEST(EPX, ACountSmallerThanTheRecordsReadsFromTheFrontAndSaysSo)
{
    const TestGrid a = sample_grid(), b = other_grid();
    TestGrid c;
    c.put(3, 0, "derde");
    std::string file = epx_file({a, b, c});
    file[3] = 2;
    const FrameList frames = read_ok(FrameFormat::epx, file);
    EXPECT_EQ(streams_of(frames), (std::vector<std::string>{expected_stream(a), expected_stream(b)}));
    for (size_t block : {(size_t)1, (size_t)1008, file.size()}) {
        const BlockRead r = read_in_blocks(FrameFormat::epx, file, block);
        ASSERT_EQ(r.notes.size(), 1u) << block;
        EXPECT_EQ(r.notes[0].place, "byte 2024");
        EXPECT_EQ(r.notes[0].message, "het bestand noemt 2 pagina's, maar daarna volgen nog 1008 bytes (1 pagina's van 1008 bytes); "
                                      "die zijn niet gelezen");
    }
    EXPECT_TRUE(read_in_blocks(FrameFormat::epx, epx_file({a, b}), 100).notes.empty());
}

// What a reader must hold whole has a limit, said where it is met, unless the bytes before
// it are wrong already.
TEST(FrameLimits, WhatMustBeHeldWholeHasALimitAndAClearMessage)
{
    const std::string big(JSON_LARGEST + 1, 'x');
    struct Case {
        const char *name;
        FrameFormat format;
        std::string bytes;
        std::string place, message;
    } cases[] = {
        {"a frame of a list", FrameFormat::json, "[{\"content\": {\"type\": \"rawV\", \"data\": \"" + big + "\"}}]", "[0]",
         "het frame is groter dan 16 MiB; zo groot wordt het niet gelezen"},
        {"the second frame of a list", FrameFormat::json,
         "[{\"content\": {\"type\": \"rawV\", \"data\": \"a\"}},\n{\"content\": {\"type\": \"rawV\", \"data\": \"" + big + "\"}}]", "[1]",
         "het frame is groter dan 16 MiB; zo groot wordt het niet gelezen"},
        {"one frame alone", FrameFormat::json, "{\"content\": {\"type\": \"rawV\", \"data\": \"" + big + "\"}}", "byte 16777216",
         "een JSON-bestand dat geen lijst van frames is, wordt in zijn geheel gelezen, en dit is groter dan 16 MiB; zo groot "
         "wordt het niet gelezen"},
        {"a fault before the limit", FrameFormat::json, "[{\"content\": nee" + big + "}]", "regel 1, kolom 14",
         "geen JSON: onbekende waarde (verwacht: een object, lijst, tekst, getal, true, false of null)"},
        {"a line without an end", FrameFormat::tti, "OL,1," + std::string(LONGEST_LINE, 'x'), "regel 1",
         "een regel van meer dan 65536 bytes; zo lang is geen regel van dit formaat"},
        {"a long second line", FrameFormat::edittf, "\n" + std::string(LONGEST_LINE + 1, 'A') + "\n", "regel 2",
         "een regel van meer dan 65536 bytes; zo lang is geen regel van dit formaat"},
    };
    for (const Case &c : cases) {
        for (size_t block : {(size_t)4096, c.bytes.size()}) {
            const BlockRead r = read_in_blocks(c.format, c.bytes, block);
            EXPECT_FALSE(r.ok) << c.name;
            EXPECT_EQ(r.fault.place, c.place) << c.name;
            EXPECT_EQ(r.fault.message, c.message) << c.name;
        }
    }
}

// A JSON list is read item by item: its faults are said where the parser of a whole
// document says them, the JSON's own before a frame's, whatever the blocks.
TEST(JsonFrames, AListReadItemByItemSaysItsFaultsWhereTheWholeDocumentWould)
{
    const std::string good = "{\"content\": {\"type\": \"rawV\", \"data\": \"x\"}}";
    const std::string no_content = "{\"pid\": {}}";
    struct Case {
        std::string bytes;
        std::string frame_place;   // of the frame's fault, for JSON the parser takes
    } cases[] = {
        {"[" + no_content + ", " + good + " x]", ""},
        {"[" + good + ",\n " + no_content + "] ,", ""},
        {"[" + good + ", " + no_content + "]", "[1].content"},
        {"[" + good + ",", ""},
        {"[" + good + " " + good + "]", ""},
        {"  [ ]", "het bestand"},
        {"[}", ""},
        {"[\"a\\\"]\"", ""},
        {"[1, [2, {\"a\": ]}]]", ""},
        {"[\"\xC3", ""},
        {"[tru]", ""},
        {"[0, -]", ""},
    };
    for (const Case &c : cases) {
        JsonValue value;
        JsonFault json;
        std::string place = c.frame_place, message;
        if (!json_parse(c.bytes, value, json)) {
            place = "regel " + std::to_string(json.line) + ", kolom " + std::to_string(json.column);
            message = "geen JSON: " + json.message;
        }
        ASSERT_FALSE(place.empty()) << c.bytes;
        for (size_t block : awkward_blocks(c.bytes)) {
            const BlockRead r = read_in_blocks(FrameFormat::json, c.bytes, block);
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.fault.place, place) << c.bytes << " in blocks of " << block;
            if (!message.empty()) {
                EXPECT_EQ(r.fault.message, message) << c.bytes << " in blocks of " << block;
            }
        }
    }
}
