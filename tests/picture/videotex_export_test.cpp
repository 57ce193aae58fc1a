// The export in the Videotex picture: pictures against golden pictures of small frames of
// our own, the cell geometry of the painter, the text, the flashing and the default left
// as it was.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include "pc/picture/videotex_raster.h"
#include "pc/picture/videotex_text.h"
#include "tests/export/export_support.h"

namespace {

const std::string ESC = "\x1b";

std::string source_dir()
{
    const char *dir = getenv("KZ_SOURCE_DIR");
    return dir != nullptr ? dir : KZ_SOURCE_DIR_DEFAULT;
}

// Small frames of our own, a page each, for the golden pictures.
struct Frame {
    const char *name;
    std::string bytes;
};
const Frame FRAMES[] = {
    {"text",
     ESC + "CUK set: #[\\]^_`{|}~\x7f\r\n" + ESC + "A" + ESC + "]" + ESC + "Gwhite on red " + ESC + "\\ black\r\n" +
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789\r\nabcdefghijklmnopqrstuvwxyz !\"$%&'()*+,-./\r\n:;<=>?@ " + ESC +
         "Bgreen" + ESC + "Ccyan?" + ESC + "Fcyan" + ESC + "Eand" + ESC + "Dblue"},
    {"mosaics",
     ESC + "Q\x7f\x21\x22\x24\x28\x30\x60\x35\x6a" + ESC + "Z\x7f\x21\x22\x24\x28\x30\x60\x35\x6a\r\n" + ESC + "R" +
         ESC + "Z\x7f" + ESC + "^" + ESC + "S" + ESC + "T" + ESC + "Y" + ESC + "_" + ESC + "U\x23" + ESC + "^" + ESC +
         "A" + ESC + "Vx\r\n" + ESC + "W" + ESC + "]" + ESC + "T\x7f\x61\x62" + ESC + "\\" + ESC + "Q\x3fTEXT\x7f"},
    {"double-height",
     ESC + "M" + ESC + "CDouble" + ESC + "S\x7f\x2f\x3c\x21" + ESC + "L" + ESC + "Gnormal\r\nnot shown\r\n" + ESC +
         "A" + ESC + "]" + ESC + "M" + ESC + "GTall on red\r\n\x0b\x0b\x0b\x0b" + ESC + "M" + ESC + "Flast row"},
    {"flash-conceal", ESC + "Hflashing" + ESC + "I steady " + ESC + "Xhidden" + ESC + "B after"},
};

std::string log_of_frames()
{
    std::string log;
    for (const Frame &f : FRAMES) log += "\x0c" + f.bytes;
    return log;
}

ProgramRun export_log(const TempDirectory &dir, const std::string &log, const std::vector<std::string> &options)
{
    write_file(dir.file("frames.vtx"), log);
    // The banner's clock shows the log's time: the same in every run.
    set_mtime(dir.file("frames.vtx"), 12, 0, 0);
    std::vector<std::string> args = {"--export", dir.file("out")};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(dir.file("frames.vtx"));
    return run_pagino_binary(dir.path(), args);
}

TEST(VideotexExport, PicturesOfSmallFramesAreTheirGoldenPictures)
{
    TempDirectory dir;
    const ProgramRun run = export_log(dir, log_of_frames(), {"--picture=videotex"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const bool update = getenv("KZ_UPDATE_GOLDEN") != nullptr;
    for (size_t i = 0; i < sizeof FRAMES / sizeof FRAMES[0]; ++i) {
        char name[32];
        snprintf(name, sizeof name, "pagina-%03zu.png", i + 1);
        const std::string png = read_file(dir.file("out/") + name);
        RgbImage got;
        std::string error;
        ASSERT_TRUE(decode_png(png, got, error)) << error;
        EXPECT_EQ(got.width, 480);
        EXPECT_EQ(got.height, 480) << "the page alone, 24 rows of 20 pixels";
        const std::string golden_path = source_dir() + "/tests/picture/golden/" + FRAMES[i].name + ".png";
        if (update) write_file(golden_path, png);
        RgbImage golden;
        ASSERT_TRUE(decode_png(read_file(golden_path), golden, error)) << golden_path << ": " << error
                                                                       << " (KZ_UPDATE_GOLDEN=1 writes it)";
        ASSERT_EQ(got.width, golden.width);
        ASSERT_EQ(got.height, golden.height);
        size_t differ = 0;
        for (size_t p = 0; p < got.pixels.size(); ++p) differ += got.pixels[p] != golden.pixels[p];
        EXPECT_EQ(differ, 0u) << FRAMES[i].name << ": pixels that differ from " << golden_path;
    }
}

// A one-page screen with one cell drawn.
VtScreen screen_with(const std::string &bytes)
{
    VtPage page;
    vt_clear(page);
    for (char c : bytes) vt_feed(page, (uint8_t)c);
    VtScreen screen;
    vt_draw(page, screen);
    return screen;
}

// The cell's pixels in its foreground, as a picture of '#' and '.'.
std::string cell_art(const VtImage &image, int row, int col)
{
    std::string art;
    for (int y = 0; y < VT_CELL_HEIGHT; ++y) {
        for (int x = 0; x < VT_CELL_WIDTH; ++x) {
            const uint8_t p = image.pixels[(size_t)((row * VT_CELL_HEIGHT + y) * image.width + col * VT_CELL_WIDTH + x)];
            art += p != VT_BLACK ? '#' : '.';
        }
        art += '\n';
    }
    return art;
}

// Rows of a cell's picture from band widths: each entry is (rows, pattern).
std::string bands(std::initializer_list<std::pair<int, const char *>> parts)
{
    std::string art;
    for (const auto &p : parts)
        for (int i = 0; i < p.first; ++i) art += std::string(p.second) + "\n";
    return art;
}

TEST(VideotexPainter, MosaicsAreExactBlocksInRowsOfThreeFourThree)
{
    const char *const full = "############", *const none = "............";
    const char *const left = "######......", *const right = "......######";
    const char *const sep_left = "..####......", *const sep_both = "..####..####";
    const struct {
        const char *what;
        std::string bytes;
        int row, col;
        std::string art;
    } cases[] = {
        {"full block", ESC + "Q\x7f", 0, 1, bands({{20, full}})},
        {"top left", ESC + "Q\x21", 0, 1, bands({{6, left}, {14, none}})},
        {"middle right", ESC + "Q\x28", 0, 1, bands({{6, none}, {8, right}, {6, none}})},
        {"bottom both", ESC + "Q\x70", 0, 1, bands({{14, none}, {6, full}})},
        {"separated full", ESC + "Q" + ESC + "Z\x7f", 0, 2,
         bands({{4, sep_both}, {2, none}, {6, sep_both}, {2, none}, {4, sep_both}, {2, none}})},
        {"separated middle left", ESC + "Q" + ESC + "Z\x24", 0, 2,
         bands({{6, none}, {6, sep_left}, {8, none}})},
        {"double height, upper half of the top band", ESC + "M" + ESC + "Q\x23", 0, 2, bands({{12, full}, {8, none}})},
        {"double height, lower half of the bottom band", ESC + "M" + ESC + "Q\x70\r\n", 1, 2,
         bands({{8, none}, {12, full}})},
        {"the block character fills its cell", "\x7f", 0, 0, bands({{20, full}})},
        {"the long dash meets its neighbours", "`", 0, 0, bands({{8, none}, {2, full}, {10, none}})},
    };
    for (const auto &c : cases) {
        const VtImage image = vt_raster(screen_with(c.bytes), true, false);
        EXPECT_EQ(cell_art(image, c.row, c.col), c.art) << c.what;
    }
}

TEST(VideotexPainter, EveryCharacterIsDrawnAndNoTwoAlike)
{
    for (int a = 0x21; a < 0x80; ++a) {
        const VtCellPixels &pa = vt_character_pixels((uint8_t)a);
        bool any = false;
        for (uint16_t r : pa.rows) any = any || r != 0;
        EXPECT_TRUE(any) << std::hex << a << " has no dots";
        for (int b = a + 1; b < 0x80; ++b) {
            const VtCellPixels &pb = vt_character_pixels((uint8_t)b);
            bool same = true;
            for (int y = 0; y < VT_CELL_HEIGHT; ++y) same = same && pa.rows[y] == pb.rows[y];
            EXPECT_FALSE(same) << std::hex << a << " and " << b << " look alike";
        }
    }
}

TEST(VideotexExport, TextIsTheUkSetAndSextantsHtmlTheSameAndFlashingAGif)
{
    TempDirectory dir;
    const ProgramRun run = export_log(dir, "\x0c#_`\x7f" + ESC + "Q\x21\x35\x6a\x7f" + ESC + "HX\x0c" + "steady",
                                      {"--picture=videotex"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string first_row = "\u00a3#\u2015\u2588 \U0001FB00\u258c\u2590\u2588 X\n";
    EXPECT_EQ(read_file(dir.file("out/pagina-001.txt")).substr(0, first_row.size()), first_row);
    EXPECT_EQ(read_file(dir.file("out/pagina-002.txt")), "steady\n" + std::string(23, '\n'));
    const std::string html = read_file(dir.file("out/index.html"));
    EXPECT_NE(html.find("\u00a3"), std::string::npos);
    EXPECT_NE(html.find("\U0001FB00"), std::string::npos);
    EXPECT_NE(html.find("class=\"vk\""), std::string::npos) << "the flashing cell";

    ASSERT_TRUE(file_exists(dir.file("out/pagina-001.gif")));
    EXPECT_FALSE(file_exists(dir.file("out/pagina-002.gif")));
    // The two frames' delays (hundredths): shown three parts, hidden one.
    const std::string gif = read_file(dir.file("out/pagina-001.gif"));
    std::vector<int> delays;
    for (size_t at = gif.find("\x21\xf9\x04"); at != std::string::npos; at = gif.find("\x21\xf9\x04", at + 1)) {
        delays.push_back((uint8_t)gif[at + 4] | (uint8_t)gif[at + 5] << 8);
    }
    EXPECT_EQ(delays, (std::vector<int>{75, 25}));
}

TEST(VideotexExport, ConcealedTextShowsOnlyWithReveal)
{
    for (bool reveal : {false, true}) {
        TempDirectory dir;
        std::vector<std::string> options = {"--picture=videotex"};
        if (reveal) options.push_back("--reveal");
        const ProgramRun run = export_log(dir, "\x0c" "a" + ESC + "Xsecret", options);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(read_file(dir.file("out/pagina-001.txt")).substr(0, 10), reveal ? "a secret\n\n" : "a\n\n\n\n\n\n\n\n\n")
            << reveal;
    }
}

TEST(VideotexExport, ThePcPictureStaysTheDefault)
{
    TempDirectory plain, pc;
    const std::string log = log_of_frames();
    ASSERT_EQ(export_log(plain, log, {}).exit_code, 0);
    ASSERT_EQ(export_log(pc, log, {"--picture=pc"}).exit_code, 0);
    const std::vector<std::string> names = directory_entries(plain.file("out"));
    EXPECT_EQ(names, directory_entries(pc.file("out")));
    for (const std::string &n : names) EXPECT_EQ(read_file(plain.file("out/" + n)), read_file(pc.file("out/" + n))) << n;
    RgbImage image;
    std::string error;
    ASSERT_TRUE(decode_png(read_file(plain.file("out/pagina-001.png")), image, error)) << error;
    EXPECT_EQ(image.width, 720) << "the PC's screen";
}

TEST(VideotexExport, AFramesTwentyFifthRowIsKept)
{
    // A 25-row grid: row 23 double height in yellow, row 24 (which the stream cannot carry)
    // its lower halves; and one of 24 rows.
    std::string tall(1000, ' '), short_grid(960, ' ');
    tall.replace(23 * 40, 6, "\x0d\x03Tall");
    tall.replace(24 * 40, 9, "not shown");
    short_grid.replace(0, 5, "short");
    TempDirectory dir;
    write_file(dir.file("tall.raw"), tall);
    write_file(dir.file("short.raw"), short_grid);
    const ProgramRun run = run_pagino_binary(
        dir.path(), {"--export", dir.file("out"), "--picture=videotex", "--frames", dir.file("tall.raw"), dir.file("short.raw")});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    RgbImage image;
    std::string error;
    ASSERT_TRUE(decode_png(read_file(dir.file("out/pagina-001.png")), image, error)) << error;
    EXPECT_EQ(image.height, 500);
    // The T's stem runs down through both rows, in yellow.
    size_t yellow_below = 0;
    for (int y = 480; y < 500; ++y)
        for (int x = 24; x < 36; ++x) yellow_below += image.at(x, y) == 0xFFFF00;
    EXPECT_GT(yellow_below, 0u) << "row 24 shows the lower half of row 23";
    const std::string text = read_file(dir.file("out/pagina-001.txt"));
    EXPECT_EQ(text, std::string(23, '\n') + "  Tall\n\n") << "text on the upper row; row 24's own cells unseen";
    ASSERT_TRUE(decode_png(read_file(dir.file("out/pagina-002.png")), image, error)) << error;
    EXPECT_EQ(image.height, 480);
}

TEST(VideotexExport, ReadmePicturesAreTheirOwnExports)
{
    TempDirectory dir;
    write_file(dir.file("demo.log"), demo_log());
    set_mtime(dir.file("demo.log"), 12, 0, 0);
    const std::string readme = read_file(source_dir() + "/README.md");
    for (const char *picture : {"pc", "videotex"}) {
        const std::string out = std::string("demo-") + picture;
        ProgramRun run = run_pagino_binary(dir.path(), {"--export", out, std::string("--picture=") + picture, "demo.log"});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const std::string name = std::string("samples/demo-pagina-009") + (picture[0] == 'v' ? "-videotex" : "") + ".png";
        EXPECT_EQ(read_file(dir.file(out + "/pagina-009.png")), read_file(source_dir() + "/" + name)) << name;
        EXPECT_NE(readme.find("(" + name + ")"), std::string::npos) << name;
    }
}

TEST(VideotexExport, AnUnknownPictureIsRefused)
{
    TempDirectory dir;
    const ProgramRun run = export_log(dir, "\x0cx", {"--picture=teletext"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("teletext"), std::string::npos) << run.err;
    EXPECT_FALSE(file_exists(dir.file("out")));
}

}  // namespace
