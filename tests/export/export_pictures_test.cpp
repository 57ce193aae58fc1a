// The pictures and text the export writes, checked cell by cell against the screens the
// virtual PC shows at the same waits.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include "pc/export/console_font.h"
#include "pc/export/page_capture.h"
#include "pc/export/png_writer.h"
#include "pc/export/screen_raster.h"
#include "pc/virtual/cp437.h"
#include "tests/export/export_support.h"

namespace {

const char CLOCK[] = "10:20:30";

ConsoleFont font()
{
    ConsoleFont f;
    std::string error;
    EXPECT_TRUE(console_font_load(CONSOLE_FONT_PATH, f, error)) << error;
    return f;
}

// What a monochrome display shows for the attributes PAGINO uses on one.
bool mono_tones(uint8_t attribute, uint32_t &fg, uint32_t &bg)
{
    const uint32_t black = 0x000000, grey = 0xAAAAAA, white = 0xFFFFFF;
    switch (attribute) {
    case 0x07: case 0x04: fg = grey; bg = black; return true;   // text, frame bars
    case 0x0F: fg = white; bg = black; return true;             // banner
    case 0x70: fg = black; bg = grey; return true;              // status line
    case 0x00: fg = black; bg = black; return true;
    default: return false;
    }
}

// The dump's clock (hh:mm:ss in row 0) replaced by the time the export shows.
void put_export_clock(DumpedScreen &s)
{
    for (int c = 0; c + 8 <= s.columns; ++c) {
        if (s.ch(0, c + 2) == ':' && s.ch(0, c + 5) == ':' && isdigit(s.ch(0, c)) && isdigit(s.ch(0, c + 7))) {
            for (int k = 0; k < 8; ++k) s.chars[(size_t)(c + k)] = (uint8_t)CLOCK[k];
            return;
        }
    }
}

// Each cell's 9 x 16 (or 18 x 16) pixels: the glyph's bitmap, its eighth column repeated in
// the ninth for 0xC0-0xDF, in the cell's colours. Empty when all agree.
std::string picture_mismatch(const RgbImage &image, const DumpedScreen &s, bool mono, bool flash_off)
{
    static const ConsoleFont f = font();
    const int scale = s.columns <= 40 ? 2 : 1;
    const int cw = 9 * scale;
    if (image.width != s.columns * cw || image.height != s.rows * 16) {
        return "picture is " + std::to_string(image.width) + "x" + std::to_string(image.height);
    }
    for (int r = 0; r < s.rows; ++r) {
        for (int c = 0; c < s.columns; ++c) {
            const uint8_t ch = s.ch(r, c), a = s.attr(r, c);
            uint32_t fg = vga_rgb(a & 15), bg = vga_rgb((a >> 4) & 7);
            if (mono && !mono_tones(a, fg, bg)) return "unexpected attribute on a mono screen";
            if (flash_off && (a & 0x80)) fg = bg;
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < cw; ++x) {
                    int px = x / scale;
                    bool on = px < 8 ? (f.glyphs[ch][y] >> (7 - px)) & 1
                                     : (ch >= 0xC0 && ch <= 0xDF && (f.glyphs[ch][y] & 1));
                    if (image.at(c * cw + x, r * 16 + y) != (on ? fg : bg)) {
                        char where[96];
                        snprintf(where, sizeof where, "cell %d,%d (char %02X attr %02X) pixel %d,%d", r, c, ch, a, x, y);
                        return where;
                    }
                }
            }
        }
    }
    return "";
}

// Concealed cells, black on black on a colour screen, as --reveal shows them: light grey.
void reveal(DumpedScreen &s)
{
    for (uint8_t &a : s.attrs) {
        if ((a & 0x7F) == 0) a = (uint8_t)(0x07 | (a & 0x80));
    }
}

// The screen's text as it shows: a glyph drawn in its background colour is a blank.
std::string shown_text_lines(const DumpedScreen &s, bool mono)
{
    std::string text;
    for (int r = 0; r < s.rows; ++r) {
        std::string line;
        size_t kept = 0;
        for (int c = 0; c < s.columns; ++c) {
            const uint8_t ch = s.ch(r, c), a = s.attr(r, c);
            uint32_t fg = vga_rgb(a & 15), bg = vga_rgb((a >> 4) & 7);
            if (mono) mono_tones(a, fg, bg);
            char32_t cp = ch == 0x00 || ch == 0xFF || fg == bg ? U' ' : cp437_to_unicode(ch);
            append_utf8(line, cp);
            if (cp != U' ') kept = line.size();
        }
        line.resize(kept);
        text += line + "\n";
    }
    return text;
}

struct ExportCase {
    const char *name;
    std::vector<std::string> options;
    const char *scherm;
    bool mono;
    bool reveal = false;
};

void PrintTo(const ExportCase &c, std::ostream *os) { *os << c.name; }

class ExportedPages : public ::testing::TestWithParam<ExportCase> {};

size_t count_pages(const std::vector<std::string> &names, const char *extension)
{
    size_t n = 0;
    for (const std::string &name : names) n += name.size() > 4 && name.compare(name.size() - 4, 4, extension) == 0;
    return n;
}

// demo.log has a page for each feature of the display: colours, mosaic, every sextant,
// backgrounds, flashing, concealed text, double height, the cursor and wrapping.
TEST_P(ExportedPages, EveryPngAndTextIsTheScreenOfItsWait)
{
    const ExportCase &ec = GetParam();
    TempDirectory dir;
    write_file(dir.file("KZ.LOG"), demo_log());
    set_mtime(dir.file("KZ.LOG"), 10, 20, 30);
    std::vector<std::string> args = {"--export", "uit", "KZ.LOG"};
    args.insert(args.end(), ec.options.begin(), ec.options.end());
    if (ec.reveal) args.push_back("--reveal");
    ProgramRun run = run_pagino_binary(dir.path(), args, ec.scherm);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(run.out, "14 pagina's geschreven in uit\n");
    EXPECT_EQ(run.err, "");   // no progress when standard error is not a terminal

    std::vector<std::string> names = directory_entries(dir.file("uit"));
    const size_t pages = count_pages(names, ".png");
    ASSERT_EQ(pages, 14u);
    EXPECT_EQ(count_pages(names, ".txt"), pages);
    std::vector<std::string> dumps = page_dumps(demo_log(), pages, ec.options, ec.scherm);
    ASSERT_EQ(dumps.size(), pages);
    for (size_t i = 0; i < pages; ++i) {
        char name[32];
        snprintf(name, sizeof name, "pagina-%03zu", i + 1);
        DumpedScreen expected = parse_dump(dumps[i]);
        put_export_clock(expected);
        if (ec.reveal) reveal(expected);
        RgbImage image;
        std::string error;
        ASSERT_TRUE(decode_png(read_file(dir.file("uit/" + std::string(name) + ".png")), image, error)) << name << error;
        EXPECT_EQ(picture_mismatch(image, expected, ec.mono, false), "") << name;
        EXPECT_EQ(read_file(dir.file("uit/" + std::string(name) + ".txt")), shown_text_lines(expected, ec.mono)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ExportedPages,
    ::testing::Values(ExportCase{"s0", {"/S0"}, nullptr, false}, ExportCase{"s1", {"/S1"}, nullptr, false},
                      ExportCase{"s2", {"/S2"}, nullptr, false}, ExportCase{"mono_s0", {}, "M", true},
                      ExportCase{"mono_s2", {"/S2"}, "M,25,80", true},
                      ExportCase{"scherm_c_20_60", {"/S0"}, "C,20,60", false},
                      ExportCase{"scherm_l_s1", {"/S1"}, "L 16 40", false},
                      ExportCase{"s0_reveal", {"/S0"}, nullptr, false, true},
                      ExportCase{"s1_reveal", {"/S1"}, nullptr, false, true},
                      ExportCase{"s2_reveal", {"/S2"}, nullptr, false, true}),
    [](const ::testing::TestParamInfo<ExportCase> &p) { return std::string(p.param.name); });

std::string without_blanks(std::string s)
{
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

struct ConcealedCase {
    const char *name;
    std::vector<std::string> options;
    const char *scherm;
};

void PrintTo(const ConcealedCase &c, std::ostream *os) { *os << c.name; }

class ExportConcealed : public ::testing::TestWithParam<ConcealedCase> {
protected:
    std::string page6_unrevealed;
};

// Page 7 of demo.log conceals an answer and a code: left out of the text and the HTML
// unless --reveal shows them, in the picture too, on every screen.
TEST_P(ExportConcealed, ShownOnlyWithReveal)
{
    const ConcealedCase &cc = GetParam();
    std::string png[2];
    for (bool revealed : {false, true}) {
        TempDirectory dir;
        write_file(dir.file("KZ.LOG"), demo_log());
        set_mtime(dir.file("KZ.LOG"), 10, 20, 30);   // the same clock in both exports
        std::vector<std::string> args = {"--export", "uit", "KZ.LOG"};
        args.insert(args.end(), cc.options.begin(), cc.options.end());
        if (revealed) args.insert(args.begin(), "--reveal");
        ProgramRun run = run_pagino_binary(dir.path(), args, cc.scherm);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        // Without blanks: the wide layout spreads the letters.
        const std::string text = without_blanks(read_file(dir.file("uit/pagina-007.txt")));
        const std::string html = without_blanks(read_file(dir.file("uit/index.html")));
        for (const char *secret : {"42,verborgenmetESC", "1234"}) {
            EXPECT_EQ(text.find(secret) != std::string::npos, revealed) << secret << " in " << text;
            EXPECT_EQ(html.find(secret) != std::string::npos, revealed) << secret;
        }
        EXPECT_NE(text.find("Pagina7:verborgentekst"), std::string::npos) << text;
        EXPECT_NE(text.find("Code:"), std::string::npos) << text;
        EXPECT_NE(text.find("enweerzichtbaaringroen"), std::string::npos) << text;
        png[revealed] = read_file(dir.file("uit/pagina-007.png"));
        if (revealed) {
            EXPECT_EQ(read_file(dir.file("uit/pagina-006.txt")), page6_unrevealed) << "a page without concealed text";
        } else {
            page6_unrevealed = read_file(dir.file("uit/pagina-006.txt"));
        }
    }
    EXPECT_NE(png[0], png[1]);
}

INSTANTIATE_TEST_SUITE_P(Screens, ExportConcealed,
    ::testing::Values(ConcealedCase{"s0", {}, nullptr}, ConcealedCase{"s1", {"/S1"}, nullptr},
                      ConcealedCase{"s2", {"/S2"}, nullptr}, ConcealedCase{"mono_s0", {}, "M"},
                      ConcealedCase{"mono_s1", {"/S1"}, "M,25,40"}, ConcealedCase{"mono_s2", {"/S2"}, "M"}),
    [](const ::testing::TestParamInfo<ConcealedCase> &p) { return std::string(p.param.name); });

// A mode 7 adapter: the export's capture on that machine, drawn in grey tones.
TEST(ExportMonoAdapter, PicturesAreInGreyTones)
{
    TempDirectory dir;
    write_file(dir.file("KZ.LOG"), demo_log());
    if (chdir(dir.path().c_str()) != 0) FAIL();
    VpcMachine machine = export_machine();
    machine.start_video_mode = 7;
    PageCapture capture = capture_pages(machine, {"KZ.LOG", "/S2"}, 10 * 3600 + 20 * 60 + 30);
    ASSERT_EQ(capture.exit_code, 0);
    ASSERT_EQ(capture.pages.size(), 14u);
    std::vector<std::string> dumps = page_dumps(demo_log(), 14, {"/S2"}, nullptr, 7);
    ASSERT_EQ(dumps.size(), 14u);
    const ConsoleFont f = font();
    for (size_t i = 0; i < dumps.size(); ++i) {
        ASSERT_TRUE(capture.pages[i].mono);
        RgbImage image;
        std::string error;
        ASSERT_TRUE(decode_png(png_encode(raster_screen(capture.pages[i], f, false)), image, error)) << error;
        EXPECT_EQ(picture_mismatch(image, parse_dump(dumps[i]), true, false), "") << "page " << i + 1;
    }
}

// Page 6 of demo.log flashes: a two-frame GIF at the flash rate, looping; the frames part
// exactly at the flashing cells, which the second frame shows as their background.
TEST(ExportFlashingPage, GifHasBothPhases)
{
    TempDirectory dir;
    write_file(dir.file("KZ.LOG"), demo_log());
    set_mtime(dir.file("KZ.LOG"), 10, 20, 30);
    ProgramRun run = run_pagino_binary(dir.path(), {"--export", "uit", "KZ.LOG"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    std::vector<std::string> names = directory_entries(dir.file("uit"));
    EXPECT_EQ(count_pages(names, ".gif"), 1u);
    ASSERT_TRUE(file_exists(dir.file("uit/pagina-006.gif")));
    std::vector<std::string> dumps = page_dumps(demo_log(), 14, {}, nullptr);
    ASSERT_EQ(dumps.size(), 14u);
    DumpedScreen expected = parse_dump(dumps[5]);
    put_export_clock(expected);

    int error = 0;
    GifFileType *gif = DGifOpenFileName(dir.file("uit/pagina-006.gif").c_str(), &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    ASSERT_EQ(gif->ImageCount, 2);
    // The looping extension (count 0: for ever) comes before the first frame.
    bool loops = false;
    const SavedImage &first = gif->SavedImages[0];
    for (int i = 0; i + 1 < first.ExtensionBlockCount; ++i) {
        const ExtensionBlock &e = first.ExtensionBlocks[i];
        const ExtensionBlock &next = first.ExtensionBlocks[i + 1];
        if (e.Function == APPLICATION_EXT_FUNC_CODE && e.ByteCount == 11 && memcmp(e.Bytes, "NETSCAPE2.0", 11) == 0) {
            loops = next.ByteCount == 3 && next.Bytes[0] == 1 && next.Bytes[1] == 0 && next.Bytes[2] == 0;
        }
    }
    EXPECT_TRUE(loops);
    // The second frame holds only the box of what flashes, drawn over the first as a
    // viewer composes them: neither frame is disposed of.
    RgbImage frames[2];
    GifImageDesc boxes[2];
    for (int i = 0; i < 2; ++i) {
        GraphicsControlBlock gcb;
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &gcb), GIF_OK);
        EXPECT_EQ(gcb.DelayTime, 25);   // a quarter of a second each phase
        EXPECT_EQ(gcb.TransparentColor, NO_TRANSPARENT_COLOR) << "black must stay black";
        EXPECT_EQ(gcb.DisposalMode, DISPOSE_DO_NOT);
        const SavedImage &img = gif->SavedImages[i];
        boxes[i] = img.ImageDesc;
        const ColorMapObject *map = img.ImageDesc.ColorMap ? img.ImageDesc.ColorMap : gif->SColorMap;
        if (i == 0) {
            ASSERT_EQ(img.ImageDesc.Width, 720);
            ASSERT_EQ(img.ImageDesc.Height, 400);
            frames[0].width = 720;
            frames[0].height = 400;
            frames[0].pixels.assign(720 * 400, 0);
        } else {
            ASSERT_LE(img.ImageDesc.Left + img.ImageDesc.Width, 720);
            ASSERT_LE(img.ImageDesc.Top + img.ImageDesc.Height, 400);
            EXPECT_LT(img.ImageDesc.Width * img.ImageDesc.Height, 720 * 400);
            frames[1] = frames[0];
        }
        for (int y = 0; y < img.ImageDesc.Height; ++y) {
            for (int x = 0; x < img.ImageDesc.Width; ++x) {
                const GifColorType &c = map->Colors[img.RasterBits[y * img.ImageDesc.Width + x]];
                frames[i].pixels[(size_t)((img.ImageDesc.Top + y) * 720 + img.ImageDesc.Left + x)] =
                    (uint32_t)c.Red << 16 | (uint32_t)c.Green << 8 | c.Blue;
            }
        }
    }
    // The box is the smallest that holds what differs: each of its edges has a pixel that does.
    const GifImageDesc &box = boxes[1];
    auto pixel_differs = [&](int x, int y) { return frames[0].at(x, y) != frames[1].at(x, y); };
    bool top = false, bottom = false, left = false, right = false;
    for (int x = box.Left; x < box.Left + box.Width; ++x) {
        top = top || pixel_differs(x, box.Top);
        bottom = bottom || pixel_differs(x, box.Top + box.Height - 1);
    }
    for (int y = box.Top; y < box.Top + box.Height; ++y) {
        left = left || pixel_differs(box.Left, y);
        right = right || pixel_differs(box.Left + box.Width - 1, y);
    }
    EXPECT_TRUE(top && bottom && left && right);
    DGifCloseFile(gif, &error);
    EXPECT_EQ(picture_mismatch(frames[0], expected, false, false), "");
    EXPECT_EQ(picture_mismatch(frames[1], expected, false, true), "");
    // Which cells differ: exactly the flashing cells with a visible glyph.
    int differing = 0;
    for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) {
            bool differs = false;
            for (int y = 0; y < 16 && !differs; ++y)
                for (int x = 0; x < 9 && !differs; ++x) differs = frames[0].at(c * 9 + x, r * 16 + y) != frames[1].at(c * 9 + x, r * 16 + y);
            uint8_t a = expected.attr(r, c);
            if (differs) {
                ++differing;
                EXPECT_TRUE(a & 0x80) << "cell " << r << "," << c;
            }
        }
    }
    EXPECT_GT(differing, 10);
    RgbImage png;
    std::string why;
    ASSERT_TRUE(decode_png(read_file(dir.file("uit/pagina-006.png")), png, why));
    EXPECT_EQ(png.pixels, frames[0].pixels);   // the PNG shows the visible phase
}

// Every one of the 256 code page 437 glyphs is in the font, in code page order: its
// Unicode table names each glyph's character, and only the blanks are empty.
TEST(ExportFont, HasAll256Cp437Glyphs)
{
    gzFile f = gzopen(CONSOLE_FONT_PATH, "rb");
    ASSERT_NE(f, nullptr) << CONSOLE_FONT_PATH;
    std::string bytes;
    char buf[4096];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) bytes.append(buf, (size_t)n);
    gzclose(f);
    ASSERT_GE(bytes.size(), 4u + 256 * 16);
    ASSERT_EQ((uint8_t)bytes[0], 0x36);
    ASSERT_EQ((uint8_t)bytes[1], 0x04);
    ASSERT_TRUE(bytes[2] & 0x02) << "no Unicode table";
    size_t pos = 4 + 256 * 16;
    const ConsoleFont loaded = font();
    for (int glyph = 0; glyph < 256; ++glyph) {
        std::vector<char32_t> names;
        for (;;) {
            ASSERT_LT(pos + 1, bytes.size());
            char32_t u = (uint8_t)bytes[pos] | (uint8_t)bytes[pos + 1] << 8;
            pos += 2;
            if (u == 0xFFFF) break;
            names.push_back(u);
        }
        if (glyph != 0x00 && glyph != 0xFF) {
            char32_t want = cp437_to_unicode((uint8_t)glyph);
            EXPECT_NE(std::find(names.begin(), names.end(), want), names.end()) << "glyph " << glyph;
        }
        bool blank = true;
        for (int y = 0; y < 16; ++y) blank = blank && loaded.glyphs[glyph][y] == 0;
        EXPECT_EQ(blank, glyph == 0x00 || glyph == 0x20 || glyph == 0xFF) << "glyph " << glyph;
        EXPECT_EQ(memcmp(loaded.glyphs[glyph], &bytes[4 + (size_t)glyph * 16], 16), 0);
    }
}

}  // namespace

namespace {

// The README's picture of the demo log is page 3 as the export writes it (the log's time
// set to noon, which its clock shows).
TEST(ExportDemoLog, ReadmePictureIsItsOwnExport)
{
    TempDirectory dir;
    write_file(dir.file("demo.log"), demo_log());
    set_mtime(dir.file("demo.log"), 12, 0, 0);
    ProgramRun run = run_pagino_binary(dir.path(), {"--export", "demo", "demo.log"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "14 pagina's geschreven in demo\n");
    const std::string picture = std::string(KZ_SOURCE_DIR_DEFAULT) + "/samples/demo-pagina-003.png";
    EXPECT_EQ(read_file(dir.file("demo/pagina-003.png")), read_file(picture));
    EXPECT_NE(read_file(std::string(KZ_SOURCE_DIR_DEFAULT) + "/README.md").find("(samples/demo-pagina-003.png)"),
              std::string::npos);
}

}  // namespace

namespace {

// A font that cannot be used: the message names the file, and where there is none, the
// package that holds it.
struct FontFault {
    const char *name;
    const char *bytes;      // the file's bytes; nullptr: no file at all
    const char *message;    // @ stands for the file's path
};

class ConsoleFontFaults : public ::testing::TestWithParam<FontFault> {};

TEST_P(ConsoleFontFaults, NameTheFileAndWhatToDo)
{
    const FontFault &fault = GetParam();
    TempDirectory dir;
    const std::string path = dir.file("default8x16.psf.gz");
    if (fault.bytes != nullptr) write_file(path, fault.bytes);
    ConsoleFont f;
    std::string error;
    EXPECT_FALSE(console_font_load(path.c_str(), f, error));
    std::string wanted = fault.message;
    wanted.replace(wanted.find('@'), 1, path);
    EXPECT_EQ(error, wanted);
}

const char NOT_8X16[] = "Het lettertype @ is geen PSF-lettertype van 8 x 16 met 256 tekens";

INSTANTIATE_TEST_SUITE_P(
    Export, ConsoleFontFaults,
    ::testing::Values(
        FontFault{"Missing", nullptr,
                  "Het lettertype @ ontbreekt: installeer het pakket console-data "
                  "(apt install console-data)"},
        FontFault{"NotPsf", "not a font", NOT_8X16},
        FontFault{"Psf1Of8Lines", "\x36\x04\x02\x08", NOT_8X16}),
    [](const ::testing::TestParamInfo<FontFault> &param) { return std::string(param.param.name); });

}  // namespace

namespace {

const char *threads_for_child = "1";
void set_threads_in_child() { setenv("PAGINO_THREADS", threads_for_child, 1); }

}  // namespace

// The pages are encoded and written on as many threads as there are cores: what the export
// writes is the same, byte for byte, on one thread and on many.
TEST(ExportCores, EveryFileIsTheSameOnOneThreadAndOnMany)
{
    TempDirectory dir;
    std::string log;
    for (int i = 0; i < 5; ++i) log += demo_log();
    write_file(dir.file("KZ.LOG"), log);
    set_mtime(dir.file("KZ.LOG"), 8, 9, 10);
    std::vector<std::string> first_names;
    for (const char *threads : {"1", "3", "16"}) {
        threads_for_child = threads;
        const std::string out = std::string("uit-") + threads;
        ProgramRun run = run_pagino_binary(dir.path(), {"--export", out, "KZ.LOG"}, nullptr, set_threads_in_child);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const std::vector<std::string> names = directory_entries(dir.file(out));
        if (first_names.empty()) {
            first_names = names;
            EXPECT_EQ(count_pages(names, ".png"), 70u);
            EXPECT_EQ(count_pages(names, ".gif"), 5u);
            continue;
        }
        ASSERT_EQ(names, first_names) << threads << " threads";
        for (const std::string &name : names) {
            EXPECT_EQ(read_file(dir.file(out + "/" + name)), read_file(dir.file("uit-1/" + name))) << name << ", " << threads << " threads";
        }
    }
}

// Past the 512 pages one run of PAGINO reaches, every page is still as PAGINO shows it: in a
// log whose pages repeat every five, each page's picture and text are those of the page
// five before it (the first page aside, which no page comes before), in each display mode,
// and the page list names them all.
TEST(ExportManyPages, PagesPastThe512thAreShownAsPaginoShowsThem)
{
    const char *contents[5] = {"\x1B" "Arood\x1B" "Hknipper", "\x1B" "D\x1B" "]blauw op blauw\r\n\x1B" "Mdubbel",
                               "tekst\r\nop\r\nregels", "\x1B" "W\x7F\x7F\x1B" "Xgeheim", ""};
    std::string log = "kop";
    const int pages = 1100;
    for (int p = 0; p < pages; ++p) log += std::string("\x0C") + contents[p % 5];
    for (const char *mode : {"/S0", "/S1"}) {
        SCOPED_TRACE(mode);
        TempDirectory dir;
        write_file(dir.file("KZ.LOG"), log);
        set_mtime(dir.file("KZ.LOG"), 11, 12, 13);
        ProgramRun run = run_pagino_binary(dir.path(), {"--export", "uit", "KZ.LOG", mode});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        EXPECT_EQ(run.out, "1100 pagina's geschreven in uit\n");
        auto file = [&](int page, const char *extension) {
            char name[32];
            snprintf(name, sizeof name, "uit/pagina-%03d%s", page, extension);
            return read_file(dir.file(name));
        };
        for (int page = 11; page <= pages; ++page) {
            for (const char *extension : {".png", ".txt"}) {
                ASSERT_EQ(file(page, extension), file(page - 5, extension)) << "page " << page << extension;
            }
            if (page % 5 == 1) {
                ASSERT_EQ(file(page, ".gif"), file(page - 5, ".gif")) << "page " << page;
            }
        }
        // The centred frame keeps its banner, with the log's time.
        if (std::string(mode) == "/S0") {
            EXPECT_NE(file(1100, ".txt").find("Logboek 11:12:13"), std::string::npos);
        }
        const std::string html = read_file(dir.file("uit/index.html"));
        EXPECT_NE(html.find("<li><a href=\"#pagina-1100\">"), std::string::npos);
        EXPECT_NE(html.find("<section id=\"pagina-1100\">"), std::string::npos);
    }
}
