// Whole runs of PAGINO, each held against its golden file in tests/screens/: every screen the
// program waits on, the screen after it ends, standard output, standard error and exit code.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/replay/golden_log.h"
#include "tests/replay/pagino_run.h"

using namespace vtx;

namespace {

std::string bytes_from(int first, int last)
{
    std::string s;
    for (int b = first; b <= last; ++b) s += (char)b;
    return s;
}

// One page that shows every display feature: colours, flashing, concealed text, new and
// black background, both mosaic ranges, double height, the replaced glyphs, the page flag
// and a visible cursor.
std::string demo_page()
{
    std::string p = "Testpagina KZ";
    p += CRLF + esc('A') + "rood" + esc('B') + "groen" + esc('C') + "geel" + esc('D') + "blauw";
    p += CRLF + esc('E') + "magenta" + esc('F') + "cyaan" + esc('G') + "wit";
    p += CRLF + esc('H') + "knippert" + esc('I') + "vast";
    p += CRLF + "open" + esc('X') + "geheim" + esc('B') + "weer";
    p += CRLF + esc('C') + esc(']') + "geel op bruin" + esc('\\') + "zwart";
    p += CRLF + esc('W') + bytes_from(0x20, 0x3F);
    p += CRLF + esc('S') + bytes_from(0x60, 0x7F);
    p += CRLF + esc('M') + esc('Q') + "\x7F\x7F\x2C\x2C" + "AB" + esc('G') + "dubbel";
    p += CRLF + CRLF + "[\\]^_{|}~\x7F";
    p += CRLF + esc('>') + "verborgen";
    p += CRLF + CURSOR_ON + "abcde";
    return p;
}

std::string demo_log()
{
    return "rommel voor de eerste pagina" + FF + demo_page() + FF + "Pagina twee";
}

VpcMachine user_machine(uint8_t mode = 3)
{
    VpcMachine m;
    m.start_video_mode = mode;
    m.screen_text = {"C:\\KZ>dir", " KZ       LOG     1234",
                     "01234567890123456789012345678901234567890123456789012345678901234567890123456789",
                     "C:\\KZ>PAGINO KZ.LOG"};
    m.cursor_row = 4;
    m.cursor_col = 0;
    return m;
}

void check_golden(const std::string &name, const PaginoRun &run, const PaginoResult &result,
                  size_t first_screen = 0)
{
    const std::string mismatch = golden_mismatch(name, describe_run(run, result, first_screen));
    EXPECT_EQ(mismatch, "");
    EXPECT_EQ(golden_log_mismatch(name, run), "");
}

struct ModeCase {
    const char *name;
    VpcMachine machine;
    std::vector<std::string> args;
    const char *scherm;
};

void run_mode_case(const ModeCase &c)
{
    PaginoRun run;
    run.machine = c.machine;
    run.args = c.args;
    run.scherm = c.scherm;
    run.log = demo_log();
    run.keys = {VPC_KEY_F3};
    PaginoResult r = run_pagino(run);
    EXPECT_EQ(r.run.exit_code, 0) << c.name;
    EXPECT_TRUE(r.run.finished) << c.name;
    EXPECT_EQ(r.run.out, "") << c.name;
    EXPECT_EQ(r.run.err, "") << c.name;
    ASSERT_EQ(r.run.screens.size(), 1u) << c.name;
    // The user's screen comes back whole after F3.
    EXPECT_EQ(r.screen_after, r.screen_before) << c.name;
    check_golden(c.name, run, r);
}

VpcMachine with_equipment(uint16_t word)
{
    VpcMachine m = user_machine();
    m.equipment_word = word;
    return m;
}

VpcMachine without_font_service()
{
    VpcMachine m = user_machine();
    m.font_service = false;
    return m;
}

VpcMachine with_rows(int rows)
{
    VpcMachine m = user_machine();
    m.text_rows = rows;
    m.screen_text.resize(50);
    m.screen_text[49] = "onderste regel van 50";
    m.cursor_row = 49;
    m.cursor_col = 21;
    return m;
}

}  // namespace

TEST(PaginoDisplayModes, EachLayoutOnEachKindOfScreen)
{
    const ModeCase cases[] = {
        {"mode_s0_colour", user_machine(), {"KZ.LOG", "/S0"}, nullptr},
        {"mode_s1_colour", user_machine(), {"KZ.LOG", "/S1"}, nullptr},
        {"mode_s2_colour", user_machine(), {"KZ.LOG", "/S2"}, nullptr},
        {"mode_s0_mono_adapter", user_machine(7), {"KZ.LOG"}, nullptr},
        {"mode_s2_mono_adapter", user_machine(7), {"KZ.LOG", "/S2"}, nullptr},
        {"scherm_m", user_machine(), {"KZ.LOG"}, "M"},
        {"scherm_l", user_machine(), {"KZ.LOG"}, "L"},
        {"scherm_c_20_60", user_machine(), {"KZ.LOG"}, "C 20 60"},
        {"small_screen_machine", with_equipment(0x023D), {"KZ.LOG"}, nullptr},
        {"small_screen_machine_s2", with_equipment(0x023D), {"KZ.LOG", "/S2"}, nullptr},
        {"no_font_service", without_font_service(), {"KZ.LOG"}, nullptr},
        {"user_screen_80x50", with_rows(50), {"KZ.LOG"}, nullptr},
    };
    for (const ModeCase &c : cases) run_mode_case(c);
}

TEST(PaginoPageEnds, WalkThroughEmptyPageAndEscapedFormFeedToTheEnd)
{
    // Pages: 0 "Pagina een", 1 empty, 2 "Pagina drie" ending in ESC FF, 3 "Vier" up to the end.
    PaginoRun run;
    run.machine = user_machine();
    run.args = {"KZ.LOG"};
    run.log = "weg" + FF + "Pagina een" + FF + FF + "Pagina drie" + esc('\x0C') + "Vier";
    run.keys = {VPC_KEY_F8, VPC_KEY_F8, VPC_KEY_F8, VPC_KEY_F8, VPC_KEY_F7, VPC_KEY_F7, VPC_KEY_F7, VPC_KEY_F3};
    PaginoResult r = run_pagino(run);
    EXPECT_EQ(r.run.exit_code, 0);
    EXPECT_EQ(r.run.err, "\a");   // F8 at the end of the file
    ASSERT_EQ(r.run.screens.size(), 8u);
    // The escaped form feed clears nothing and its space goes into the store unreported, so
    // page 3 is drawn over page 2 from row 0, column 1.
    EXPECT_EQ(dump_text(r.run.screens[3], 0, 20, 12), "PViera drie ");
    check_golden("page_walk", run, r);
}

TEST(PaginoPageEnds, FileWithoutFormFeedIsOneEmptyPage)
{
    PaginoRun run;
    run.machine = user_machine();
    run.args = {"KZ.LOG"};
    run.log = "alleen tekst, geen paginascheiding";
    run.keys = {VPC_KEY_F8, VPC_KEY_PGDN, VPC_KEY_F7, VPC_KEY_F3};
    PaginoResult r = run_pagino(run);
    EXPECT_EQ(r.run.exit_code, 0);
    EXPECT_EQ(r.run.err, "\a\a\a");
    check_golden("no_form_feed", run, r);
}

TEST(PaginoPageEnds, FileEndingInFormFeedHasAnEmptyLastPage)
{
    PaginoRun run;
    run.machine = user_machine();
    run.args = {"KZ.LOG"};
    run.log = "kop" + FF + "Een" + FF;
    run.keys = {VPC_KEY_F8, VPC_KEY_F8, VPC_KEY_PGUP, VPC_KEY_F3};
    PaginoResult r = run_pagino(run);
    EXPECT_EQ(r.run.exit_code, 0);
    EXPECT_EQ(r.run.err, "\a");
    check_golden("ends_with_form_feed", run, r);
}

TEST(PaginoPageEnds, ReadErrorEndsThePageAsTheEndOfTheFileDoes)
{
    PaginoRun run;
    run.machine = user_machine();
    run.args = {"KZ.LOG"};
    run.log = "x" + FF + "ABCDEFGH" + FF + "Twee";
    run.read_error_at = 6;   // the 'E'
    run.keys = {VPC_KEY_F8, VPC_KEY_F7, VPC_KEY_F3};
    PaginoResult r = run_pagino(run);
    EXPECT_EQ(r.run.exit_code, 0);
    EXPECT_TRUE(r.run.finished);
    EXPECT_EQ(r.run.err, "\a\a");
    ASSERT_EQ(r.run.screens.size(), 3u);
    EXPECT_EQ(dump_text(r.run.screens[0], 0, 20, 6), "ABCD  ");
    check_golden("read_error", run, r);
}

// The page flag's change redraws the status line while the page cursor is shown: the cursor
// must end on the page, not where the status line was written.
TEST(PaginoCursor, ThePageCursorStaysShownOnThePageAfterTheStatusLineIsRedrawn)
{
    PaginoRun run;
    run.machine = user_machine();
    run.args = {"KZ.LOG"};
    run.log = FF + CURSOR_ON + esc('>');
    run.keys = {VPC_KEY_F3};
    PaginoResult r = run_pagino(run);
    EXPECT_EQ(r.run.exit_code, 0);
    ASSERT_EQ(r.run.screens.size(), 1u);
    EXPECT_NE(r.run.screens[0].find(" cursor 0,21 shown"), std::string::npos) << r.run.screens[0];
    check_golden("cursor_after_status_line", run, r);
}

TEST(PaginoKeys, RefusedKeysRingAndRedrawTheSamePage)
{
    PaginoRun run;
    run.machine = user_machine();
    run.args = {"KZ.LOG"};
    run.log = "x" + FF + esc('C') + "Enige pagina" + FF;
    run.keys = {VPC_KEY_ENTER, 0x1E61, VPC_KEY_ESC, VPC_KEY_F7, VPC_KEY_F11, VPC_KEY_CTRL_BREAK, VPC_KEY_F3};
    PaginoResult r = run_pagino(run);
    EXPECT_EQ(r.run.exit_code, 0);
    EXPECT_EQ(r.run.err, "\a\a\a\a\a\a");
    ASSERT_EQ(r.run.screens.size(), 7u);
    for (size_t i = 1; i < r.run.screens.size(); ++i) {
        // Columns 0 to 69: the clock beyond them moves on.
        EXPECT_EQ(dump_text(r.run.screens[i], 0, 0, 70), dump_text(r.run.screens[0], 0, 0, 70)) << i;
    }
    check_golden("refused_keys", run, r);
}

TEST(PaginoKeys, F3GivesBackTheUsersScreenModeAndCursor)
{
    PaginoRun run;
    run.machine = user_machine();
    run.machine.cursor_row = 3;
    run.machine.cursor_col = 19;
    run.machine.cursor_start_line = 11;
    run.machine.cursor_end_line = 12;
    run.args = {"KZ.LOG", "/S1"};
    run.log = demo_log();
    run.keys = {VPC_KEY_F8, VPC_KEY_F3};
    PaginoResult r = run_pagino(run);
    EXPECT_EQ(r.run.exit_code, 0);
    EXPECT_EQ(r.mode_after, 3);
    EXPECT_EQ(r.cursor_after.row, 3);
    EXPECT_EQ(r.cursor_after.col, 19);
    EXPECT_EQ(r.cursor_after.start_line, 11);
    EXPECT_EQ(r.cursor_after.end_line, 12);
    EXPECT_EQ(r.screen_after, r.screen_before);
    check_golden("f3_restores_user_screen", run, r);
}

TEST(PaginoStartUp, UsageTextWithoutArguments)
{
    PaginoRun run;
    run.machine = user_machine();
    run.write_log = false;
    PaginoResult r = run_pagino(run);
    EXPECT_EQ(r.run.exit_code, 1);
    EXPECT_EQ(r.run.out,
              "PAGINO : VideoTex logfile replay\n"
              "========\n\n"
              "     Aanroep: PAGINO logfile {opties}\n"
              "\n"
              "     Bijv.  : PAGINO KZ.LOG\n"
              "                                 \n"
              "     opties : /S0  scherm met 80 pos., waarvan 40 in gebruik\n"
              "              /S1  scherm met 40 pos., met brede letters en figuren\n"
              "              /S2  scherm met 80 pos., met alleen brede figuren\n");
    EXPECT_EQ(r.run.err, "");
    EXPECT_EQ(r.screen_after, r.screen_before);
    EXPECT_EQ(r.stats.machine_calls, 0u);   // the screen is not even looked at
    check_golden("usage", run, r);
}

TEST(PaginoStartUp, RefusedCommandLinesAndFiles)
{
    struct Case {
        const char *name;
        std::vector<std::string> args;
        const char *out;
    };
    const Case cases[] = {
        {"unknown_option", {"GEEN.LOG", "/X"}, "Onbekende optie /X\n"},
        {"slash_alone", {"KZ.LOG", "/S2", "/", "/Q"}, "Onbekende optie /\n"},
        {"option_as_file", {"/S1", "KZ.LOG"}, "Onbekend bestand /S1\n"},
        {"missing_file", {"GEEN.LOG"}, "Onbekend bestand GEEN.LOG\n"},
        {"directory", {"MAP"}, "Onbekend bestand MAP\n"},
    };
    for (const Case &c : cases) {
        PaginoRun run;
        run.machine = user_machine();
        run.machine.cursor_row = 4;
        run.machine.cursor_col = 19;
        run.args = c.args;
        run.log = "x" + FF + "tekst";
        run.directories = {"MAP"};
        PaginoResult r = run_pagino(run);
        EXPECT_EQ(r.run.exit_code, 1) << c.name;
        EXPECT_EQ(r.run.out, c.out) << c.name;
        EXPECT_EQ(r.run.err, "") << c.name;
        EXPECT_EQ(r.run.screens.size(), 0u) << c.name;
        EXPECT_EQ(r.screen_after, r.screen_before) << c.name;
        check_golden(std::string("refused_") + c.name, run, r);
    }
}

TEST(GoldenLogLine, EveryByteComesBackAsItWas)
{
    // Every byte value, an escape written out as text, and a space at the very end.
    std::string bytes = bytes_from(0, 255) + "a\\x41\\" + " ";
    const std::string line = golden_log_line(true, "KZ.LOG", bytes);
    EXPECT_EQ(line.find('\n'), line.size() - 1);   // one line
    EXPECT_EQ(line.back(), '\n');
    EXPECT_NE(line.find("\\x20\n"), std::string::npos);   // no blank at the end of the line
    GoldenLog log;
    ASSERT_TRUE(golden_log_of("command: PAGINO KZ.LOG\n" + line + "exit code: 0\n", log));
    EXPECT_TRUE(log.present);
    EXPECT_EQ(log.name, "KZ.LOG");
    EXPECT_EQ(log.bytes, bytes);
    ASSERT_TRUE(golden_log_of(golden_log_line(false, "KZ.LOG", "x"), log));
    EXPECT_FALSE(log.present);
}

TEST(GoldenLogLine, LinesThatDoNotAddUpAreRefused)
{
    GoldenLog log;
    EXPECT_FALSE(golden_log_of("log KZ.LOG (3 bytes): ab\n", log));        // a byte short
    EXPECT_FALSE(golden_log_of("log KZ.LOG (1 bytes): \\x4\n", log));     // half an escape
    EXPECT_FALSE(golden_log_of("log KZ.LOG (1 bytes): \\q\n", log));      // no such escape
    EXPECT_FALSE(golden_log_of("keys: F3\nexit code: 0\n", log));         // none at all
    // A line of the program's output that looks like one is not the run's log.
    EXPECT_FALSE(golden_log_of("--- standard output (22 bytes)\nlog KZ.LOG (1 bytes): a\n", log));
}
