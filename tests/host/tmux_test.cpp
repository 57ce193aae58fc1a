// PAGINO (and a small probe program on the same host) in a real terminal: tmux runs them
// at 80x25, keys go in with send-keys, and the pane is captured and compared with the
// golden screens, with what the virtual PC shows for the same run, and with the shell's
// screen once the program has ended.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <wchar.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pc/picture/colors.h"
#include "pc/picture/cell_glyphs.h"
#include "pc/virtual/cp437.h"
#include "pc/virtual/vpc.h"
#include "replay/replay_driver.h"
#include "tests/export/failing_file.h"
#include "tests/host/glyph_expectations.h"
#include "tests/host/tmux_support.h"
#include "tests/replay/golden_log.h"

namespace {


const std::string SOURCE_DIR = env_or("KZ_SOURCE_DIR", ".");
// The build directory: the one this test program was built in.
std::string binary_dir()
{
    const char *v = getenv("KZ_BINARY_DIR");
    if (v != nullptr) return v;
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return "build";
    std::string path(exe, (size_t)n);
    for (int up = 0; up < 3; ++up) path = path.substr(0, path.rfind('/'));
    return path;
}

const std::string BINARY_DIR = binary_dir();
const std::string PAGINO = BINARY_DIR + "/pagino";
const std::string PROBE = BINARY_DIR + "/tests/host/host_probe";
const std::string LINKORA = BINARY_DIR + "/linkora";


std::u32string utf32(const std::string &s)
{
    std::u32string out;
    mbstate_t st{};
    const char *p = s.data(), *end = s.data() + s.size();
    while (p < end) {
        wchar_t w;
        size_t n = mbrtowc(&w, p, (size_t)(end - p), &st);
        if (n == (size_t)-1 || n == (size_t)-2) {
            out += U'\uFFFD';
            ++p;
            st = mbstate_t{};
            continue;
        }
        if (n == 0) n = 1;
        out += (char32_t)w;
        p += n;
    }
    return out;
}

std::string utf8(const std::u32string &s)
{
    std::string out;
    for (char32_t c : s) append_utf8(out, c);
    return out;
}


// One screen as vpc_screen_dump() writes it.
struct Screen {
    int mode = 0, cols = 0, rows = 0, cursor_row = 0, cursor_col = 0;
    bool cursor_shown = false;
    std::vector<std::vector<uint8_t>> chars, attrs;
};

uint8_t cp437_of(char32_t glyph)
{
    static std::map<char32_t, uint8_t> table;
    if (table.empty()) {
        for (int c = 255; c >= 0; --c) table[cp437_to_unicode((uint8_t)c)] = (uint8_t)c;
        table[0x2400] = 0x00;
        table[0x237D] = 0xFF;
    }
    auto it = table.find(glyph);
    return it == table.end() ? '?' : it->second;
}

// Parses the dump that starts at line `first` of `lines`.
bool parse_dump(const std::vector<std::string> &lines, size_t first, Screen &s)
{
    size_t i = first;
    while (i < lines.size() && lines[i].compare(0, 5, "mode ") != 0) ++i;
    if (i + 1 >= lines.size()) return false;
    char shown[16] = "";
    if (sscanf(lines[i].c_str(), "mode %d %dx%d cursor %d,%d %15s", &s.mode, &s.cols, &s.rows, &s.cursor_row,
               &s.cursor_col, shown) != 6) {
        return false;
    }
    s.cursor_shown = std::string(shown) == "shown";
    std::map<char, uint8_t> legend;
    std::istringstream in(lines[i + 1].substr(lines[i + 1].find(':') + 1));
    std::string entry;
    while (in >> entry) {
        if (entry.size() == 4 && entry[1] == '=') legend[entry[0]] = (uint8_t)strtol(entry.c_str() + 2, nullptr, 16);
    }
    i += 2;
    for (int r = 0; r < s.rows; ++r, i += 2) {
        if (i + 1 >= lines.size()) return false;
        std::u32string glyphs = utf32(lines[i].substr(3));
        const std::string letters = lines[i + 1].substr(3);
        std::vector<uint8_t> chars, attrs;
        for (int c = 0; c < s.cols; ++c) {
            chars.push_back(c < (int)glyphs.size() ? cp437_of(glyphs[(size_t)c]) : ' ');
            attrs.push_back(c < (int)letters.size() ? legend[letters[(size_t)c]] : 0);
        }
        s.chars.push_back(chars);
        s.attrs.push_back(attrs);
    }
    return true;
}

Screen golden_screen(const std::string &name)
{
    std::ifstream in(SOURCE_DIR + "/tests/screens/" + name + ".txt");
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    size_t first = 0;
    while (first < lines.size() && lines[first].compare(0, 13, "--- screen 1 ") != 0) ++first;
    Screen s;
    EXPECT_TRUE(parse_dump(lines, first, s)) << name;
    return s;
}

// The log of a golden run, as its golden file records it: the runs here repeat it, so the
// terminal reads the bytes the virtual PC read. The commands here name it KZ.LOG.
std::string golden_log(const std::string &name)
{
    std::ifstream in(SOURCE_DIR + "/tests/screens/" + name + ".txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    GoldenLog log;
    EXPECT_TRUE(golden_log_of(text, log)) << name;
    EXPECT_TRUE(log.present) << name;
    EXPECT_EQ(log.name, "KZ.LOG") << name;
    return log.bytes;
}

Screen dump_screen(const std::string &dump)
{
    std::vector<std::string> lines;
    std::istringstream in(dump);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    Screen s;
    EXPECT_TRUE(parse_dump(lines, 0, s));
    return s;
}

// What one cell shows in the terminal: its glyph, or for a flashing cell also blanks.
std::u32string cell_glyph(uint8_t ch, uint8_t attr, bool wide)
{
    if ((attr & 0x0F) == ((attr >> 4) & 0x07)) ch = ' ';   // foreground as background
    if (!wide) return std::u32string(1, host_narrow_glyph(ch));
    return wide_glyph_text(host_wide_glyph(ch, true));
}

// The characters of a pane line that fill `width` terminal columns from `column` on; blanks
// where tmux dropped the end of the line.
std::u32string pane_cell(const std::string &line, int column, int width)
{
    std::u32string cell;
    int x = 0, start = 0, filled = 0;
    for (char32_t c : utf32(line)) {
        int w = wcwidth((wchar_t)c);
        if (w > 0) start = x;   // a combining mark stays with the character before it
        if (start >= column && start < column + width) {
            cell += c;
            filled += w > 0 ? w : 0;
        }
        x += w > 0 ? w : 0;
    }
    for (; filled < width; ++filled) cell += U' ';
    return cell;
}

// Differences between the pane's text and a screen, ignoring the given cells of row 0 (the
// clock); flashing cells may be blank.
std::string glyph_mismatch(const std::vector<std::string> &pane, const Screen &s, int clock_from = -1)
{
    bool wide = s.cols <= 40;
    std::string report;
    for (int r = 0; r < s.rows; ++r) {
        std::u32string line = r < (int)pane.size() ? utf32(pane[(size_t)r]) : U"";
        size_t pos = 0;
        std::u32string expected_row;
        for (int c = 0; c < s.cols; ++c) {
            uint8_t ch = s.chars[(size_t)r][(size_t)c], at = s.attrs[(size_t)r][(size_t)c];
            std::u32string want = cell_glyph(ch, at, wide);
            std::u32string blank = wide ? U"  " : U" ";
            std::u32string got = line.substr(std::min(pos, line.size()), want.size());
            got.resize(want.size(), U' ');   // tmux drops trailing blanks
            bool clock = r == 0 && clock_from >= 0 && c >= clock_from && c < clock_from + 8;
            bool ok = got == want || clock || ((at & 0x80) != 0 && got.substr(0, blank.size()) == blank);
            if (!ok && report.size() < 2000) {
                report += "row " + std::to_string(r) + " col " + std::to_string(c) + ": want '" + utf8(want) +
                          "' got '" + utf8(got) + "'\n";
            }
            // A flashing cell in its blank phase is blanks, as wide as the cell.
            pos += (at & 0x80) != 0 && got.substr(0, blank.size()) == blank && got != want ? blank.size() : want.size();
            expected_row += want;
        }
        (void)expected_row;
    }
    return report;
}

// Colours of the pane's cells from capture-pane -e: 256-colour indices, one entry per
// terminal column. tmux sets a colour only where it changes, also across lines.
struct Colour {
    int fg, bg;
};
std::vector<Colour> line_colours(const std::string &line, Colour &cur)
{
    std::vector<Colour> cells;
    std::u32string s = utf32(line);
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == 0x1B && i + 1 < s.size() && s[i + 1] == '[') {
            size_t j = i + 2;
            std::string params;
            while (j < s.size() && (s[j] < 0x40 || s[j] > 0x7E)) params += (char)s[j++];
            if (j < s.size() && s[j] == 'm') {
                std::vector<int> p;
                std::istringstream in(params);
                std::string part;
                while (std::getline(in, part, ';')) p.push_back(part.empty() ? 0 : atoi(part.c_str()));
                if (p.empty()) p.push_back(0);
                for (size_t k = 0; k < p.size(); ++k) {
                    if (p[k] == 0) cur = {-1, -1};
                    else if (p[k] == 38 && k + 2 < p.size() && p[k + 1] == 5) cur.fg = p[k += 2];
                    else if (p[k] == 48 && k + 2 < p.size() && p[k + 1] == 5) cur.bg = p[k += 2];
                    else if (p[k] == 39) cur.fg = -1;
                    else if (p[k] == 49) cur.bg = -1;
                }
            }
            i = j;
            continue;
        }
        int w = wcwidth((wchar_t)s[i]);
        for (int k = 0; k < w; ++k) cells.push_back(cur);
    }
    return cells;
}

// The 256-colour entries that show the VGA's sixteen colours (brown is #af5f00).
const int PALETTE256[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};

std::string colour_mismatch(const std::vector<std::string> &pane, const Screen &s)
{
    bool wide = s.cols <= 40;
    std::string report;
    int checked = 0;
    Colour state = {-1, -1};
    for (int r = 0; r < s.rows && r < (int)pane.size(); ++r) {
        std::vector<Colour> cells = line_colours(pane[(size_t)r], state);
        for (int c = 0; c < s.cols; ++c) {
            size_t x = (size_t)(wide ? 2 * c : c);
            if (x >= cells.size()) break;
            uint8_t ch = s.chars[(size_t)r][(size_t)c], at = s.attrs[(size_t)r][(size_t)c];
            int bg = PALETTE256[(at >> 4) & 7], fg = PALETTE256[at & 15];
            bool glyph_shown = ch != ' ' && ch != 0 && ch != 0xFF && (at & 0x80) == 0 && (at & 0x0F) != ((at >> 4) & 7);
            bool ok = cells[x].bg == bg && (!glyph_shown || cells[x].fg == fg);
            ++checked;
            if (!ok && report.size() < 2000) {
                report += "row " + std::to_string(r) + " col " + std::to_string(c) + " attr " + std::to_string(at) +
                          ": fg " + std::to_string(cells[x].fg) + " bg " + std::to_string(cells[x].bg) + "\n";
            }
        }
    }
    if (checked < s.rows * s.cols) report += "only " + std::to_string(checked) + " cells in the capture\n";
    return report;
}

std::string pagino_command(const std::string &args)
{
    return quote(PAGINO) + " " + args + " 2>err.txt";
}

bool wait_for_screen(const Tmux &t, const Screen &s, int clock_from, std::string &mismatch)
{
    bool ok = t.wait_for([&] { return glyph_mismatch(t.lines(), s, clock_from).empty(); });
    mismatch = glyph_mismatch(t.lines(), s, clock_from);
    return ok;
}

// at_top: false after the window changed size, when tmux may bring back lines of the
// history above the shell's screen.
void expect_shell_back(const Tmux &t, const std::string &exit_line, bool at_top = true)
{
    EXPECT_TRUE(t.wait_for_text(exit_line)) << t.text();
    std::string text = t.text();
    // The shell's own screen: what it printed before the program is still there.
    size_t before = text.find("SHELL-BEFORE\n");
    if (at_top) {
        EXPECT_EQ(before, 0u) << text;
    } else {
        EXPECT_NE(before, std::string::npos) << text;
    }
    EXPECT_GT(text.find(exit_line), before) << text;
    EXPECT_EQ(t.show("#{alternate_on} #{cursor_flag}"), "0 1");
    // The terminal's modes are back, and what the shell writes has the terminal's own
    // colours and no attributes.
    EXPECT_NE(text.find(exit_line + " TTY=same"), std::string::npos) << text;
    for (const std::string &line : t.lines(true)) {
        size_t at = line.find("EXIT=");
        if (at == std::string::npos) continue;
        for (size_t i = line.find("\x1b["); i < at; i = line.find("\x1b[", i + 1)) {
            size_t end = line.find('m', i);
            std::istringstream params(line.substr(i + 2, end - i - 2));
            std::string p;
            while (std::getline(params, p, ';')) {
                EXPECT_TRUE(p.empty() || p == "0" || p == "39" || p == "49") << "SGR " << p << " in " << line;
            }
        }
    }
}

class Utf8 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!tmux_installed()) GTEST_SKIP() << NO_TMUX;
        setlocale(LC_CTYPE, "C.UTF-8");
    }
};

}  // namespace

class PaginoInTmux : public Utf8 {};

TEST_F(PaginoInTmux, EachModeShowsItsGoldenScreenThenF3GivesTheShellBack)
{
    struct Case { const char *option, *golden; int clock_from; int cursor_x; } cases[] = {
        {"/S0", "mode_s0_colour", 70, 25}, {"/S1", "mode_s1_colour", -1, 10}, {"/S2", "mode_s2_colour", -1, 10},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.option);
        Screen golden = golden_screen(k.golden);
        ASSERT_EQ(golden.rows, 25);
        TempDir dir;
        dir.write("KZ.LOG", golden_log(k.golden));
        Tmux t(dir.path(), pagino_command(std::string("KZ.LOG ") + k.option));
        std::string mismatch;
        EXPECT_TRUE(wait_for_screen(t, golden, k.clock_from, mismatch)) << mismatch << t.text();
        EXPECT_EQ(colour_mismatch(t.lines(true), golden), "");
        EXPECT_EQ(t.show("#{cursor_x} #{cursor_y} #{cursor_flag} #{alternate_on}"),
                  std::to_string(k.cursor_x) + " " + std::to_string(golden.cursor_row) + " 1 1");
        t.keys("F3");
        expect_shell_back(t, "EXIT=0");
        EXPECT_EQ(dir.read("err.txt"), "");
    }
}

namespace {

std::string demo_log_bytes()
{
    std::ifstream in(SOURCE_DIR + "/samples/demo.log", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What the virtual PC itself shows for DEMO.LOG in dir with these keys: the expectation
// for the terminal.
VpcRunResult virtual_pc_run(const TempDir &dir, const std::vector<uint16_t> &keys, const char *option)
{
    vpc_boot(VpcMachine());
    vpc_script_keys(keys);
    char cwd[4096];
    EXPECT_NE(getcwd(cwd, sizeof cwd), nullptr);
    EXPECT_EQ(chdir(dir.path().c_str()), 0);
    VpcRunResult run = vpc_run_main(pagino_main, "PAGINO", {"DEMO.LOG", option});
    EXPECT_EQ(chdir(cwd), 0);
    return run;
}

}  // namespace

// The program's own state lives for one run: each mode gets a process of its own.
class DemoLogInTmux : public ::testing::TestWithParam<const char *> {
protected:
    void SetUp() override
    {
        if (!tmux_installed()) GTEST_SKIP() << NO_TMUX;
        setlocale(LC_CTYPE, "C.UTF-8");
    }
};

TEST_P(DemoLogInTmux, EveryPageAsTheVirtualPcShowsIt)
{
    const std::string log = demo_log_bytes();
    ASSERT_FALSE(log.empty());
    TempDir dir;
    dir.write("DEMO.LOG", log);
    size_t pages = 0;
    for (char c : log) pages += c == '\x0C';
    ASSERT_GE(pages, 2u);
    const char *option = GetParam();
    {
        // Forward through every page, back one, then F3.
        std::vector<uint16_t> keys(pages - 1, VPC_KEY_PGDN);
        std::vector<std::string> names(pages - 1, "PgDn");
        keys.push_back(VPC_KEY_F7);
        names.push_back("F7");
        keys.push_back(VPC_KEY_F3);
        names.push_back("F3");
        VpcRunResult expected = virtual_pc_run(dir, keys, option);
        ASSERT_TRUE(expected.finished) << expected.out << expected.err;
        ASSERT_EQ(expected.screens.size(), keys.size()) << expected.exit_code << expected.out << expected.err;
        Tmux t(dir.path(), pagino_command(std::string("DEMO.LOG ") + option));
        for (size_t i = 0; i < keys.size(); ++i) {
            Screen s = dump_screen(expected.screens[i]);
            std::string mismatch;
            ASSERT_TRUE(wait_for_screen(t, s, std::string(option) == "/S0" ? 70 : -1, mismatch))
                << "screen " << i << "\n" << mismatch << t.text();
            std::string cursor = s.cursor_shown ? std::to_string(s.cols <= 40 ? 2 * s.cursor_col : s.cursor_col) +
                                                      " " + std::to_string(s.cursor_row) + " 1"
                                                : "0";
            EXPECT_TRUE(t.wait_for([&] {
                std::string shown = t.show("#{cursor_x} #{cursor_y} #{cursor_flag}");
                return s.cursor_shown ? shown == cursor : shown.substr(shown.size() - 1) == "0";
            })) << "screen " << i << ": " << t.show("#{cursor_x} #{cursor_y} #{cursor_flag}") << " want " << cursor;
            t.keys(names[i]);
        }
        expect_shell_back(t, "EXIT=0");
    }
}

TEST_P(DemoLogInTmux, KeysTypedWhileAPageDrawsAreKeptInOrder)
{
    const std::string log = demo_log_bytes();
    ASSERT_FALSE(log.empty());
    TempDir dir;
    dir.write("DEMO.LOG", log);
    const std::vector<uint16_t> keys = {VPC_KEY_PGDN, VPC_KEY_PGDN, VPC_KEY_PGDN, VPC_KEY_F7, VPC_KEY_F3};
    VpcRunResult expected = virtual_pc_run(dir, keys, GetParam());
    ASSERT_EQ(expected.screens.size(), keys.size());
    Tmux t(dir.path(), pagino_command(std::string("DEMO.LOG ") + GetParam()));
    // At once, as soon as the program has the terminal, while it draws the first page.
    ASSERT_TRUE(t.wait_for_program()) << t.text();
    t.keys("PgDn PgDn PgDn F7");
    std::string mismatch;
    int clock = std::string(GetParam()) == "/S0" ? 70 : -1;
    EXPECT_TRUE(wait_for_screen(t, dump_screen(expected.screens[4]), clock, mismatch)) << mismatch << t.text();
    t.keys("F3");
    expect_shell_back(t, "EXIT=0");
}

TEST_P(DemoLogInTmux, MoreKeysThanTheBiosBufferHoldsAreAllKept)
{
    const std::string log = demo_log_bytes();
    ASSERT_FALSE(log.empty());
    TempDir dir;
    dir.write("DEMO.LOG", log);
    // Twenty keys at once: on through the pages, four refused, back three.
    std::vector<uint16_t> keys(13, VPC_KEY_PGDN);
    std::string names;
    for (int i = 0; i < 13; ++i) names += "PgDn ";
    for (int i = 0; i < 4; ++i) {
        keys.push_back('x');
        names += "x ";
    }
    for (int i = 0; i < 3; ++i) {
        keys.push_back(VPC_KEY_F7);
        names += "F7 ";
    }
    keys.push_back(VPC_KEY_F3);
    VpcRunResult expected = virtual_pc_run(dir, keys, GetParam());
    ASSERT_EQ(expected.screens.size(), keys.size());
    Tmux t(dir.path(), pagino_command(std::string("DEMO.LOG ") + GetParam()));
    ASSERT_TRUE(t.wait_for_program()) << t.text();
    t.keys(names);
    std::string mismatch;
    int clock = std::string(GetParam()) == "/S0" ? 70 : -1;
    EXPECT_TRUE(wait_for_screen(t, dump_screen(expected.screens[20]), clock, mismatch)) << mismatch << t.text();
    EXPECT_TRUE(t.wait_for([&] { return dir.read("err.txt") == std::string(4, '\x07'); })) << dir.read("err.txt").size();
    t.keys("F3");
    expect_shell_back(t, "EXIT=0");
}

INSTANTIATE_TEST_SUITE_P(Modes, DemoLogInTmux, ::testing::Values("/S0", "/S1", "/S2"),
                         [](const ::testing::TestParamInfo<const char *> &param) {
                             return std::string("S") + (param.param[2]);
                         });

TEST_F(PaginoInTmux, RefusedKeysRingTheBellAndTheSamePageComesBack)
{
    Screen golden = golden_screen("mode_s0_colour");
    TempDir dir;
    dir.write("KZ.LOG", golden_log("mode_s0_colour"));
    Tmux t(dir.path(), pagino_command("KZ.LOG"));
    std::string mismatch;
    ASSERT_TRUE(wait_for_screen(t, golden, 70, mismatch)) << mismatch;
    // A letter, Enter, Esc alone, q, Ctrl-D, an arrow, F1, Shift-F3, a key on page 0 that goes back.
    const char *refused[] = {"x", "Enter", "Escape", "q", "C-d", "Up", "F1", "S-F3", "PgUp", "F7"};
    size_t bells = 0;
    for (const char *key : refused) {
        SCOPED_TRACE(key);
        t.keys(key);
        ++bells;
        EXPECT_TRUE(t.wait_for([&] { return dir.read("err.txt").size() == bells; })) << dir.read("err.txt").size();
        EXPECT_EQ(dir.read("err.txt"), std::string(bells, '\x07'));
        ASSERT_TRUE(wait_for_screen(t, golden, 70, mismatch)) << mismatch;
    }
    t.keys("F3");
    expect_shell_back(t, "EXIT=0");
}

TEST_F(PaginoInTmux, TooSmallAWindowIsToldThenTheScreenComesBackWhole)
{
    for (const char *option : {"/S0", "/S1"}) {
        SCOPED_TRACE(option);
        const std::string name = std::string(option) == "/S0" ? "mode_s0_colour" : "mode_s1_colour";
        Screen golden = golden_screen(name);
        TempDir dir;
        dir.write("KZ.LOG", golden_log(name));
        Tmux t(dir.path(), pagino_command(std::string("KZ.LOG ") + option));
        std::string mismatch;
        int clock = std::string(option) == "/S0" ? 70 : -1;
        ASSERT_TRUE(wait_for_screen(t, golden, clock, mismatch)) << mismatch;
        t.tmux("resize-window -x 79 -y 25");
        EXPECT_TRUE(t.wait_for_text("te klein")) << t.text();
        EXPECT_NE(t.text().find("80 kolommen en 24 regels"), std::string::npos) << t.text();
        t.tmux("resize-window -x 100 -y 30");
        EXPECT_TRUE(wait_for_screen(t, golden, clock, mismatch)) << mismatch << t.text();
        t.tmux("resize-window -x 80 -y 20");
        EXPECT_TRUE(t.wait_for_text("te klein")) << t.text();
        t.tmux("resize-window -x 80 -y 25");
        EXPECT_TRUE(wait_for_screen(t, golden, clock, mismatch)) << mismatch << t.text();
        EXPECT_EQ(colour_mismatch(t.lines(true), golden), "");
        // F3 still ends the program while the window is too small.
        t.tmux("resize-window -x 50 -y 10");
        EXPECT_TRUE(t.wait_for_text("te klein")) << t.text();
        t.keys("F3");
        t.tmux("resize-window -x 80 -y 25");
        expect_shell_back(t, "EXIT=0", false);
    }
}

// 80 x 24, the size most terminals open at: the whole page with its frame and banner, the
// status line left out, and no message.
TEST_F(PaginoInTmux, ATwentyFourRowWindowShowsEverythingButTheStatusLine)
{
    for (const char *option : {"/S0", "/S1"}) {
        SCOPED_TRACE(option);
        const std::string name = std::string(option) == "/S0" ? "mode_s0_colour" : "mode_s1_colour";
        Screen golden = golden_screen(name);
        ASSERT_EQ(golden.rows, 25);
        golden.rows = 24;
        TempDir dir;
        dir.write("KZ.LOG", golden_log(name));
        Tmux t(dir.path(), pagino_command(std::string("KZ.LOG ") + option), 80, 24);
        std::string mismatch;
        EXPECT_TRUE(wait_for_screen(t, golden, std::string(option) == "/S0" ? 70 : -1, mismatch)) << mismatch << t.text();
        EXPECT_EQ(colour_mismatch(t.lines(true), golden), "");
        EXPECT_EQ(t.text().find("te klein"), std::string::npos) << t.text();
        t.keys("F3");
        expect_shell_back(t, "EXIT=0");
    }
}

// Ctrl-C typed in the terminal ends the program as SIGINT does.
// SCHERM=M: the screen in the tones of a monochrome adapter, as the export draws it (the
// frame's red bars in grey).
TEST_F(PaginoInTmux, AMonochromeScreenShowsTheTonesOfAMonochromeAdapter)
{
    Screen golden = golden_screen("scherm_m");
    TempDir dir;
    dir.write("KZ.LOG", golden_log("scherm_m"));
    Tmux t(dir.path(), "SCHERM=M " + pagino_command("KZ.LOG"));
    std::string mismatch;
    ASSERT_TRUE(wait_for_screen(t, golden, 70, mismatch)) << mismatch << t.text();
    for (auto &row : golden.attrs) {
        for (uint8_t &a : row) a = host_mono_attribute(a);
    }
    EXPECT_EQ(colour_mismatch(t.lines(true), golden), "");
    t.keys("F3");
    expect_shell_back(t, "EXIT=0");
}

TEST_F(PaginoInTmux, SignalsAndCtrlCGiveTheTerminalBack)
{
    struct Case { const char *signal; const char *exit_line; } cases[] = {
        {"TERM", "EXIT=143"}, {"HUP", "EXIT=129"}, {"INT", "EXIT=130"}, {"C-c", "EXIT=130"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.signal);
        TempDir dir;
        dir.write("KZ.LOG", golden_log("mode_s0_colour"));
        Tmux t(dir.path(), "sh -c " + quote("echo $$ > pid; exec " + pagino_command("KZ.LOG")));
        ASSERT_TRUE(t.wait_for([&] { return t.show("#{alternate_on}") == "1" && !dir.read("pid").empty(); }));
        Screen golden = golden_screen("mode_s0_colour");
        std::string mismatch;
        ASSERT_TRUE(wait_for_screen(t, golden, 70, mismatch)) << mismatch;
        if (k.signal[0] == 'C') {
            t.keys(k.signal);
        } else {
            run_command("kill -" + std::string(k.signal) + " " + dir.read("pid"));
        }
        expect_shell_back(t, k.exit_line);
        EXPECT_EQ(dir.read("err.txt"), "");   // no bell
    }
}

namespace {

// Where the process has its file at `path` open, how far it has read it; -1 when not open.
long long read_position(int pid, const std::string &path)
{
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd/";
    for (int fd = 0; fd < 64; ++fd) {
        char target[4096];
        ssize_t n = readlink((fds + std::to_string(fd)).c_str(), target, sizeof target - 1);
        if (n <= 0 || std::string(target, (size_t)n) != path) continue;
        std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + std::to_string(fd));
        std::string key;
        long long pos = -1;
        info >> key >> pos;
        return key == "pos:" ? pos : -1;
    }
    return -1;
}

}  // namespace

// A first page that takes long to draw (a long run of NUL bytes, which a sparse file gives
// without a disk): a signal while the program reads and draws it ends it at once.
TEST_F(PaginoInTmux, SignalsWhileAPageDrawsGiveTheTerminalBack)
{
    struct Case { const char *signal; const char *exit_line; } cases[] = {
        {"TERM", "EXIT=143"}, {"HUP", "EXIT=129"}, {"INT", "EXIT=130"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.signal);
        TempDir dir;
        dir.write("LANG.LOG", "\x0C");
        ASSERT_EQ(truncate((dir.path() + "/LANG.LOG").c_str(), 1500000000LL), 0);
        Tmux t(dir.path(), "sh -c " + quote("echo $$ > pid; exec " + pagino_command("LANG.LOG")));
        ASSERT_TRUE(t.wait_for([&] { return t.show("#{alternate_on}") == "1" && !dir.read("pid").empty(); }));
        const int pid = atoi(dir.read("pid").c_str());
        long long seen = -1;
        ASSERT_TRUE(t.wait_for([&] {
            const long long before = seen;
            seen = read_position(pid, dir.path() + "/LANG.LOG");
            return before > 0 && seen > before;
        })) << "the page is not being drawn";
        run_command("kill -" + std::string(k.signal) + " " + std::to_string(pid));
        expect_shell_back(t, k.exit_line);
    }
}

// A terminal that takes no more output (a stalled connection): the program blocked in a
// write to it still ends at once on a signal, and the terminal's modes are as they were.
TEST(PaginoOnAStalledTerminal, ASignalEndsItAtOnceAndTheModesComeBack)
{
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    for (int sig : signals) {
        SCOPED_TRACE(sig);
        TempDir dir;
        dir.write("KZ.LOG", golden_log("mode_s0_colour"));
        struct winsize ws = {};
        ws.ws_col = 80;
        ws.ws_row = 25;
        int master = -1;
        char slave_name[256];
        // The program starts only once the terminal's modes before it are known: it may
        // otherwise have made the terminal raw already.
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        const pid_t pid = forkpty(&master, slave_name, nullptr, &ws);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(go[1]);
            char byte;
            if (read(go[0], &byte, 1) != 1) _exit(122);
            close(go[0]);
            if (chdir(dir.path().c_str()) != 0) _exit(120);
            setenv("TERM", "xterm-256color", 1);
            execl(PAGINO.c_str(), PAGINO.c_str(), "KZ.LOG", (char *)nullptr);
            _exit(121);
        }
        close(go[0]);
        const int slave = open(slave_name, O_RDWR | O_NOCTTY);
        ASSERT_GE(slave, 0);
        struct termios before;
        ASSERT_EQ(tcgetattr(slave, &before), 0);
        ASSERT_EQ(write(go[1], "g", 1), 1);
        close(go[1]);
        // Nothing is read from the terminal; every resize has the whole screen sent again,
        // until the program waits in a write (however long a busy machine takes to get there).
        const std::string syscall_file = "/proc/" + std::to_string(pid) + "/syscall";
        const std::string in_write = std::to_string(SYS_write) + " ";
        std::string first;
        const bool readable = (bool)std::getline(std::ifstream(syscall_file) >> std::ws, first);
        bool stalled = false;
        for (int i = 0; i < 24000 && !stalled && readable; ++i) {
            ws.ws_row = (unsigned short)(25 + i % 2);
            ioctl(master, TIOCSWINSZ, &ws);
            usleep(5000);
            std::ifstream in(syscall_file);
            std::string line;
            std::getline(in, line);
            stalled = line.compare(0, in_write.size(), in_write) == 0;
        }
        if (!readable) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            close(slave);
            close(master);
            GTEST_SKIP() << syscall_file << " cannot be read here: what the program waits in is not known";
        }
        ASSERT_TRUE(stalled);
        kill(pid, sig);
        // It ends without anyone reading the terminal; only a program that never ends is
        // given up on, after a minute.
        int status = 0;
        pid_t ended = 0;
        for (int i = 0; i < 6000 && ended == 0; ++i) {
            ended = waitpid(pid, &status, WNOHANG);
            if (ended == 0) usleep(10000);
        }
        if (ended == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        EXPECT_EQ(ended, pid) << "still running after the signal";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << status;
        struct termios after;
        ASSERT_EQ(tcgetattr(slave, &after), 0);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
        close(slave);
        close(master);
    }
}

TEST_F(PaginoInTmux, ASignalWhileTheWindowIsTooSmallGivesTheTerminalBack)
{
    struct Case { const char *signal; const char *exit_line; } cases[] = {{"TERM", "EXIT=143"}, {"INT", "EXIT=130"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.signal);
        TempDir dir;
        dir.write("KZ.LOG", golden_log("mode_s0_colour"));
        Tmux t(dir.path(), "sh -c " + quote("echo $$ > pid; exec " + pagino_command("KZ.LOG")));
        std::string mismatch;
        ASSERT_TRUE(wait_for_screen(t, golden_screen("mode_s0_colour"), 70, mismatch)) << mismatch;
        t.tmux("resize-window -x 50 -y 10");
        ASSERT_TRUE(t.wait_for_text("te klein")) << t.text();
        run_command("kill -" + std::string(k.signal) + " " + dir.read("pid"));
        EXPECT_TRUE(t.wait_for([&] { return t.show("#{alternate_on}") == "0"; })) << t.text();
        t.tmux("resize-window -x 80 -y 25");
        expect_shell_back(t, k.exit_line, false);
    }
}

TEST_F(PaginoInTmux, TheClockTicksWhileTheProgramWaitsForAKey)
{
    // A time zone with an odd offset, so that a clock on UTC, or one off by minutes, shows.
    const char *zone = "XYZ-3:25:17";
    setenv("TZ", zone, 1);
    tzset();
    TempDir dir;
    dir.write("KZ.LOG", golden_log("mode_s0_colour"));
    Tmux t(dir.path(), std::string("TZ=") + zone + " " + pagino_command("KZ.LOG"));
    std::string mismatch;
    ASSERT_TRUE(wait_for_screen(t, golden_screen("mode_s0_colour"), 70, mismatch)) << mismatch;
    auto clock = [&] {
        std::vector<std::string> l = t.lines();
        std::u32string row = l.empty() ? U"" : utf32(l[0]);
        return row.size() >= 78 ? utf8(row.substr(70, 8)) : std::string();
    };
    auto is_time = [](const std::string &c) {
        int h, m, sec;
        char tail;
        return c.size() == 8 && sscanf(c.c_str(), "%2d:%2d:%2d%c", &h, &m, &sec, &tail) == 3 && c[2] == ':' &&
               c[5] == ':' && h < 24 && m < 60 && sec < 60;
    };
    // Three different times one after the other: the clock goes on while nothing is typed.
    EXPECT_TRUE(t.wait_for([&] { return is_time(clock()); })) << clock();
    std::vector<std::string> seen = {clock()};
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(t.wait_for([&] { return clock() != seen.back() && is_time(clock()); })) << seen.back();
        seen.push_back(clock());
    }
    EXPECT_NE(seen[0], seen[2]);
    // It shows the host's local time of day, or the second before while that one turns.
    auto local_times = [](time_t from, time_t to) {
        std::vector<std::string> times;
        for (time_t s = from; s <= to; ++s) {
            struct tm local;
            char text[16];
            localtime_r(&s, &local);
            strftime(text, sizeof text, "%H:%M:%S", &local);
            times.push_back(text);
        }
        return times;
    };
    std::string shown;
    std::vector<std::string> expected;
    EXPECT_TRUE(t.wait_for([&] {
        time_t before = time(nullptr);
        shown = clock();
        expected = local_times(before - 1, time(nullptr));
        return std::find(expected.begin(), expected.end(), shown) != expected.end();
    })) << shown << " is not " << expected.back();
    t.keys("F3");
    expect_shell_back(t, "EXIT=0");
}

namespace {

// The time in the banner of the 80-column layout, as the pane shows it.
std::string banner_clock(const std::vector<std::string> &pane)
{
    std::u32string row = pane.empty() ? U"" : utf32(pane[0]);
    return row.size() >= 78 ? utf8(row.substr(70, 8)) : std::string();
}

bool is_clock_text(const std::string &c)
{
    int h, m, sec;
    char tail;
    return c.size() == 8 && sscanf(c.c_str(), "%2d:%2d:%2d%c", &h, &m, &sec, &tail) == 3 && c[2] == ':' &&
           c[5] == ':' && h < 24 && m < 60 && sec < 60;
}

std::string joined(const std::vector<std::string> &lines)
{
    std::string s;
    for (const std::string &l : lines) s += l + "\n";
    return s;
}

size_t demo_pages(const std::string &log)
{
    size_t pages = 0;
    for (char c : log) pages += c == '\x0C';
    return pages;
}

}  // namespace

TEST_F(PaginoInTmux, TheBannerNeverShowsWithoutItsClockAcrossPageTurns)
{
    const std::string log = demo_log_bytes();
    TempDir dir;
    dir.write("DEMO.LOG", log);
    const size_t pages = demo_pages(log);
    ASSERT_GE(pages, 2u);
    Tmux t(dir.path(), pagino_command("DEMO.LOG"));
    ASSERT_TRUE(t.wait_for([&] { return is_clock_text(banner_clock(t.lines())); })) << t.text();
    std::vector<std::string> keys(pages - 1, "PgDn");
    keys.insert(keys.end(), pages - 1, "PgUp");
    // The pane without the clock's digits.
    auto page = [&] {
        std::vector<std::string> now = t.lines();
        if (!now.empty()) {
            std::u32string row = utf32(now[0]);
            if (row.size() > 70) row.erase(70, 8);
            now[0] = utf8(row);
        }
        return now;
    };
    for (size_t k = 0; k < keys.size(); ++k) {
        const std::vector<std::string> before = page();
        t.keys(keys[k]);
        // Right after the key, as fast as tmux can be asked: the old page or the new one,
        // each with its clock.
        for (int i = 0; i < 12; ++i) {
            std::vector<std::string> now = t.lines();
            ASSERT_TRUE(is_clock_text(banner_clock(now))) << "key " << k << ", capture " << i << "\n" << joined(now);
        }
        EXPECT_TRUE(t.wait_for([&] { return page() != before; })) << "key " << k;
    }
    t.keys("F3");
    expect_shell_back(t, "EXIT=0");
}

TEST_F(PaginoInTmux, APageWithFlashingCellsStillFlashes)
{
    const std::string log = demo_log_bytes();
    TempDir dir;
    dir.write("DEMO.LOG", log);
    const size_t pages = demo_pages(log);
    std::vector<uint16_t> keys(pages - 1, VPC_KEY_PGDN);
    keys.push_back(VPC_KEY_F3);
    VpcRunResult expected = virtual_pc_run(dir, keys, "/S0");
    ASSERT_EQ(expected.screens.size(), keys.size());
    // The first page with flashing cells that show a glyph.
    size_t page = 0;
    std::vector<std::pair<int, int>> flashing;
    Screen s;
    for (; page < expected.screens.size() && flashing.empty(); ++page) {
        s = dump_screen(expected.screens[page]);
        for (int r = 0; r < s.rows; ++r) {
            for (int c = 0; c < s.cols; ++c) {
                uint8_t ch = s.chars[(size_t)r][(size_t)c], at = s.attrs[(size_t)r][(size_t)c];
                if ((at & 0x80) != 0 && cell_glyph(ch, at, false) != U" ") flashing.push_back({r, c});
            }
        }
    }
    ASSERT_FALSE(flashing.empty());
    --page;
    Tmux t(dir.path(), pagino_command("DEMO.LOG"));
    for (size_t i = 0; i < page; ++i) {
        std::string mismatch;
        ASSERT_TRUE(wait_for_screen(t, dump_screen(expected.screens[i]), 70, mismatch)) << mismatch;
        t.keys("PgDn");
    }
    std::string mismatch;
    ASSERT_TRUE(wait_for_screen(t, s, 70, mismatch)) << mismatch;
    // All the flashing cells with their glyphs, all blank, and with their glyphs again.
    auto phase = [&](bool lit) {
        std::vector<std::string> pane = t.lines();
        for (const auto &rc : flashing) {
            std::u32string row = (size_t)rc.first < pane.size() ? utf32(pane[(size_t)rc.first]) : U"";
            char32_t got = (size_t)rc.second < row.size() ? row[(size_t)rc.second] : U' ';
            uint8_t ch = s.chars[(size_t)rc.first][(size_t)rc.second];
            if ((got == host_narrow_glyph(ch)) != lit || (!lit && got != U' ')) return false;
        }
        return true;
    };
    for (bool lit : {true, false, true, false}) EXPECT_TRUE(t.wait_for([&] { return phase(lit); })) << lit << t.text();
    t.keys("F3");
    expect_shell_back(t, "EXIT=0");
}

TEST_F(PaginoInTmux, ABurstWithABytePastUtf8RefusesThatByteOnceAndTheKeysAfterItAct)
{
    const std::string log = demo_log_bytes();
    TempDir dir;
    dir.write("DEMO.LOG", log);
    ASSERT_GE(demo_pages(log), 4u);
    const uint16_t REFUSED = 0x003F;
    struct Burst { const char *hex; std::vector<uint16_t> keys; } bursts[] = {
        {"ff 1b 5b 31 39 7e", {REFUSED, VPC_KEY_F8}},                  // 0xFF, then F8
        {"c3 1b 5b 36 7e", {REFUSED, VPC_KEY_PGDN}},                   // a cut-off lead byte, PgDn
        {"e2 82 78 1b 5b 31 39 7e", {REFUSED, 'x', VPC_KEY_F8}},       // a broken sequence, x, F8
    };
    std::vector<uint16_t> all;
    for (const Burst &b : bursts) all.insert(all.end(), b.keys.begin(), b.keys.end());
    all.push_back(VPC_KEY_F3);
    VpcRunResult expected = virtual_pc_run(dir, all, "/S0");
    ASSERT_EQ(expected.screens.size(), all.size());
    Tmux t(dir.path(), pagino_command("DEMO.LOG"));
    std::string mismatch;
    ASSERT_TRUE(wait_for_screen(t, dump_screen(expected.screens[0]), 70, mismatch)) << mismatch;
    size_t done = 0, bells = 0;
    for (const Burst &b : bursts) {
        SCOPED_TRACE(b.hex);
        t.keys(std::string("-H ") + b.hex);
        done += b.keys.size();
        for (uint16_t k : b.keys) bells += k == REFUSED || k == 'x';
        // Nothing more is typed: the last key of the burst has acted all the same.
        EXPECT_TRUE(wait_for_screen(t, dump_screen(expected.screens[done]), 70, mismatch)) << mismatch << t.text();
        EXPECT_TRUE(t.wait_for([&] { return dir.read("err.txt") == std::string(bells, '\x07'); }))
            << dir.read("err.txt").size();
    }
    t.keys("F3");
    expect_shell_back(t, "EXIT=0");
}

TEST_F(PaginoInTmux, MessagesAppearBelowTheShellScreenAndOutputStaysTheProgramsOwn)
{
    {
        TempDir dir;
        Tmux t(dir.path(), pagino_command("GEEN.LOG"));
        expect_shell_back(t, "EXIT=1");
        EXPECT_NE(t.text().find("SHELL-BEFORE\nOnbekend bestand GEEN.LOG\nEXIT=1"), std::string::npos) << t.text();
    }
    {
        TempDir dir;
        dir.write("KZ.LOG", golden_log("mode_s0_colour"));
        Tmux t(dir.path(), pagino_command("KZ.LOG /X"));
        expect_shell_back(t, "EXIT=1");
        EXPECT_NE(t.text().find("SHELL-BEFORE\nOnbekende optie /X\nEXIT=1"), std::string::npos) << t.text();
    }
    {
        // Redirected: the pages still show on the terminal, the message goes to the file.
        TempDir dir;
        dir.write("KZ.LOG", golden_log("mode_s0_colour"));
        Tmux t(dir.path(), pagino_command("KZ.LOG > out.txt"));
        Screen golden = golden_screen("mode_s0_colour");
        std::string mismatch;
        EXPECT_TRUE(wait_for_screen(t, golden, 70, mismatch)) << mismatch;
        t.keys("F3");
        expect_shell_back(t, "EXIT=0");
        EXPECT_EQ(dir.read("out.txt"), "");
        Tmux t2(dir.path(), pagino_command("KZ.LOG /X > out.txt"));
        expect_shell_back(t2, "EXIT=1");
        EXPECT_EQ(dir.read("out.txt"), "Onbekende optie /X\n");
    }
}

TEST_F(PaginoInTmux, AnAbsolutePathToALogIsOpenedNotTakenForAnOption)
{
    TempDir dir;
    dir.write("KZ.LOG", golden_log("mode_s0_colour"));
    dir.write("S1.LOG", golden_log("mode_s1_colour"));
    ASSERT_EQ(mkdir((dir.path() + "/diep").c_str(), 0755), 0);
    // The path as given, from a working directory that has been removed too; an option
    // before the log is an option.
    struct Case { std::string shell, args, golden; } cases[] = {
        {"", dir.path() + "/KZ.LOG", "mode_s0_colour"},
        {"cd diep && rmdir ../diep && exec 2>" + quote(dir.path() + "/err.txt") + " && ", dir.path() + "/KZ.LOG",
         "mode_s0_colour"},
        {"", "/S1 S1.LOG", "mode_s1_colour"},
        {"", "/S0 /S1 " + dir.path() + "/S1.LOG", "mode_s1_colour"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.shell + k.args);
        Tmux t(dir.path(), k.shell + quote(PAGINO) + " " + k.args);
        const bool wide = k.golden == "mode_s1_colour";
        std::string mismatch;
        EXPECT_TRUE(wait_for_screen(t, golden_screen(k.golden), wide ? -1 : 70, mismatch)) << mismatch << t.text();
        t.keys("F3");
        expect_shell_back(t, "EXIT=0");
    }
    // What names no file is the program's to refuse, as typed; a directory is a path.
    struct Refused { std::string args, message; } refused[] = {
        {dir.path() + "/GEEN.LOG", "Onbekend bestand " + dir.path() + "/GEEN.LOG"},
        {"/tmp", "Onbekend bestand /tmp"},
        {"/S1 " + dir.path() + "/GEEN.LOG", "Onbekend bestand " + dir.path() + "/GEEN.LOG"},
    };
    for (const Refused &k : refused) {
        SCOPED_TRACE(k.args);
        Tmux missing(dir.path(), pagino_command(k.args));
        expect_shell_back(missing, "EXIT=1");
        EXPECT_NE(missing.text().find("SHELL-BEFORE\n" + k.message + "\nEXIT=1"), std::string::npos) << missing.text();
    }
}

// A name or setting with escape sequences in it, echoed in a message on the terminal, shows
// them as "?" and does nothing to the terminal (the title, the screen); redirected, the
// message keeps every byte.
TEST_F(PaginoInTmux, NamesInMessagesShowTheirControlCharactersAsQuestionMarks)
{
    const std::string name = "\x1b]0;X\x07\x1b[2Jx.log";
    const std::string shown = "?]0;X??[2Jx.log";
    struct Case { std::string command, message; } cases[] = {
        {quote(PAGINO) + " " + quote(name), "Onbekend bestand " + shown},
        {quote(PAGINO) + " KZ.LOG " + quote("/" + name), "Onbekende optie /" + shown},
        {quote(PAGINO) + " " + quote("--" + name), "pagino: onbekende optie --" + shown + " (zie pagino --help)"},
        {"TERM=" + quote(name) + " " + quote(PAGINO) + " KZ.LOG", "Onbekend terminaltype \"" + shown + "\" (TERM)."},
        {"LINKORA_TIME=" + quote(name) + " " + quote(LINKORA), "linkora: LINKORA_TIME=" + shown + ": geef"},
        {"LINKORA_MACHINE=" + quote("COM1=" + name) + " " + quote(LINKORA),
         "COM1: onbekende UART-soort \"" + shown + "\""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.message);
        TempDir dir;
        dir.write("KZ.LOG", golden_log("mode_s0_colour"));
        Tmux t(dir.path(), k.command);
        EXPECT_TRUE(t.wait_for_text("EXIT=")) << t.text();
        const std::string text = t.text();
        EXPECT_EQ(text.find("SHELL-BEFORE\n"), 0u) << text;
        EXPECT_NE(text.find(k.message), std::string::npos) << text;
        EXPECT_NE(t.show("#{pane_title}"), "X");
    }
    TempDir dir;
    Tmux t(dir.path(), quote(PAGINO) + " " + quote(name) + " > out.txt");
    EXPECT_TRUE(t.wait_for_text("EXIT=1")) << t.text();
    EXPECT_EQ(dir.read("out.txt"), "Onbekend bestand " + name + "\n");
}

// A terminal without an alternate screen (vt100): the last screen stays, and the shell goes
// on on a fresh line below it instead of writing over its last row.
TEST_F(PaginoInTmux, WithoutAnAlternateScreenTheShellGoesOnBelowTheLastScreen)
{
    TempDir dir;
    dir.write("KZ.LOG", golden_log("mode_s0_colour"));
    Tmux t(dir.path(), "TERM=vt100 " + pagino_command("KZ.LOG"));
    ASSERT_TRUE(t.wait_for_text("F3=Einde")) << t.text();
    t.keys("F3");
    ASSERT_TRUE(t.wait_for_text("EXIT=0")) << t.text();
    const std::vector<std::string> lines = t.lines();
    size_t exit_at = 0;
    while (exit_at < lines.size() && lines[exit_at].compare(0, 6, "EXIT=0") != 0) ++exit_at;
    ASSERT_LT(exit_at, lines.size());
    ASSERT_GT(exit_at, 0u);
    EXPECT_EQ(lines[exit_at - 1].find(" F3=Einde  F7/PgUp=Terug  F8/PgDn=Verder"), 0u) << t.text();
    EXPECT_NE(lines[exit_at].find("TTY=same"), std::string::npos) << t.text();
}

// Too few descriptors (ulimit -n): the program either runs or says that it has too many
// files open, never that there is no terminal, that its type is unknown, or that the log is.
TEST_F(PaginoInTmux, RunningOutOfDescriptorsIsCalledSo)
{
    TempDir dir;
    dir.write("KZ.LOG", golden_log("mode_s0_colour"));
    int told = 0;
    for (const std::string &log : {std::string("KZ.LOG"), dir.path() + "/KZ.LOG"}) {
        for (int limit = 4; limit <= 9; ++limit) {
            SCOPED_TRACE(log + ", ulimit -n " + std::to_string(limit));
            Tmux t(dir.path(), "sh -c " + quote("ulimit -n " + std::to_string(limit) + " && exec " + quote(PAGINO) + " " + log) +
                                   " 2>err.txt");
            ASSERT_TRUE(t.wait_for([&] { return t.show("#{alternate_on}") == "1" || t.text().find("EXIT=") != std::string::npos; }))
                << t.text();
            if (t.text().find("EXIT=") == std::string::npos) {
                t.keys("F3");
                expect_shell_back(t, "EXIT=0");
                continue;
            }
            expect_shell_back(t, "EXIT=1");
            const std::string said = dir.read("err.txt") + t.text();
            EXPECT_NE(said.find("dit programma heeft te veel bestanden open"), std::string::npos) << said;
            EXPECT_EQ(said.find("Geen terminal"), std::string::npos) << said;
            EXPECT_EQ(said.find("terminaltype"), std::string::npos) << said;
            EXPECT_EQ(said.find("Onbekend bestand"), std::string::npos) << said;
            ++told;
        }
    }
    EXPECT_GT(told, 0);
}

TEST_F(PaginoInTmux, TerminalTypesThatCannotShowTheScreenSaySo)
{
    struct Case { const char *term, *message; } cases[] = {
        {"dumb", "Terminaltype \"dumb\" kan geen scherm tonen"},
        {"geen-terminal", "Onbekend terminaltype \"geen-terminal\""},
        {"", "Onbekend terminaltype: TERM is niet gezet."},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.term);
        TempDir dir;
        dir.write("KZ.LOG", golden_log("mode_s0_colour"));
        Tmux t(dir.path(), "TERM=" + quote(k.term) + " " + pagino_command("KZ.LOG"));
        expect_shell_back(t, "EXIT=1");
        EXPECT_EQ(dir.read("err.txt").find(k.message), 0u) << dir.read("err.txt");
    }
}

class ProbeInTmux : public Utf8 {};

TEST_F(ProbeInTmux, AllGlyphsInBothWidths)
{
    struct Case { bool wide; const char *locale; } cases[] = {{false, "C.UTF-8"}, {true, "C.UTF-8"}};
    for (const Case &k : cases) {
        bool wide = k.wide;
        SCOPED_TRACE(std::string(wide ? "40 columns, " : "80 columns, ") + k.locale);
        TempDir dir;
        Tmux t(dir.path(), std::string("LC_ALL=") + k.locale + " " + quote(PROBE) + (wide ? " wide" : ""));
        Screen s;
        s.cols = wide ? 40 : 80;
        s.rows = 16;
        for (int r = 0; r < 16; ++r) {
            std::vector<uint8_t> chars(s.cols, ' '), attrs(s.cols, 0x07);
            for (int c = 0; c < 16; ++c) chars[(size_t)c] = (uint8_t)(r * 16 + c);
            s.chars.push_back(chars);
            s.attrs.push_back(attrs);
        }
        std::string mismatch;
        EXPECT_TRUE(wait_for_screen(t, s, -1, mismatch)) << mismatch << t.text();
        // What the code page's chart says they are.
        std::vector<std::string> pane = t.lines();
        pane.resize(16);
        if (wide) {
            for (const WideGlyphCase &g : WIDE_GLYPHS) {
                if (!g.fullwidth) continue;
                EXPECT_EQ(utf8(pane_cell(pane[g.byte / 16], 2 * (g.byte % 16), 2)), utf8(wide_glyph_text(g.glyph)))
                    << (int)g.byte;
            }
        } else {
            for (const NarrowGlyphCase &g : NARROW_GLYPHS) {
                EXPECT_EQ(utf8(pane_cell(pane[g.byte / 16], g.byte % 16, 1)), utf8(std::u32string(1, g.glyph)))
                    << (int)g.byte;
            }
        }
        t.keys("F3");
        expect_shell_back(t, "EXIT=0");
    }
}

namespace {

// The pane's cells from capture-pane -e: the character, and whether it came through the
// terminal's alternate character set (tmux marks those with shift out and shift in).
struct PaneCell {
    char ch;
    bool line_drawing;
};
std::vector<PaneCell> pane_cells(const std::string &line)
{
    std::vector<PaneCell> cells;
    bool alternate = false;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
            i += 2;
            while (i < line.size() && !(line[i] >= 0x40 && line[i] <= 0x7E)) ++i;
        } else if (c == '\x0e' || c == '\x0f') {
            alternate = c == '\x0e';
        } else {
            cells.push_back({c, alternate});
        }
    }
    return cells;
}

}  // namespace

TEST_F(ProbeInTmux, OutsideUtf8AllGlyphsAreAsciiOrLineDrawingInBothWidths)
{
    for (const char *locale : {"C", "nl_NL.ISO-8859-1"}) {
        for (bool wide : {false, true}) {
            SCOPED_TRACE(std::string(wide ? "40 columns, " : "80 columns, ") + locale);
            TempDir dir;
            Tmux t(dir.path(), std::string("LC_ALL=") + locale + " " + quote(PROBE) + (wide ? " wide" : ""));
            auto mismatch = [&] {
                std::vector<std::string> lines = t.lines(true);
                std::string report;
                for (int r = 0; r < 16; ++r) {
                    std::vector<PaneCell> cells = r < (int)lines.size() ? pane_cells(lines[(size_t)r]) : std::vector<PaneCell>();
                    for (int k = 0; k < 16; ++k) {
                        uint8_t c = (uint8_t)(r * 16 + k);
                        HostPlainWideGlyph w = host_plain_wide_glyph(c);
                        HostPlainGlyph want[2] = {wide ? w.left : host_plain_narrow_glyph(c), w.right};
                        for (int half = 0; half < (wide ? 2 : 1); ++half) {
                            size_t x = (size_t)(wide ? 2 * k + half : k);
                            PaneCell got = x < cells.size() ? cells[x] : PaneCell{' ', false};
                            bool ok = got.ch == want[half].ch && (got.line_drawing == want[half].line_drawing || got.ch == ' ');
                            if (!ok && report.size() < 2000) {
                                report += "byte " + std::to_string(c) + ": '" + got.ch + "'" + (got.line_drawing ? " (lines)" : "") +
                                          ", want '" + want[half].ch + "'\n";
                            }
                        }
                    }
                }
                return report;
            };
            EXPECT_TRUE(t.wait_for([&] { return mismatch().empty(); })) << mismatch();
            t.keys("F3");
            expect_shell_back(t, "EXIT=0");
        }
    }
}

TEST_F(ProbeInTmux, KeysArriveAsBiosKeyWords)
{
    TempDir dir;
    Tmux t(dir.path(), quote(PROBE));
    ASSERT_TRUE(t.wait_for_text("STEADY"));
    struct Case { const char *keys; const char *word; } cases[] = {
        {"PgUp", "49E0"}, {"PgDn", "51E0"}, {"F7", "4100"}, {"F8", "4200"}, {"F1", "3B00"},
        {"S-F3", "5600"}, {"C-PgUp", "84E0"}, {"Up", "48E0"}, {"End", "4FE0"}, {"a", "1E61"},
        {"Enter", "1C0D"}, {"Escape", "011B"}, {"C-c", "2E03"}, {"M-x", "2D00"}, {"BSpace", "0E08"},
        {"é", "0082"},
    };
    int n = 0;
    for (const Case &k : cases) {
        t.keys(quote(k.keys));
        ++n;
        std::string line = "KEY " + std::string(k.word) + " #" + std::to_string(n);
        EXPECT_TRUE(t.wait_for_text(line)) << k.keys << "\n" << t.text();
    }
    // Typed in one go: all arrive, in order.
    t.keys("q w e r t y");
    EXPECT_TRUE(t.wait_for_text("KEY 1579 #" + std::to_string(n + 6))) << t.text();
    t.keys("F3");
    expect_shell_back(t, "EXIT=0");
}

TEST_F(ProbeInTmux, FlashingCellsFlashAndTheClockRunsWhileWaiting)
{
    TempDir dir;
    Tmux t(dir.path(), quote(PROBE));
    ASSERT_TRUE(t.wait_for_text("STEADY"));
    auto row = [&](int r) {
        std::vector<std::string> l = t.lines();
        return r < (int)l.size() ? l[(size_t)r] : std::string();
    };
    EXPECT_TRUE(t.wait_for([&] { return row(19).compare(0, 5, "FLASH") == 0; })) << row(19);
    EXPECT_TRUE(t.wait_for([&] { return row(19).compare(0, 6, "      ") == 0; })) << row(19);
    EXPECT_TRUE(t.wait_for([&] { return row(19).compare(0, 5, "FLASH") == 0; })) << row(19);
    std::string first = row(23);
    EXPECT_TRUE(t.wait_for([&] { return row(23) != first; })) << first;
    // The cursor is where the BIOS put it.
    EXPECT_EQ(t.show("#{cursor_x} #{cursor_y} #{cursor_flag}"), "5 20 1");
    t.keys("F3");
    expect_shell_back(t, "EXIT=0");
}

TEST_F(ProbeInTmux, EndingsGiveTheTerminalBack)
{
    {
        TempDir dir;
        Tmux t(dir.path(), quote(PROBE) + " fail");
        expect_shell_back(t, "EXIT=1");
        EXPECT_NE(t.text().find("SHELL-BEFORE\nOnbekende optie /X\nEXIT=1"), std::string::npos) << t.text();
    }
    {
        TempDir dir;
        Tmux t(dir.path(), quote(PROBE) + " abort");
        expect_shell_back(t, "EXIT=134");
    }
}

// Without a controlling terminal: the usage still works; a run says why it cannot show.
TEST(PaginoWithoutTerminal, UsageWorksAndARunSaysWhy)
{
    TempDir dir;
    dir.write("KZ.LOG", golden_log("mode_s0_colour"));
    struct Case { const char *args; int code; const char *out; bool err; } cases[] = {
        {"", 1, "PAGINO : VideoTex logfile replay\n", false},
        {"KZ.LOG", 1, "", true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.args);
        std::string cmd = "cd " + quote(dir.path()) + " && setsid " + quote(PAGINO) + " " + k.args +
                          " > out.txt 2> err.txt < /dev/null; echo $?";
        std::string code = run_command("setsid sh -c " + quote(cmd) + " < /dev/null");
        EXPECT_EQ(atoi(code.c_str()), k.code);
        EXPECT_EQ(dir.read("out.txt").compare(0, strlen(k.out), k.out), 0) << dir.read("out.txt");
        EXPECT_EQ(!dir.read("err.txt").empty(), k.err) << dir.read("err.txt");
    }
}

namespace {

// What a user may name in place of a file, made in `dir`: pipes (FIFO has no writer; PIPE
// gets one from the shell, see WITH_WRITER), symlinks to devices, a directory, a large
// sparse file and a file nobody may read (GESLOTEN; see as_reader_without_rights).
void make_bad_files(const TempDir &dir, long long large_size, size_t large_description)
{
    const std::string d = dir.path() + "/";
    ASSERT_EQ(mkfifo((d + "FIFO").c_str(), 0644), 0);
    ASSERT_EQ(mkfifo((d + "PIPE").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/zero", (d + "NUL").c_str()), 0);
    ASSERT_EQ(symlink("/dev/tty", (d + "TTY").c_str()), 0);
    ASSERT_EQ(mkdir((d + "MAP").c_str(), 0755), 0);
    dir.write("GROOT", "");
    ASSERT_EQ(truncate((d + "GROOT").c_str(), large_size), 0);
    dir.write("BESCHRIJVING", std::string(large_description, ' '));
    dir.write("GESLOTEN", "COM1=NONE");
    ASSERT_EQ(chmod((d + "GESLOTEN").c_str(), 0), 0);
    // The user that the unreadable case drops to must reach the directory.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
}

// The shell holds PIPE open for writing and sends it a few pages first.
const std::string WITH_WRITER = "exec 3<>PIPE && printf 'voor\\fPagina een\\fPagina twee\\f' >&3 && ";

// As root every file is readable: the program then runs as nobody, as an ordinary user.
std::string as_reader_without_rights()
{
    return geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup --clear-groups " : "";
}

}  // namespace

// Each refused at once, with its message, the terminal as it was and no hang: the program
// never looks into a file it cannot seek in or index.
TEST_F(PaginoInTmux, LogsThatAreNoRegularFileOrTooLargeAreRefusedAtOnce)
{
    TempDir dir;
    make_bad_files(dir, (1LL << 31) + 1, 0);
    dir.write("PRECIES", "");
    ASSERT_EQ(truncate((dir.path() + "/PRECIES").c_str(), 1LL << 31), 0);
    struct Case { std::string shell, argument, message; } cases[] = {
        {"", "FIFO", "Onbekend bestand FIFO"},
        {WITH_WRITER, "PIPE", "Onbekend bestand PIPE"},
        {"", "/dev/zero", "Onbekend bestand /dev/zero"},
        {"", "NUL", "Onbekend bestand NUL"},
        {"", "TTY", "Onbekend bestand TTY"},
        {"", "MAP", "Onbekend bestand MAP"},
        {"", dir.path() + "/MAP", "Onbekend bestand " + dir.path() + "/MAP"},
        {"", "GROOT", "Bestand GROOT is te groot: een logbestand moet kleiner zijn dan 2 GiB"},
        {"", "PRECIES", "Bestand PRECIES is te groot: een logbestand moet kleiner zijn dan 2 GiB"},
        {"", "//GEEN.LOG", "Onbekend bestand //GEEN.LOG"},
        {"", dir.path() + "/GEEN.LOG", "Onbekend bestand " + dir.path() + "/GEEN.LOG"},
        {as_reader_without_rights(), "GESLOTEN", "Onbekend bestand GESLOTEN"},
        // The options are still examined first; one-slash arguments are options as on DOS.
        {"", dir.path() + "/GEEN.LOG /X", "Onbekende optie /X"},
        {"", "FIFO /X", "Onbekende optie /X"},
        {"", "/S1", "Onbekend bestand /S1"},
        {"", "/MAP", "Onbekende optie /MAP"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.argument);
        Tmux t(dir.path(), k.shell + pagino_command(k.argument));
        expect_shell_back(t, "EXIT=1");
        EXPECT_NE(t.text().find("SHELL-BEFORE\n" + k.message + "\nEXIT=1"), std::string::npos) << t.text();
        EXPECT_EQ(dir.read("err.txt"), "");
    }
}

TEST_F(PaginoInTmux, LinkoraRefusesADescriptionFileItCannotReadWhole)
{
    TempDir dir;
    make_bad_files(dir, 0, 64 * 1024 + 1);
    dir.write("NULBYTE", std::string("MOUSE=IRQ7\0zzz", 14));
    struct Case { std::string shell, setting, message; } cases[] = {
        {"", "FIFO", " is geen gewoon bestand"},
        {WITH_WRITER, "PIPE", " is geen gewoon bestand"},
        {"", "/dev/zero", " is geen gewoon bestand"},
        {"", "/dev/urandom", " is geen gewoon bestand"},
        {"", "NUL", " is geen gewoon bestand"},
        {"", "TTY", " is geen gewoon bestand"},
        {"", "MAP", " is geen gewoon bestand"},
        {"", "BESCHRIJVING", " is groter dan 64 KB"},
        {"", "NULBYTE", ": een NUL-byte op positie 11"},
        {as_reader_without_rights(), "GESLOTEN", " kan niet gelezen worden"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.setting);
        Tmux t(dir.path(), "export LINKORA_TIME=virtual LINKORA_MACHINE=" + quote(k.setting) + "; " + k.shell +
                               quote(LINKORA) + " 2>err.txt");
        expect_shell_back(t, "EXIT=2");
        EXPECT_NE(t.text().find("SHELL-BEFORE\nEXIT=2"), std::string::npos) << t.text();
        EXPECT_EQ(dir.read("err.txt"), "linkora: LINKORA_MACHINE-bestand " + k.setting + k.message + "\n");
    }
}

namespace {

// What the virtual PC shows at its first wait for this log.
Screen first_screen_of(const std::string &log, const char *option)
{
    TempDir dir;
    dir.write("DEMO.LOG", log);
    VpcRunResult run = virtual_pc_run(dir, {VPC_KEY_F3}, option);
    EXPECT_EQ(run.screens.size(), 1u);
    return run.screens.empty() ? Screen() : dump_screen(run.screens[0]);
}

}  // namespace

// Cut to nothing while its last page is shown: the refused F8 draws the page again, and
// nothing is left of it.
TEST_F(PaginoInTmux, ALogCutToNothingWhileShownShowsAnEmptyPageAfterTheBell)
{
    const std::string log = "voor" + std::string("\x0C") + "Pagina een\r\nen nog een regel";
    const Screen shown = first_screen_of(log, "/S0");
    const Screen empty = first_screen_of("", "/S0");
    TempDir dir;
    dir.write("DEMO.LOG", log);
    Tmux t(dir.path(), pagino_command("DEMO.LOG"));
    std::string mismatch;
    ASSERT_TRUE(wait_for_screen(t, shown, 70, mismatch)) << mismatch << t.text();
    ASSERT_EQ(truncate((dir.path() + "/DEMO.LOG").c_str(), 0), 0);
    for (size_t bells = 1; bells <= 2; ++bells) {
        SCOPED_TRACE(bells);
        t.keys("F8");
        EXPECT_TRUE(t.wait_for([&] { return dir.read("err.txt").size() == bells; })) << dir.read("err.txt").size();
        EXPECT_TRUE(wait_for_screen(t, empty, 70, mismatch)) << mismatch << t.text();
        EXPECT_FALSE(empty.cursor_shown);
        EXPECT_TRUE(t.wait_for([&] { return t.show("#{cursor_flag}") == "0"; })) << t.show("#{cursor_x} #{cursor_y}");
    }
    EXPECT_EQ(dir.read("err.txt"), "\x07\x07");
    t.keys("F3");
    expect_shell_back(t, "EXIT=0");
}

// The page flag's change redraws the status line while the page cursor is shown: the
// terminal's cursor stays on the page, where the virtual PC has it.
TEST_F(PaginoInTmux, ThePageCursorStaysOnThePageWhenTheStatusLineIsRedrawn)
{
    struct Case { const char *option, *cursor; } cases[] = {{"/S0", "21 0 1"}, {"/S1", "2 0 1"}, {"/S2", "2 0 1"}};
    const std::string log = std::string("\x0C\x11\x1B>");
    for (const Case &k : cases) {
        SCOPED_TRACE(k.option);
        const Screen expected = first_screen_of(log, k.option);
        EXPECT_TRUE(expected.cursor_shown);
        EXPECT_EQ(expected.cursor_row, 0);
        TempDir dir;
        dir.write("DEMO.LOG", log);
        Tmux t(dir.path(), pagino_command(std::string("DEMO.LOG ") + k.option));
        std::string mismatch;
        ASSERT_TRUE(wait_for_screen(t, expected, std::string(k.option) == "/S0" ? 70 : -1, mismatch)) << mismatch;
        EXPECT_TRUE(t.wait_for([&] { return t.show("#{cursor_x} #{cursor_y} #{cursor_flag}") == k.cursor; }))
            << t.show("#{cursor_x} #{cursor_y} #{cursor_flag}");
        t.keys("F3");
        expect_shell_back(t, "EXIT=0");
    }
}

// F2 shows a page's concealed text and hides it again, without reaching PAGINO (no bell);
// --reveal shows it from the start. On a monochrome screen, which leaves concealed cells
// blank, as well.
TEST_F(PaginoInTmux, F2ShowsAndHidesConcealedText)
{
    struct Case { const char *environment, *options; bool revealed; } cases[] = {
        {"", "", false}, {"", "--reveal", true}, {"SCHERM=M ", "", false}, {"SCHERM=M ", "--reveal", true},
    };
    const std::string log = "kop\x0C" "Antwoord:\x1B>42\r\nCode:\x1BX" "1234\x1B" "Bgroen\r\n";
    for (const Case &k : cases) {
        SCOPED_TRACE(std::string(k.environment) + k.options);
        TempDir dir;
        dir.write("KZ.LOG", log);
        Tmux t(dir.path(), std::string(k.environment) + pagino_command(std::string(k.options) + " KZ.LOG"));
        auto shown = [&](bool revealed) {
            return t.wait_for([&] {
                std::string s = t.text();
                return s.find("groen") != std::string::npos && (s.find("Code: 1234 groen") != std::string::npos) == revealed &&
                       (s.find("Antwoord: 42") != std::string::npos) == revealed;
            });
        };
        EXPECT_TRUE(shown(k.revealed)) << t.text();
        t.keys("F2");
        EXPECT_TRUE(shown(!k.revealed)) << t.text();
        t.keys("F2");
        EXPECT_TRUE(shown(k.revealed)) << t.text();
        t.keys("F3");
        expect_shell_back(t, "EXIT=0");
        EXPECT_EQ(dir.read("err.txt"), "");
    }
}

// A log on a disk that fails in the middle of page 3: the pages before it are shown, F8 on
// page 3 rings the bell as at an end, and once the terminal is given back PAGINO says how
// far the log could be read, exit status 1; named from here or from the root.
TEST_F(PaginoInTmux, AReadErrorIsToldWhenTheTerminalIsGivenBack)
{
    TempDir dir;
    run_command("mkdir " + quote(dir.path() + "/schijf"));
    const std::string log = std::string("kop\x0C") + "een\x0C" "twee\x0C" "drie en dan niets meer\x0C" "vier";
    FailingFile disk(dir.path() + "/schijf", "KZ.LOG", log, log.find("dan"));
    if (!disk.mounted()) GTEST_SKIP() << "no FUSE file system here: " << disk.why();
    for (const std::string &name : {std::string("schijf/KZ.LOG"), dir.path() + "/schijf/KZ.LOG"}) {
        SCOPED_TRACE(name);
        run_command("rm -f " + quote(dir.path() + "/err.txt"));
        Tmux t(dir.path(), pagino_command(quote(name)));
        ASSERT_TRUE(t.wait_for_text("een")) << t.text();
        t.keys("F8");
        ASSERT_TRUE(t.wait_for_text("twee")) << t.text();
        t.keys("F8");
        ASSERT_TRUE(t.wait_for_text("drie en")) << t.text();
        t.keys("F8");
        EXPECT_TRUE(t.wait_for([&] { return dir.read("err.txt") == "\a"; })) << dir.read("err.txt");
        EXPECT_EQ(t.text().find("vier"), std::string::npos);
        t.keys("F3");
        expect_shell_back(t, "EXIT=1");
        EXPECT_EQ(dir.read("err.txt"), "\aKan " + name + " niet verder lezen dan pagina 3: invoer/uitvoerfout\n");
    }
}

// Frames of other formats in the terminal: each a page, exactly as PAGINO draws the log
// that --log makes of them, forward and back; then F3 gives the shell back.
TEST_F(PaginoInTmux, FramesOfOtherFormatsShowAsThePagesOfTheirLog)
{
    TempDir dir;
    std::string grid(1000, ' ');
    grid.replace(0, 12, "\x81Rood \x87wit \x9d");
    grid.replace(80, 8, "\x8d\x93\x7f\x7f\x7f\x7f\x7f\x7f");
    dir.write("raster.bin", grid);
    dir.write("pagina.tti", "PN,10001\r\nOL,1,\x1b" "Ceerste\r\nPN,10002\r\nOL,2,\x1b" "Ftweede\r\n");
    const std::string make_log = quote(PAGINO) + " --frames raster.bin pagina.tti --log DEMO.LOG";
    ASSERT_EQ(run_command("cd " + quote(dir.path()) + " && " + make_log), "3 pagina's geschreven in DEMO.LOG\n");
    const std::vector<uint16_t> keys = {VPC_KEY_F8, VPC_KEY_F8, VPC_KEY_F7, VPC_KEY_F3};
    const std::vector<std::string> names = {"F8", "F8", "F7", "F3"};
    VpcRunResult expected = virtual_pc_run(dir, keys, "/S0");
    ASSERT_EQ(expected.screens.size(), keys.size()) << expected.out << expected.err;
    Tmux t(dir.path(), pagino_command("--frames raster.bin pagina.tti"));
    for (size_t i = 0; i < keys.size(); ++i) {
        std::string mismatch;
        ASSERT_TRUE(wait_for_screen(t, dump_screen(expected.screens[i]), 70, mismatch))
            << "screen " << i << "\n" << mismatch << t.text();
        t.keys(names[i]);
    }
    expect_shell_back(t, "EXIT=0");
    EXPECT_EQ(dir.read("err.txt"), "");
}

// A grid given as a log shows one empty page; once the screen is given back, the line on
// standard error says that --frames opens it.
// A grid has no form feed, so as a log it would show nothing: it is shown as --frames shows
// it, from a pipe as well, and the line that says so is on standard error before the screen.
TEST_F(PaginoInTmux, AGridGivenAsALogOpensAsFramesAndSaysSo)
{
    TempDir dir;
    dir.write("raster.bin", std::string(960, 'x'));
    ASSERT_EQ(system(("cd " + quote(dir.path()) + " && " + quote(PAGINO) + " --frames raster.bin --log raster.log >/dev/null")
                         .c_str()),
              0);
    const Screen framed = first_screen_of(dir.read("raster.log"), "/S0");
    const std::string said = " heeft geen paginascheiding (form feed) en is een raster van 24 of 25 rijen van 40 bytes: "
                             "geopend als met --frames\n";
    struct Case { std::string command, name; } cases[] = {
        {pagino_command("raster.bin"), "raster.bin"},
        {"cat raster.bin | " + pagino_command("-"), "-"},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.command);
        Tmux t(dir.path(), k.command);
        std::string mismatch;
        ASSERT_TRUE(wait_for_screen(t, framed, 70, mismatch)) << mismatch << t.text();
        EXPECT_EQ(dir.read("err.txt"), "pagino: " + k.name + said);
        t.keys("F3");
        expect_shell_back(t, "EXIT=0");
    }
}
