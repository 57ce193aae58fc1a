// Whole sessions of VERBINDO on the virtual PC: its modem dials a scripted far end, pages
// come over the line at its speed, keys go back; the screens it shows at its keys are held
// against golden files in tests/screens/, its log against the far end's bytes, and PAGINO
// on that log against the same pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/frame.h"
#include "tests/replay/pagino_run.h"
#include "tests/terminal/verbindo_run.h"

using namespace vtx;

namespace {

typedef VpcRemote::State State;

const uint16_t KEY_UP = 0x4800, KEY_LEFT = 0x4B00, KEY_RIGHT = 0x4D00, KEY_DOWN = 0x5000;
const uint16_t KEY_GREY_LEFT = 0x4BE0;
const uint16_t KEY_BACKSPACE = 0x0E08;
const uint16_t KEY_DELETE = 0x0E7F;   // Ctrl-Backspace: DEL

std::string page_one()
{
    std::string p = FF + esc('C') + "KZ Videotex" + CRLF + CRLF;
    p += esc('A') + "rood" + esc('B') + "groen" + esc('D') + "blauw" + CRLF;
    p += esc('W') + "\x7F\x2C\x7F\x2C" + esc('G') + "mozaiek" + CRLF;
    p += esc('M') + "Dubbel hoog" + CRLF + CRLF;
    p += esc('H') + "knippert" + esc('I') + " vast" + CRLF;
    p += "Kies *nn# voor een pagina" + CURSOR_ON;
    return p;
}

std::string page_two() { return FF + esc('F') + "Pagina 12" + CRLF + "Tweede pagina" + CURSOR_OFF; }

// Even parity in bit 7, as some services send it.
std::string with_parity(const std::string &bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        int ones = 0;
        for (int b = 0; b < 7; ++b) ones += (c >> b) & 1;
        out += (char)((c & 0x7F) | ((ones & 1) ? 0x80 : 0));
    }
    return out;
}

std::string seven_bit(const std::string &bytes)
{
    std::string out;
    for (unsigned char c : bytes) out += (char)(c & 0x7F);
    return out;
}

VerbindoRun session(std::vector<std::string> args, std::vector<FarEndChunk> far,
                    std::vector<SessionKey> keys)
{
    VerbindoRun run;
    run.args = args;
    run.far_bytes = far;
    run.keys = keys;
    return run;
}

void check_golden(const std::string &name, const VerbindoRun &run, const VerbindoResult &r)
{
    EXPECT_EQ(golden_mismatch(name, describe_session(run, r)), "") << name;
}

// The first `n` characters of UTF-8 text.
std::string first_characters(const std::string &text, size_t n)
{
    size_t i = 0;
    for (; i < text.size() && n > 0; --n) {
        ++i;
        while (i < text.size() && ((unsigned char)text[i] & 0xC0) == 0x80) ++i;
    }
    return text.substr(0, i);
}

// The page rows as PAGINO shows them: everything but the clock and notice in row 0, the
// status line, and VERBINDO's state beside the last rows, which are each program's own.
std::string page_rows(const std::string &dump, int columns)
{
    std::string rows = dump_text(dump, 0, 0, columns < 80 ? 19 : 60);
    for (int row = 1; row < 24; ++row) {
        std::string glyphs = dump_glyph_row(dump, row), attributes = dump_attribute_row(dump, row);
        if (row >= 24 - ASIDE_LINES && columns == 80) {
            glyphs = first_characters(glyphs, 61);
            attributes = first_characters(attributes, 61);
        }
        rows += "\n" + glyphs + "\n" + attributes;
    }
    return rows;
}

// PAGINO on the session's log, at its last page, shows the page VERBINDO showed last.
void check_pagino_shows_the_same(const VerbindoRun &run, const VerbindoResult &r, const std::string &mode,
                                 int pages)
{
    ASSERT_FALSE(r.run.screens.empty());
    PaginoRun replay;
    replay.args = {"KZ.LOG", mode};
    replay.log = r.log;
    replay.machine = run.machine;
    for (int i = 1; i < pages; ++i) replay.keys.push_back(VPC_KEY_F8);
    replay.keys.push_back(VPC_KEY_F3);
    PaginoResult shown = run_pagino(replay);
    ASSERT_EQ(shown.run.screens.size(), (size_t)pages);
    const int columns = mode == "/S1" ? 40 : 80;
    EXPECT_EQ(page_rows(shown.run.screens.back(), columns), page_rows(r.run.screens.back(), columns)) << mode;
}

}  // namespace

TEST(VerbindoSessions, PagesInEachLayoutBuildUpAsTheyArrive)
{
    struct Case {
        const char *golden;
        const char *mode;
    } cases[] = {
        {"verbindo_s0", "/S0"},
        {"verbindo_s1", "/S1"},
        {"verbindo_s2", "/S2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.golden);
        // Page one starts half a second after the answer and takes about a second at
        // 1200 bit/s; F7 (refused, a bell) looks at it halfway.
        VerbindoRun run = session({"127.0.0.1:5000", "SESSIE.LOG", c.mode},
                                  {{500000, page_one()}, {4000000, page_two()}},
                                  {{VPC_KEY_F7, SessionKey::after_connect, 1000000},
                                   {VPC_KEY_F7, SessionKey::after_connect, 3000000},
                                   {VPC_KEY_F3, SessionKey::when_quiet, 500000}});
        VerbindoResult r = run_verbindo(run);
        EXPECT_EQ(r.run.exit_code, 0);
        EXPECT_EQ(r.run.out, "");
        EXPECT_EQ(r.run.err, "\a\a");
        EXPECT_EQ(r.far_number, "127.0.0.1:5000");
        EXPECT_EQ(r.far_hangups, 1);
        EXPECT_TRUE(r.restored) << r.restore_report;
        EXPECT_EQ(r.screen_after, r.screen_before);
        ASSERT_TRUE(r.log_exists);
        EXPECT_EQ(r.log, far_end_bytes(run));
        ASSERT_EQ(r.run.screens.size(), 3u);
        // Halfway through page one: its first rows are there, its last not yet (the wide
        // layout draws no letters as they are).
        if (std::string(c.mode) != "/S2") {
            EXPECT_NE(r.run.screens[0].find("KZ Videotex"), std::string::npos);
            EXPECT_EQ(r.run.screens[0].find("Kies"), std::string::npos);
            EXPECT_NE(r.run.screens[1].find("Kies"), std::string::npos);
        }
        check_golden(c.golden, run, r);
        check_pagino_shows_the_same(run, r, c.mode, 2);
    }
}

TEST(VerbindoSessions, ParityBitsAreClearedForTheScreenAndTheLog)
{
    const std::vector<SessionKey> keys = {{VPC_KEY_F3, SessionKey::when_quiet, 500000}};
    VerbindoRun plain = session({"1", "SESSIE.LOG"}, {{500000, page_one()}}, keys);
    VerbindoRun parity = session({"1", "SESSIE.LOG"}, {{500000, with_parity(page_one())}}, keys);
    ASSERT_NE(with_parity(page_one()), page_one());
    VerbindoResult a = run_verbindo(plain), b = run_verbindo(parity);
    EXPECT_EQ(b.log, seven_bit(far_end_bytes(parity)));
    EXPECT_EQ(b.log, a.log);
    ASSERT_EQ(b.run.screens.size(), 1u);
    ASSERT_EQ(a.run.screens.size(), 1u);
    EXPECT_EQ(page_rows(b.run.screens[0], 80), page_rows(a.run.screens[0], 80));
}

TEST(VerbindoSessions, KeysGoToTheFarEndAsTheServiceWantsThem)
{
    VerbindoRun run = session({"1"}, {{200000, page_one()}},
                              {{'*', SessionKey::when_quiet, 100000},
                               {'1', SessionKey::when_quiet, 100000},
                               {'2', SessionKey::when_quiet, 100000},
                               {'#', SessionKey::when_quiet, 100000},
                               {VPC_KEY_ENTER, SessionKey::when_quiet, 100000},
                               {KEY_BACKSPACE, SessionKey::when_quiet, 100000},
                               {KEY_LEFT, SessionKey::when_quiet, 100000},
                               {KEY_RIGHT, SessionKey::when_quiet, 100000},
                               {KEY_DOWN, SessionKey::when_quiet, 100000},
                               {KEY_UP, SessionKey::when_quiet, 100000},
                               {KEY_GREY_LEFT, SessionKey::when_quiet, 100000},
                               {'a', SessionKey::when_quiet, 100000},
                               {VPC_KEY_F8, SessionKey::when_quiet, 100000},
                               {VPC_KEY_ESC, SessionKey::when_quiet, 100000},
                               {KEY_DELETE, SessionKey::when_quiet, 100000},
                               {VPC_KEY_F3, SessionKey::when_quiet, 100000}});
    VerbindoResult r = run_verbindo(run);
    EXPECT_EQ(r.run.exit_code, 0);
    EXPECT_EQ(r.far_sent, "*12\x5F\x5F\x08\x08\x09\x0A\x0B\x08" "a");
    // F8, Esc and DEL mean nothing here: a bell each.
    EXPECT_EQ(r.run.err, "\a\a\a");
    EXPECT_TRUE(r.restored) << r.restore_report;
}

// Each ends when its answer comes, not sooner (machine time from the dial to the end, with
// a second for hanging up); a key pressed meanwhile is a bell.
TEST(VerbindoSessions, DialResultsEndWithAMessage)
{
    struct Case {
        State answer;
        int64_t after_us;
        int dial_seconds;   // the modem's S7 (-1: as it comes)
        const char *out;
        double seconds;     // until the end
    } cases[] = {
        {State::busy, 3000000, 60, "In gesprek: 0201234567\n", 3},
        {State::no_answer, 20000000, 60, "Geen antwoord van 0201234567\n", 20},
        {State::no_carrier, 3000000, 60, "Geen verbinding met 0201234567\n", 3},
        {State::no_dialtone, 1000000, 60, "Geen kiestoon: controleer de telefoonlijn\n", 1},
        {State::error, 100000, 60, "Het modem weigert het nummer 0201234567\n", 0.1},
        // A far end that rings on: the modem gives up after its S7, a minute.
        {State::connected, 3600000000LL, -1, "Geen antwoord van 0201234567\n", 60},
        // A modem that waits longer than the program does.
        {State::connected, 3600000000LL, 255, "Het modem gaf binnen 60 seconden geen antwoord\n", 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.out);
        VerbindoRun run = session({"0201234567", "SESSIE.LOG"}, {}, {{'x', SessionKey::while_dialling, 50000}});
        run.answer = c.answer;
        run.answer_after_us = c.after_us;
        if (c.dial_seconds >= 0) run.machine.com[0].modem_dial_seconds = c.dial_seconds;
        VerbindoResult r = run_verbindo(run);
        EXPECT_EQ(r.run.exit_code, 2);
        EXPECT_TRUE(r.run.finished);
        EXPECT_EQ(r.run.out, c.out);
        EXPECT_EQ(r.run.err, "\a");
        EXPECT_GE(r.dial_to_end_us, (int64_t)(c.seconds * 1e6));
        EXPECT_LT(r.dial_to_end_us, (int64_t)(c.seconds * 1e6) + 2000000);
        EXPECT_EQ(r.far_number, "0201234567");
        EXPECT_EQ(r.far_hangups, 1);
        // Nothing came of it: no log is left behind.
        EXPECT_FALSE(r.log_exists);
        EXPECT_TRUE(r.restored) << r.restore_report;
        EXPECT_EQ(r.screen_after, r.screen_before);
    }
}

TEST(VerbindoSessions, DiallingGoldenScreen)
{
    VerbindoRun run = session({"0201234567", "SESSIE.LOG"}, {}, {{VPC_KEY_F3, SessionKey::after_start, 8000000}});
    run.answer = State::connected;
    run.answer_after_us = 30000000;
    VerbindoResult r = run_verbindo(run);
    EXPECT_EQ(r.run.exit_code, 0);
    EXPECT_EQ(r.run.out, "Kiezen afgebroken\n");
    EXPECT_EQ(r.far_hangups, 1);
    EXPECT_EQ(r.far_sent, "");
    EXPECT_FALSE(r.log_exists);
    EXPECT_TRUE(r.restored) << r.restore_report;
    // The modem heard the dial and nothing after it but the CR that ends a dial anywhere.
    EXPECT_EQ(r.line_heard.substr(r.line_heard.size() - 16), "ATDT0201234567\r\r");
    check_golden("verbindo_f3_while_dialling", run, r);
}

// The search tries each IRQ for a second: the frame and status line say it is under way,
// and a key typed meanwhile waits for the dialling.
TEST(VerbindoSessions, SeekingTheModemIsShown)
{
    struct Case {
        const char *golden;
        std::vector<std::string> args;
        bool modem;
        int exit_code;
        const char *out;
    } cases[] = {
        {"verbindo_seeking_s0", {"0201234567", "SESSIE.LOG"}, true, 0, "Kiezen afgebroken\n"},
        {"verbindo_seeking_s1", {"0201234567", "SESSIE.LOG", "/S1"}, true, 0, "Kiezen afgebroken\n"},
        {"verbindo_seeking_s2_c1", {"0201234567", "SESSIE.LOG", "/S2", "/C1"}, true, 0, "Kiezen afgebroken\n"},
        {"verbindo_seeking_none", {"0201234567", "SESSIE.LOG"}, false, 2,
         "Geen modem gevonden op COM1 tot en met COM4\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.golden);
        VerbindoRun run = session(c.args, {}, {{VPC_KEY_F3, SessionKey::after_start, 50000}});
        if (!c.modem) run.machine.com[0].line = VpcLineDevice::nothing;
        VerbindoResult r = run_verbindo(run);
        EXPECT_EQ(r.run.exit_code, c.exit_code);
        EXPECT_EQ(r.run.out, c.out);
        EXPECT_EQ(r.far_sent, "");
        EXPECT_FALSE(r.log_exists);
        EXPECT_TRUE(r.restored) << r.restore_report;
        EXPECT_EQ(r.screen_after, r.screen_before);
        ASSERT_EQ(r.run.screens.size(), 1u);
        EXPECT_NE(r.run.screens[0].find("Modem zoeken op COM"), std::string::npos);
        check_golden(c.golden, run, r);
    }
}

TEST(VerbindoSessions, RefusedBeforeAnythingIsDialled)
{
    VerbindoRun no_modem = session({"1", "SESSIE.LOG"}, {}, {});
    no_modem.machine.com[0].line = VpcLineDevice::nothing;
    VerbindoRun no_uart = session({"1", "SESSIE.LOG", "/C2"}, {}, {});
    VerbindoRun modem_elsewhere = session({"1", "SESSIE.LOG", "/C3"}, {}, {});
    modem_elsewhere.machine.com[2].kind = VpcUartKind::u16450;
    modem_elsewhere.machine.com[2].irq = 4;
    VerbindoRun existing = session({"1", "SESSIE.LOG"}, {}, {});
    existing.existing_file = "SESSIE.LOG";
    VerbindoRun unwritable = session({"1", "GEENMAP/SESSIE.LOG"}, {}, {});
    VerbindoRun usage = session({}, {}, {});
    VerbindoRun options_only = session({"/S1"}, {}, {});
    VerbindoRun unknown = session({"1", "/X"}, {}, {});
    VerbindoRun bad_speed = session({"1", "/B300"}, {}, {});
    VerbindoRun bad_port = session({"1", "/C5"}, {}, {});
    VerbindoRun long_port = session({"1", "/C12"}, {}, {});
    struct Case {
        const char *what;
        VerbindoRun *run;
        int exit_code;
        const char *out;   // null: the usage text
    } cases[] = {
        {"no modem", &no_modem, 2, "Geen modem gevonden op COM1 tot en met COM4\n"},
        {"no UART at /C2", &no_uart, 2, "Geen UART op COM2\n"},
        {"no modem at /C3", &modem_elsewhere, 2, "Geen modem op COM3\n"},
        {"existing log", &existing, 1, "Het logbestand SESSIE.LOG bestaat al\n"},
        {"unwritable log", &unwritable, 1, "Het logbestand GEENMAP/SESSIE.LOG kan niet worden aangemaakt\n"},
        {"no arguments", &usage, 1, nullptr},
        {"no number", &options_only, 1, nullptr},
        {"unknown option", &unknown, 1, "Onbekende optie /X\n"},
        {"unknown speed", &bad_speed, 1, "Onbekende optie /B300\n"},
        {"unknown port", &bad_port, 1, "Onbekende optie /C5\n"},
        {"a port of two digits", &long_port, 1, "Onbekende optie /C12\n"},
    };
    std::string usage_text;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VerbindoResult r = run_verbindo(*c.run);
        EXPECT_EQ(r.run.exit_code, c.exit_code);
        if (c.out != nullptr) {
            EXPECT_EQ(r.run.out, c.out);
        } else {
            EXPECT_EQ(r.run.out.rfind("VERBINDO : VideoTex terminal\n", 0), 0u) << r.run.out;
            if (!usage_text.empty()) {
                EXPECT_EQ(r.run.out, usage_text);
            }
            usage_text = r.run.out;
        }
        EXPECT_EQ(r.far_dials, 0);
        EXPECT_EQ(r.screen_after, r.screen_before);
        EXPECT_TRUE(r.restored) << r.restore_report;
        if (!c.run->existing_file.empty()) {
            EXPECT_EQ(r.existing_after, "een eerdere sessie\x0C");
        } else {
            EXPECT_FALSE(r.log_exists);
        }
    }
    // The usage text as a golden file, for the DOS build to be held against as well.
    VerbindoResult r = run_verbindo(usage);
    check_golden("verbindo_usage", usage, r);
}

TEST(VerbindoSessions, CarrierLostMidPageKeepsThePage)
{
    // The far end closes a third of the way through page one.
    VerbindoRun run = session({"1", "SESSIE.LOG"}, {{500000, page_one()}, {600000, page_two()}},
                              {{'x', SessionKey::when_quiet, 500000},
                               {VPC_KEY_F3, SessionKey::when_quiet, 500000}});
    run.far_bytes = {{500000, page_one().substr(0, 40)}, {550000, page_one().substr(40)}};
    run.close_after_us = 550000;
    VerbindoResult r = run_verbindo(run);
    EXPECT_EQ(r.run.exit_code, 0);
    EXPECT_EQ(r.log, page_one().substr(0, 40));
    EXPECT_EQ(r.log, r.far_handed);
    ASSERT_EQ(r.run.screens.size(), 2u);
    EXPECT_NE(r.run.screens[0].find("Verbinding verbroken"), std::string::npos);
    // The modem's NO CARRIER never reaches the page; a key after the end is a bell.
    EXPECT_EQ(r.run.screens[0].find("CARRIER"), std::string::npos);
    EXPECT_EQ(r.far_sent, "");
    EXPECT_EQ(r.run.err, "\a");
    EXPECT_TRUE(r.restored) << r.restore_report;
    check_golden("verbindo_carrier_lost", run, r);
    check_pagino_shows_the_same(run, r, "/S0", 1);
}

// A modem whose DCD goes when the far end closes, while it still has the far end's last
// bytes to hand over: they are the page's; its NO CARRIER after them is not.
// Also when the page's last byte is a CR, just before the modem's own CR LF.
TEST(VerbindoSessions, LastBytesAfterTheCarrierWentAreThePages)
{
    for (const std::string ending : {"", "\r", "\r\n"}) {
        SCOPED_TRACE(::testing::PrintToString(ending));
        const std::string page = page_one() + ending;
        VerbindoRun run = session({"1", "SESSIE.LOG"}, {{500000, page}},
                                  {{VPC_KEY_F3, SessionKey::after_connect, 5000000}});
        run.close_after_us = 510000;
        run.machine.com[0].modem_dcd_drops_at_close = true;
        VerbindoResult r = run_verbindo(run);
        EXPECT_EQ(r.run.exit_code, 0);
        EXPECT_EQ(r.log, page);
        ASSERT_EQ(r.run.screens.size(), 1u);
        EXPECT_NE(r.run.screens[0].find("Verbinding verbroken"), std::string::npos);
        EXPECT_EQ(r.run.screens[0].find("CARRIER"), std::string::npos);
        EXPECT_NE(r.run.screens[0].find("Kies"), std::string::npos);
        EXPECT_TRUE(r.restored) << r.restore_report;
    }
}

// A modem that holds DCD on says in words that the call has ended. The words come over the
// line as data do, so the screen and the log have them too; also right behind a page whose
// last line ends in CR or CR LF, the modem's own CR LF then following. After the end a key
// is a bell and goes nowhere.
TEST(VerbindoSessions, CarrierLostInWordsWhenTheModemHoldsDcdOn)
{
    for (const std::string ending : {"", "\r", "\r\n"}) {
        SCOPED_TRACE(::testing::PrintToString(ending));
        const std::string page = page_two() + ending;
        VerbindoRun run = session({"1", "SESSIE.LOG"}, {{500000, page}},
                                  {{'x', SessionKey::after_connect, 3000000},
                                   {VPC_KEY_F3, SessionKey::after_connect, 4000000}});
        run.close_after_us = 2000000;
        run.machine.com[0].modem_dcd_always_on = true;
        VerbindoResult r = run_verbindo(run);
        EXPECT_EQ(r.run.exit_code, 0);
        EXPECT_EQ(r.log, page + "\r\nNO CARRIER\r");
        ASSERT_EQ(r.run.screens.size(), 2u);
        EXPECT_NE(r.run.screens[0].find("Verbinding verbroken"), std::string::npos);
        EXPECT_EQ(r.far_sent, "");
        EXPECT_EQ(r.run.err, "\a");
        EXPECT_TRUE(r.restored) << r.restore_report;
    }
}

TEST(VerbindoSessions, F3HangsUpByDtrOrElseByEscapeAndAth)
{
    for (bool ignores_dtr : {false, true}) {
        SCOPED_TRACE(ignores_dtr ? "modem ignores DTR" : "modem hangs up on DTR");
        VerbindoRun run = session({"1", "SESSIE.LOG"}, {{500000, page_two()}},
                                  {{VPC_KEY_F3, SessionKey::when_quiet, 300000}});
        run.machine.com[0].modem_ignores_dtr = ignores_dtr;
        VerbindoResult r = run_verbindo(run);
        EXPECT_EQ(r.run.exit_code, 0);
        EXPECT_EQ(r.far_hangups, 1);
        // The escape reaches the far end as the modem passes it on; ATH0 goes to the modem.
        EXPECT_EQ(r.far_sent, ignores_dtr ? "+++" : "");
        if (ignores_dtr) {
            EXPECT_EQ(r.line_heard.substr(r.line_heard.size() - 8), "+++ATH0\r");
        }
        EXPECT_EQ(r.log, page_two());
        EXPECT_TRUE(r.restored) << r.restore_report;
    }
}

TEST(VerbindoSessions, NoByteLostAt115200WhilePagesDraw)
{
    std::string pages;
    for (int n = 0; n < 12; ++n) {
        pages += page_one() + page_two();
        for (int row = 0; row < 20; ++row) pages += esc((char)('A' + row % 7)) + "regel " + std::to_string(row) + CRLF;
    }
    VerbindoRun run = session({"1", "SESSIE.LOG", "/B115200"}, {{100000, pages}},
                              {{VPC_KEY_F3, SessionKey::when_quiet, 300000}});
    // A PC of the kind that keeps up with 115200 bit/s.
    run.machine.virtual_step_us = 2;
    VerbindoResult r = run_verbindo(run);
    EXPECT_EQ(r.run.exit_code, 0);
    EXPECT_EQ(r.far_handed, pages);
    EXPECT_EQ(r.log, pages);
    EXPECT_TRUE(r.restored) << r.restore_report;
    EXPECT_NE(r.run.screens.at(0).find("Verbonden 115200"), std::string::npos);
    check_pagino_shows_the_same(run, r, "/S0", 24);
}

// At 115200 bit/s on a PC too slow to draw every byte as it comes, the modem waits (the
// UART's receiver full, RTS off while the driver's ring is nearly full): nothing is lost and
// nothing stalls. A modem without flow control overruns the ring: the bytes lost are counted
// on the status line and after the session.
TEST(VerbindoSessions, ASlowPcAtTopSpeedLosesNothingOrSaysWhatWasLost)
{
    std::string pages;
    for (int n = 0; n < 8; ++n) {
        pages += page_one() + page_two();
        for (int row = 0; row < 20; ++row) pages += esc((char)('A' + row % 7)) + "regel " + std::to_string(row) + CRLF;
    }
    struct Case {
        const char *name;
        bool ignores_rts;
    } cases[] = {{"flow control", false}, {"no flow control", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The line is quiet long before the program has drawn what its ring holds.
        VerbindoRun run = session({"1", "SESSIE.LOG", "/B115200"}, {{100000, pages}},
                                  {{VPC_KEY_F3, SessionKey::when_quiet, 30000000}});
        run.machine.com[0].modem_ignores_rts = c.ignores_rts;
        VerbindoResult r = run_verbindo(run);
        EXPECT_EQ(r.run.exit_code, 0);
        EXPECT_EQ(r.far_handed, pages);
        ASSERT_FALSE(r.run.screens.empty());
        if (!c.ignores_rts) {
            EXPECT_EQ(r.log, pages);
            EXPECT_EQ(r.run.out, "");
            EXPECT_EQ(r.run.screens.back().find("Verloren"), std::string::npos);
        } else {
            EXPECT_LT(r.log.size(), pages.size());
            EXPECT_NE(r.run.screens.back().find("Verloren: "), std::string::npos);
            EXPECT_NE(r.run.out.find("Onderweg verloren: "), std::string::npos) << r.run.out;
        }
        EXPECT_TRUE(r.restored) << r.restore_report;
    }
}

TEST(VerbindoSessions, FifoOnlyWhereItWorksAndOffAgainAfter)
{
    struct Case {
        VpcUartKind kind;
        bool fifo;
    } cases[] = {{VpcUartKind::u16550a, true}, {VpcUartKind::u16550, false}, {VpcUartKind::u16450, false},
                 {VpcUartKind::u8250, false}};
    for (const Case &c : cases) {
        VerbindoRun run = session({"1", "SESSIE.LOG"}, {{500000, page_two()}},
                                  {{VPC_KEY_F8, SessionKey::when_quiet, 300000},
                                   {VPC_KEY_F3, SessionKey::when_quiet, 300000}});
        run.machine.com[0].kind = c.kind;
        VerbindoResult r = run_verbindo(run);
        EXPECT_EQ(r.run.exit_code, 0) << (int)c.kind;
        EXPECT_EQ(r.fifo_at_keys, c.fifo) << (int)c.kind;
        EXPECT_EQ(r.log, page_two()) << (int)c.kind;
        // The FIFO is off after the run, as the machine started.
        EXPECT_TRUE(r.restored) << r.restore_report;
    }
}

// The search finds the modem wherever it is: on each port, on each IRQ the search tries.
TEST(VerbindoSessions, TheModemIsFoundOnEveryPortAndIrq)
{
    struct Case {
        int port;
        int irq;
    } cases[] = {{1, 4}, {1, 7}, {2, 3}, {3, 5}, {4, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE("COM" + std::to_string(c.port) + " IRQ" + std::to_string(c.irq));
        VerbindoRun run = session({"1", "SESSIE.LOG"}, {{500000, page_two()}},
                                  {{VPC_KEY_F3, SessionKey::when_quiet, 300000}});
        run.machine.com[0] = VpcSerialPort();
        VpcSerialPort &com = run.machine.com[c.port - 1];
        com.kind = VpcUartKind::u16550a;
        com.irq = c.irq;
        com.line = VpcLineDevice::hayes_modem;
        run.far_port = c.port;
        VerbindoResult r = run_verbindo(run);
        EXPECT_EQ(r.run.exit_code, 0);
        EXPECT_EQ(r.run.out, "");
        EXPECT_EQ(r.far_dials, 1);
        EXPECT_EQ(r.log, page_two());
        EXPECT_TRUE(r.restored) << r.restore_report;
    }
}

VerbindoRun with_test_modem(const TestModem::Script &script, std::vector<SessionKey> keys)
{
    VerbindoRun run = session({"0201234567", "SESSIE.LOG"}, {}, keys);
    run.far_port = 0;
    run.modem = std::make_shared<TestModem>(script);
    return run;
}

// Modems word their answers differently; each is understood.
TEST(VerbindoSessions, DialResultsInOtherModemsWords)
{
    struct Case {
        const char *answer;
        int exit_code;
        const char *out;
    } cases[] = {
        {"\r\nNO DIAL TONE\r\n", 2, "Geen kiestoon: controleer de telefoonlijn\n"},
        {"\r\nNO DIALTONE\r\n", 2, "Geen kiestoon: controleer de telefoonlijn\n"},
        {"\r\nNO ANSWER\r\n", 2, "Geen antwoord van 0201234567\n"},
        {"\r\nBUSY\r\n", 2, "In gesprek: 0201234567\n"},
        {"\r\nCONNECT 1200/REL\r\n", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        TestModem::Script script;
        script.dial_answer = c.answer;
        VerbindoRun run = with_test_modem(script, {{VPC_KEY_F3, SessionKey::after_start, 30000000}});
        VerbindoResult r = run_verbindo(run);
        EXPECT_EQ(r.run.exit_code, c.exit_code);
        EXPECT_EQ(r.run.out, c.out);
        EXPECT_EQ(r.far_number, "0201234567");
        EXPECT_EQ(r.log_exists, c.exit_code == 0);
        EXPECT_TRUE(r.restored) << r.restore_report;
    }
}

// A modem whose DCD goes when the far end hangs up, with its NO CARRIER after the last bytes
// or without a word: the call has ended all the same, the page stays, a key is a bell.
TEST(VerbindoSessions, CarrierLostWithOrWithoutTheModemsWords)
{
    for (bool words : {true, false}) {
        SCOPED_TRACE(words ? "NO CARRIER" : "no word");
        TestModem::Script script;
        script.far_bytes = page_one();
        script.far_hangs_up = true;
        script.says_no_carrier = words;
        VerbindoRun run = with_test_modem(script, {{'x', SessionKey::after_connect, 8000000},
                                                   {VPC_KEY_F3, SessionKey::after_connect, 9000000}});
        VerbindoResult r = run_verbindo(run);
        EXPECT_EQ(r.run.exit_code, 0);
        EXPECT_EQ(r.log, page_one());
        ASSERT_EQ(r.run.screens.size(), 2u);
        EXPECT_NE(r.run.screens[0].find("Verbinding verbroken"), std::string::npos);
        EXPECT_EQ(r.run.screens[0].find("CARRIER"), std::string::npos);
        EXPECT_EQ(r.far_sent, "");
        EXPECT_EQ(r.run.err, "\a");
        EXPECT_TRUE(r.restored) << r.restore_report;
    }
}

// A session over midnight: whichever of the program's readers of the BIOS clock sees the day
// roll over first, the midnight flag is left for DOS, which moves its date on by it.
TEST(VerbindoSessions, OverMidnightTheDateGoesOn)
{
    struct Case {
        const char *when;
        double seconds_before_midnight;
    } cases[] = {
        {"while the modem is sought", 1},
        {"while dialling", 6},
        {"during the call", 12},
        {"while the last bytes come after the carrier", 16.5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.when);
        VerbindoRun run = session({"1", "SESSIE.LOG"}, {{500000, page_two()}},
                                  {{VPC_KEY_F3, SessionKey::after_connect, 15000000}});
        run.answer_after_us = 6000000;
        run.close_after_us = 5000000;
        run.machine.com[0].modem_dcd_drops_at_close = true;
        run.machine.start_time_of_day = 86400 - c.seconds_before_midnight;
        VerbindoResult r = run_verbindo(run);
        EXPECT_EQ(r.run.exit_code, 0);
        EXPECT_EQ(r.log, page_two());
        EXPECT_EQ(r.midnight_flag, 1);
    }
}
