// The Videotex picture in a real terminal (tmux): sextants, the UK set, double height split
// over two rows, the three layouts, full-intensity colours, flash, reveal, and a locale
// without Unicode.
#include <gtest/gtest.h>
#include <time.h>

#include "tests/host/tmux_support.h"
#include "tests/testhost/testhost_client.h"

using namespace tmux_support;

namespace {

// Row 0: red £ and ½, then mosaics (top left, full); row 1: double height yellow text and
// a mosaic (top and middle left); row 3: flashing text, then concealed text.
const char LOG[] = "\x0c\x1b" "A#\\\x1bQ!\x7f\r\n\x1bM\x1b" "CTall\x1bS%\r\n\r\n\x1bHblink\x1bI \x1bXhidden";

std::string command(const std::string &env, const std::string &args)
{
    return env + " " + quote(PAGINO_PATH) + " " + args + " KZ.LOG 2>err.txt";
}

bool has_line_with(const Tmux &t, int row, const std::string &text)
{
    const std::vector<std::string> lines = t.lines();
    return row < (int)lines.size() && lines[(size_t)row].find(text) != std::string::npos;
}

TEST(VideotexPictureInTmux, EachLayoutShowsSextantsTheUkSetAndDoubleHeight)
{
    if (!tmux_installed()) GTEST_SKIP() << NO_TMUX;
    const struct {
        const char *option;
        const char *rows[3];
    } layouts[] = {
        // One terminal cell a page cell: the mosaic of the double-height row spread over two.
        {"--picture=videotex", {"\u258c \u00a3\u00bd \U0001FB00\u2588", "\u258c  Tall \u258c", "\u258c       \U0001FB00 "}},
        // Two terminal cells a page cell: each half of a mosaic in one of them.
        {"--picture=videotex /S1", {"  \u00a3 \u00bd   \U0001FB02 \u2588\u2588", "    T a l l   \u2588", "              \U0001FB02"}},
        {"--picture=videotex /S2", {"  \u00a3 \u00bd   \U0001FB02 \u2588\u2588", "    T a l l   \u2588", "              \U0001FB02"}},
        // The PC picture is the default: the program's own glyphs.
        {"", {"\u258c #\\", "\u258c  Tall \u258c", "\u258c       \u258c"}},
    };
    for (const auto &l : layouts) {
        TempDir dir;
        dir.write("KZ.LOG", LOG);
        Tmux t(dir.path(), command("LANG=C.UTF-8 TERM=xterm-256color", l.option));
        for (int row = 0; row < 3; ++row) {
            EXPECT_TRUE(t.wait_for([&] { return has_line_with(t, row, l.rows[row]); }))
                << l.option << ": row " << row << " lacks \"" << l.rows[row] << "\":\n" << t.text();
        }
        t.keys("F3");
        EXPECT_TRUE(t.wait_for_text("EXIT=0")) << t.text();
        EXPECT_EQ(dir.read("err.txt"), "");
    }
}

TEST(VideotexPictureInTmux, ColoursAreFullIntensityIn24BitColourOrThePalettes)
{
    if (!tmux_installed()) GTEST_SKIP() << NO_TMUX;
    const struct {
        const char *term;
        const char *red;   // how tmux keeps the red of row 0
    } terminals[] = {
        {"xterm-direct", "38;2;255;0;0m"},
        {"xterm-256color", "38;5;196m"},
        {"xterm-16color", "91m"},
    };
    for (const auto &k : terminals) {
        if (run_command("infocmp " + std::string(k.term) + " >/dev/null 2>&1 && echo yes") != "yes\n") continue;
        TempDir dir;
        dir.write("KZ.LOG", LOG);
        Tmux t(dir.path(), command("LANG=C.UTF-8 TERM=" + std::string(k.term), "--picture=videotex"));
        EXPECT_TRUE(t.wait_for([&] {
            const std::vector<std::string> lines = t.lines(true);
            return !lines.empty() && lines[0].find(std::string(k.red) + "\u00a3") != std::string::npos;
        })) << k.term << ":\n" << t.lines(true)[0];
        t.keys("F3");
        EXPECT_TRUE(t.wait_for_text("EXIT=0")) << t.text();
    }
}

TEST(VideotexPictureInTmux, FlashingTextComesAndGoesAndF2Reveals)
{
    if (!tmux_installed()) GTEST_SKIP() << NO_TMUX;
    TempDir dir;
    dir.write("KZ.LOG", LOG);
    Tmux t(dir.path(), command("LANG=C.UTF-8 TERM=xterm-256color", "--picture=videotex"));
    EXPECT_TRUE(t.wait_for([&] { return has_line_with(t, 3, "blink"); })) << t.text();
    EXPECT_TRUE(t.wait_for([&] { return !has_line_with(t, 3, "blink") && has_line_with(t, 0, "\u00a3"); }))
        << "hidden a part of each second";
    EXPECT_TRUE(t.wait_for([&] { return has_line_with(t, 3, "blink"); }));
    EXPECT_FALSE(has_line_with(t, 3, "hidden"));
    t.keys("F2");
    EXPECT_TRUE(t.wait_for([&] { return has_line_with(t, 3, "hidden"); })) << t.text();
    t.keys("F2");
    EXPECT_TRUE(t.wait_for([&] { return !has_line_with(t, 3, "hidden"); })) << t.text();
    t.keys("F3");
    EXPECT_TRUE(t.wait_for_text("EXIT=0")) << t.text();
}

TEST(VideotexPictureInTmux, ALocaleWithoutUnicodeGetsTheNearestCharacters)
{
    if (!tmux_installed()) GTEST_SKIP() << NO_TMUX;
    TempDir dir;
    dir.write("KZ.LOG", LOG);
    Tmux t(dir.path(), command("LANG=C LC_ALL=C TERM=xterm-256color", "--picture=videotex"));
    // The pound sign and the half as their nearest ASCII, the double-height text on its row.
    EXPECT_TRUE(t.wait_for([&] { return has_line_with(t, 0, "L%") && has_line_with(t, 1, "  Tall "); })) << t.text();
    for (const std::string &line : t.lines()) EXPECT_EQ(line.find("\xf0\x9f\xac"), std::string::npos) << line;
    t.keys("F3");
    EXPECT_TRUE(t.wait_for_text("EXIT=0")) << t.text();
}

// VERBINDO against the test host: the page built up from the line after CONNECT (none of the
// modem's words on it), its log as in the PC picture, and PAGINO showing that log alike.
TEST(VideotexPictureInTmux, VerbindoShowsTheServiceAsATerminalWouldAndPaginoItsLogTheSame)
{
    if (!tmux_installed()) GTEST_SKIP() << NO_TMUX;
    TempDir dir;
    dir.write("SERVICE.LOG", LOG);
    TestHostProcess host({"--pages", dir.path() + "/SERVICE.LOG", "--bps", "9600"});
    Tmux t(dir.path(), "LANG=C.UTF-8 TERM=xterm-256color " + quote(VERBINDO_PATH) + " --picture=videotex " +
                           host.address() + " SESSIE.LOG /B9600 >out.txt 2>err.txt");
    ASSERT_TRUE(t.wait_for([&] {
        return has_line_with(t, 0, "\u258c \u00a3\u00bd \U0001FB00\u2588") && has_line_with(t, 1, "\u258c  Tall \u258c") &&
               !has_line_with(t, 3, "hidden") && dir.read("SESSIE.LOG") == host.sent() && !host.sent().empty();
    })) << t.text();
    EXPECT_EQ(t.text().find("CONNECT"), std::string::npos) << t.text();
    std::vector<std::string> live = t.lines();
    t.keys("F3");
    EXPECT_TRUE(t.wait_for_text("EXIT=0")) << t.text();
    // The log is the service's bytes, whichever picture shows them.
    EXPECT_EQ(dir.read("SESSIE.LOG"), std::string(LOG));

    Tmux p(dir.path(), "LANG=C.UTF-8 TERM=xterm-256color " + quote(PAGINO_PATH) + " --picture=videotex SESSIE.LOG 2>perr.txt");
    // Rows 1 and 2, the double-height row, alike (row 0 holds each program's own banner,
    // row 3 flashes).
    ASSERT_GT(live.size(), 2u);
    EXPECT_TRUE(p.wait_for([&] {
        const std::vector<std::string> now = p.lines();
        return now.size() > 2 && now[1] == live[1] && now[2] == live[2];
    })) << live[1] << "\n" << live[2] << "\n" << p.text();
    p.keys("F3");
    EXPECT_TRUE(p.wait_for_text("EXIT=0")) << p.text();
}

// The carrier lost mid page: the page stays as far as it came, and the modem's NO CARRIER
// is not the service's, so it is not on it.
TEST(VideotexPictureInTmux, VerbindoLeavesTheModemsWordsOffThePage)
{
    if (!tmux_installed()) GTEST_SKIP() << NO_TMUX;
    TempDir dir;
    dir.write("SERVICE.LOG", "\x0cHello page\r\nline two");
    TestHostProcess host({"--pages", dir.path() + "/SERVICE.LOG", "--bps", "0", "--cut", "10"});
    Tmux t(dir.path(), "LANG=C.UTF-8 TERM=xterm-256color " + quote(VERBINDO_PATH) + " --picture=videotex " +
                           host.address() + " /B9600 >out.txt 2>err.txt");
    ASSERT_TRUE(t.wait_for([&] { return has_line_with(t, 0, "\u258cHello pag ") && has_line_with(t, 0, "Offline"); }))
        << t.text();
    EXPECT_EQ(t.text().find("CARRIER"), std::string::npos) << t.text();
    EXPECT_EQ(t.text().find("CONNECT"), std::string::npos) << t.text();
    t.keys("F3");
    EXPECT_TRUE(t.wait_for_text("EXIT=0")) << t.text();
}

}  // namespace
