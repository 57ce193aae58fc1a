// curses on a pseudo-terminal: what reaches the terminal for the virtual PC's screen, and
// which key words the terminal's sequences become, for several kinds of terminal.
#include <curses.h>
#include <ctype.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <pty.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "pc/picture/colors.h"
#include "pc/picture/cell_glyphs.h"
#include "pc/picture/videotex_cells.h"
#include "display/frame.h"
#include "pc/host/key_wait.h"
#include "pc/host/tty_screen.h"
#include "pc/virtual/vpc.h"
#include "tests/host/glyph_expectations.h"

// From replay/replay_driver.h, which cannot come beside curses.h (both have a beep()).
int pagino_main(int argc, char **argv);

namespace {

// The pseudo-terminal whose write() calls are counted (0: none), the calls and the bytes
// they wrote.
std::atomic<dev_t> counted_terminal{0};
std::atomic<size_t> terminal_writes{0};
std::atomic<size_t> terminal_bytes{0};

bool is_counted_terminal(int fd)
{
    struct stat st;
    const dev_t device = counted_terminal;
    return device != 0 && fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == device;
}

}  // namespace

// Every write() of the process passes here, curses' and the host's own.
extern "C" ssize_t write(int fd, const void *buf, size_t n)
{
    using WriteFn = ssize_t (*)(int, const void *, size_t);
    static WriteFn real_write = (WriteFn)dlsym(RTLD_NEXT, "write");
    const bool counted = is_counted_terminal(fd);
    const ssize_t written = real_write(fd, buf, n);
    if (counted) {
        ++terminal_writes;
        if (written > 0) terminal_bytes += (size_t)written;
    }
    return written;
}

namespace {

// A pseudo-terminal whose output is read as it comes, as a terminal does (a whole screen
// sent in one write() does not fit the pseudo-terminal's buffer).
class Pty {
public:
    explicit Pty(const char *term, int cols = 80, int rows = 25)
    {
        struct winsize ws;
        memset(&ws, 0, sizeof ws);
        ws.ws_col = (unsigned short)cols;
        ws.ws_row = (unsigned short)rows;
        char name[256];
        EXPECT_EQ(openpty(&master_, &slave_, name, nullptr, &ws), 0);
        path_ = name;
        setenv("TERM", term, 1);
        // What is written to this terminal is counted, so that a drain knows when it has it all.
        struct stat st;
        EXPECT_EQ(fstat(slave_, &st), 0);
        written_before_ = terminal_bytes;
        counted_terminal = st.st_rdev;
        reader_ = std::thread([this] { read_output(); });
    }
    ~Pty()
    {
        host_terminal_close();
        drain();
        counted_terminal = 0;
        stop_ = true;
        reader_.join();
        close(slave_);
        close(master_);
    }
    const char *path() const { return path_.c_str(); }
    // Everything written to the terminal since the last call: once as many bytes have come as
    // were written (the terminal's output processing may only add some), for ten seconds at
    // most.
    std::string drain()
    {
        struct timespec start, now;
        clock_gettime(CLOCK_MONOTONIC, &start);
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (received_ >= terminal_bytes - written_before_) break;
            }
            clock_gettime(CLOCK_MONOTONIC, &now);
            if (now.tv_sec - start.tv_sec > 10) {
                ADD_FAILURE() << "the terminal got " << received_ << " of " << terminal_bytes - written_before_ << " bytes";
                break;
            }
            usleep(1000);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        std::string out;
        out.swap(out_);
        return out;
    }
    void type(const std::string &bytes) { ASSERT_EQ(write(master_, bytes.data(), bytes.size()), (ssize_t)bytes.size()); }

private:
    void read_output()
    {
        char buf[4096];
        while (!stop_) {
            struct pollfd p = {master_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            ssize_t n = read(master_, buf, sizeof buf);
            if (n <= 0) continue;
            std::lock_guard<std::mutex> lock(mutex_);
            out_.append(buf, (size_t)n);
            received_ += (size_t)n;
        }
    }

    int master_ = -1, slave_ = -1;
    std::string path_;
    std::thread reader_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string out_;
    size_t received_ = 0, written_before_ = 0;
};

void open_on(const Pty &pty)
{
    std::string error;
    ASSERT_TRUE(host_terminal_open(pty.path(), error)) << error;
}

void poke_cell(int row, int col, uint8_t ch, uint8_t attr)
{
    int cols = vpc_columns();
    uint16_t segment = vpc_video_mode() == 7 ? 0xB000 : 0xB800;
    pc_pokew(segment, (uint16_t)(2 * (row * cols + col)), (uint16_t)(attr << 8 | ch));
}

void set_mode(uint8_t mode)
{
    PcRegs r = {};
    r.ax = mode;
    pc_int(0x10, r);
}

void set_cursor(int row, int col, uint8_t start, uint8_t end)
{
    PcRegs r = {};
    r.ax = 0x0200;
    r.dx = (uint16_t)(row << 8 | col);
    pc_int(0x10, r);
    r = {};
    r.ax = 0x0100;
    r.cx = (uint16_t)(start << 8 | end);
    pc_int(0x10, r);
}

// Every byte value once, in rows of 16, with attributes that vary too.
void all_bytes_on_screen()
{
    for (int c = 0; c < 256; ++c) poke_cell(c / 16, c % 16, (uint8_t)c, (uint8_t)(c & 0x7F));
    for (int c = 0; c < 256; ++c) poke_cell(c / 16, 20 + c % 16, (uint8_t)c, 0x07);
}

std::u32string decode_utf8(const std::string &s, bool &valid)
{
    std::u32string out;
    valid = true;
    for (size_t i = 0; i < s.size();) {
        unsigned char b = (unsigned char)s[i];
        int len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + (size_t)len > s.size()) {
            valid = false;
            return out;
        }
        char32_t cp = len == 1 ? b : (char32_t)(b & (0x7F >> len));
        for (int k = 1; k < len; ++k) cp = cp << 6 | ((unsigned char)s[i + (size_t)k] & 0x3F);
        out += cp;
        i += (size_t)len;
    }
    return out;
}

// Splits terminal output into the text it prints and its control functions; false when a
// control byte stands outside a well-formed escape sequence or cursor motion.
bool split_output(const std::u32string &out, std::u32string &text, std::string &problem)
{
    for (size_t i = 0; i < out.size(); ++i) {
        char32_t c = out[i];
        if (c == 0x1B) {
            if (i + 1 >= out.size()) {
                problem = "ESC at the end";
                return false;
            }
            char32_t n = out[++i];
            if (n == '[') {   // CSI: parameters and intermediates, then a final byte
                while (++i < out.size() && out[i] >= 0x20 && out[i] <= 0x3F) {}
                while (i < out.size() && out[i] >= 0x20 && out[i] <= 0x2F) ++i;
                if (i >= out.size() || out[i] < 0x40 || out[i] > 0x7E) {
                    problem = "bad CSI";
                    return false;
                }
            } else if (n == '(' || n == ')') {
                ++i;   // character set designation
            } else if (n < 0x20 || n > 0x7E) {
                problem = "ESC followed by a control";
                return false;
            }
            continue;
        }
        if (c == '\r' || c == '\n' || c == '\b') continue;
        if (c == 0x0F || c == 0x0E) continue;   // shift in/out (character sets)
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
            problem = "control U+" + std::to_string((unsigned)c);
            return false;
        }
        text += c;
    }
    return true;
}

std::u32string cell_text(int y, int x)
{
    cchar_t cell;
    if (mvwin_wch(stdscr, y, x, &cell) == ERR) return U"?";
    wchar_t w[CCHARW_MAX + 1];
    attr_t attrs;
    short pair;
    getcchar(&cell, w, &attrs, &pair, nullptr);
    std::u32string s;
    for (wchar_t *p = w; *p; ++p) s += (char32_t)*p;
    return s;
}

class HostTerminal : public ::testing::TestWithParam<const char *> {};

}  // namespace

TEST_P(HostTerminal, EveryByteValueReachesTheTerminalAsItsGlyph)
{
    VpcMachine m;
    vpc_boot(m);
    all_bytes_on_screen();
    Pty pty(GetParam());
    open_on(pty);
    ASSERT_TRUE(host_terminal_render(0));
    bool valid = false;
    std::u32string out = decode_utf8(pty.drain(), valid);
    ASSERT_TRUE(valid);
    std::u32string text;
    std::string problem;
    EXPECT_TRUE(split_output(out, text, problem)) << problem;
    for (int c = 1; c < 255; ++c) {
        if (c == ' ') continue;
        EXPECT_NE(text.find(host_narrow_glyph((uint8_t)c)), std::u32string::npos) << c;
    }
    // And each is in its own place on curses' screen.
    for (int c = 0; c < 256; ++c) {
        EXPECT_EQ(cell_text(c / 16, 20 + c % 16), std::u32string(1, host_narrow_glyph((uint8_t)c))) << c;
    }
    // What the code page's chart says they are.
    for (const NarrowGlyphCase &k : NARROW_GLYPHS) {
        if (k.glyph != U' ') {
            EXPECT_NE(text.find(k.glyph), std::u32string::npos) << (int)k.byte;
        }
        EXPECT_EQ(cell_text(k.byte / 16, 20 + k.byte % 16), std::u32string(1, k.glyph)) << (int)k.byte;
    }
}

TEST_P(HostTerminal, FortyColumnCellsAreTwoColumnsWide)
{
    VpcMachine m;
    vpc_boot(m);
    set_mode(1);
    all_bytes_on_screen();
    Pty pty(GetParam());
    open_on(pty);
    ASSERT_TRUE(host_terminal_render(0));
    bool valid = false;
    std::u32string out = decode_utf8(pty.drain(), valid);
    ASSERT_TRUE(valid);
    std::u32string text;
    std::string problem;
    EXPECT_TRUE(split_output(out, text, problem)) << problem;
    bool fullwidth = strncmp(GetParam(), "linux", 5) != 0 && strncmp(GetParam(), "vt", 2) != 0;
    auto expect_cell = [](uint8_t c, const HostWideGlyph &g) {
        int x = 2 * (20 + c % 16), y = c / 16;
        std::u32string first(1, g.first);
        if (g.mark != 0) first += g.mark;
        EXPECT_EQ(cell_text(y, x), first) << (int)c;
        if (g.second != 0) {
            EXPECT_EQ(cell_text(y, x + 1), std::u32string(1, g.second)) << (int)c;
        }
    };
    for (int c = 0; c < 256; ++c) expect_cell((uint8_t)c, host_wide_glyph((uint8_t)c, fullwidth));
    // What the code page's chart says they are.
    for (const WideGlyphCase &k : WIDE_GLYPHS) {
        if (k.fullwidth == fullwidth) expect_cell(k.byte, k.glyph);
    }
}

TEST_P(HostTerminal, OnlyChangesAreSent)
{
    VpcMachine m;
    vpc_boot(m);
    all_bytes_on_screen();
    Pty pty(GetParam());
    open_on(pty);
    ASSERT_TRUE(host_terminal_render(0));
    size_t full = pty.drain().size();
    ASSERT_TRUE(host_terminal_render(100));
    EXPECT_EQ(pty.drain(), "");
    poke_cell(20, 40, 'Q', 0x07);
    ASSERT_TRUE(host_terminal_render(200));
    std::string one = pty.drain();
    EXPECT_NE(one.find('Q'), std::string::npos);
    EXPECT_LT(one.size(), 64u) << one;
    EXPECT_GT(full, 20 * one.size());
    // A resize (or a bench's request) sends everything again.
    host_terminal_redraw_all();
    ASSERT_TRUE(host_terminal_render(300));
    EXPECT_GT(pty.drain().size(), full / 2);
}

// However much changed, the terminal gets the update in one write(): it never shows half an
// update, and a terminal across a network gets one packet.
TEST_P(HostTerminal, EachUpdateReachesTheTerminalInOneWrite)
{
    VpcMachine m;
    vpc_boot(m);
    all_bytes_on_screen();
    poke_cell(22, 0, 'F', 0x8E);
    Pty pty(GetParam());
    open_on(pty);
    // A terminal that cannot hide its cursor is sent nothing when it is hidden.
    const char *civis = tigetstr((char *)"civis");
    const size_t hiding = civis != nullptr && civis != (char *)-1 ? 1 : 0;
    int64_t now_ms = 0;
    struct Case { const char *what; std::function<void()> change; size_t writes; } cases[] = {
        {"the first screen", [] {}, 1},
        {"nothing changed", [] {}, 0},
        {"one cell", [] { poke_cell(20, 40, 'Q', 0x07); }, 1},
        {"one row", [] { for (int c = 0; c < 80; ++c) poke_cell(21, c, (uint8_t)('a' + c % 26), 0x1E); }, 1},
        {"the cursor moves", [] { set_cursor(5, 5, 6, 7); }, 1},
        {"the cursor is hidden", [] { set_cursor(5, 5, 0x26, 7); }, hiding},
        {"the cursor comes back elsewhere", [] { set_cursor(9, 70, 6, 7); }, 1},
        {"the flash phase", [&now_ms] { now_ms += HOST_FLASH_PHASE_MS; }, 1},
        {"every cell", [] { for (int c = 0; c < 80 * 25; ++c) poke_cell(c / 80, c % 80, (uint8_t)(0x41 + c % 50), (uint8_t)(0x10 + c % 0x6F)); }, 1},
        {"everything again", [] { host_terminal_redraw_all(); }, 1},
        {"40 columns", [] { set_mode(1); all_bytes_on_screen(); }, 1},
    };
    for (const Case &k : cases) {
        k.change();
        const size_t before = terminal_writes;
        ASSERT_TRUE(host_terminal_render(now_ms)) << k.what;
        EXPECT_EQ(terminal_writes - before, k.writes) << k.what;
    }
}

TEST_P(HostTerminal, FlashingCellsShowOnlyTheirBackgroundHalfTheTime)
{
    VpcMachine m;
    vpc_boot(m);
    poke_cell(3, 4, 'F', 0x9E);
    poke_cell(3, 5, 'S', 0x1E);
    Pty pty(GetParam());
    open_on(pty);
    const struct { int64_t ms; const char32_t *flashing; } phases[] = {
        {0, U"F"}, {249, U"F"}, {250, U" "}, {499, U" "}, {500, U"F"}, {1250, U" "},
    };
    for (const auto &p : phases) {
        ASSERT_TRUE(host_terminal_render(p.ms));
        EXPECT_EQ(cell_text(3, 4), p.flashing) << p.ms;
        EXPECT_EQ(cell_text(3, 5), U"S") << p.ms;
    }
}

TEST_P(HostTerminal, CursorFollowsTheBiosCursor)
{
    VpcMachine m;
    vpc_boot(m);
    Pty pty(GetParam());
    open_on(pty);
    const char *civis = tigetstr((char *)"civis");
    const char *cnorm = tigetstr((char *)"cnorm");
    bool can_hide = civis != nullptr && civis != (char *)-1 && cnorm != nullptr && cnorm != (char *)-1;
    struct Case { uint8_t mode; int row, col; uint8_t start; int y, x; bool shown; } cases[] = {
        {3, 7, 33, 6, 7, 33, true},
        {3, 7, 33, 0x26, -1, -1, false},   // bit 5 of the start line hides it
        {3, 24, 79, 0, 24, 79, true},
        {1, 12, 5, 6, 12, 10, true},       // 40 columns: twice as far along
        {1, 12, 5, 0x20, -1, -1, false},
    };
    bool was_shown = false;
    for (const Case &k : cases) {
        if (vpc_video_mode() != k.mode) set_mode(k.mode);
        set_cursor(k.row, k.col, k.start, 7);
        pty.drain();
        ASSERT_TRUE(host_terminal_render(0));
        std::string out = pty.drain();
        if (k.shown) {
            EXPECT_EQ(getcury(stdscr), k.y);
            EXPECT_EQ(getcurx(stdscr), k.x);
        }
        if (can_hide) {
            const char *expected = k.shown ? cnorm : civis;
            const char *other = k.shown ? civis : cnorm;
            if (k.shown != was_shown) {
                EXPECT_NE(out.find(expected), std::string::npos) << k.row << "," << k.col;
            }
            EXPECT_EQ(out.find(other), std::string::npos) << k.row << "," << k.col;
        }
        was_shown = k.shown;
    }
}

TEST_P(HostTerminal, TooSmallSaysSoAndComesBackWhole)
{
    VpcMachine m;
    vpc_boot(m);
    poke_cell(0, 0, 'A', 0x07);
    Pty pty(GetParam(), 60, 20);
    open_on(pty);
    EXPECT_FALSE(host_terminal_render(0));
    std::string out = pty.drain();
    EXPECT_NE(out.find("te klein"), std::string::npos);
    EXPECT_NE(out.find("80 kolommen en 24 regels"), std::string::npos);
    resizeterm(25, 80);
    host_terminal_redraw_all();
    EXPECT_TRUE(host_terminal_render(0));
    EXPECT_EQ(cell_text(0, 0), U"A");
    EXPECT_EQ(cell_text(1, 0), U" ");
    set_mode(1);   // 40 columns need 80 terminal columns as well
    resizeterm(25, 79);
    EXPECT_FALSE(host_terminal_render(0));
}

namespace {

// The too-small message for a window of this size, as the user reads it: a 25-row screen
// needs 24 rows (its status line may go), any other screen all its rows.
std::string too_small_message(int cols, int rows, int rows_needed = 24)
{
    return "Het venster is te klein. Nodig zijn 80 kolommen en " + std::to_string(rows_needed) +
           " regels; dit venster heeft er " + std::to_string(cols) + " en " + std::to_string(rows) +
           ". Maak het venster groter, of druk op F3 om te stoppen.";
}

// curses' screen row by row, trailing blanks dropped, the rows that hold something joined by
// a space.
std::string words_on_screen(int cols, int rows)
{
    std::string joined;
    for (int y = 0; y < rows; ++y) {
        std::string row;
        for (int x = 0; x < cols; ++x) {
            std::u32string c = cell_text(y, x);
            row += c.empty() || c[0] > 0x7E ? '?' : (char)c[0];
        }
        while (!row.empty() && row.back() == ' ') row.pop_back();
        if (row.empty()) continue;
        if (!joined.empty()) joined += ' ';
        joined += row;
    }
    return joined;
}

}  // namespace

TEST_P(HostTerminal, TooSmallMessageBreaksBetweenWordsInANarrowWindow)
{
    // screen_rows: the program's screen; the message names what the window really needs.
    struct Case { int cols, rows, screen_rows, rows_needed; } sizes[] = {
        {30, 12, 25, 24}, {50, 10, 25, 24}, {79, 25, 25, 24}, {79, 24, 25, 24}, {80, 23, 25, 24},
        {80, 49, 50, 50}, {79, 50, 50, 50},
    };
    for (const Case &k : sizes) {
        VpcMachine m;
        m.text_rows = k.screen_rows;
        vpc_boot(m);
        Pty pty(GetParam(), k.cols, k.rows);
        open_on(pty);
        EXPECT_FALSE(host_terminal_render(0));
        // Row by row, the words of the message, none of them cut at the window's edge.
        EXPECT_EQ(words_on_screen(k.cols, k.rows), too_small_message(k.cols, k.rows, k.rows_needed))
            << k.cols << "x" << k.rows;
        host_terminal_close();
    }
}

// A window that stays too small while it changes size, in height alone or in width alone.
TEST_P(HostTerminal, TooSmallMessageTellsEachNewSize)
{
    VpcMachine m;
    vpc_boot(m);
    Pty pty(GetParam(), 60, 20);
    open_on(pty);
    struct Case { int cols, rows; } sizes[] = {{60, 20}, {60, 18}, {60, 24}, {50, 24}, {72, 24}, {72, 9}};
    for (const Case &k : sizes) {
        resizeterm(k.rows, k.cols);
        EXPECT_FALSE(host_terminal_render(0));
        EXPECT_EQ(words_on_screen(k.cols, k.rows), too_small_message(k.cols, k.rows)) << k.cols << "x" << k.rows;
    }
}

// The size most terminals open at: the 25-row screen but for its last row (PAGINO's status
// line), without a word about it; the cursor on that row is not shown. One row fewer, or a
// screen of other rows, is too small as before.
TEST_P(HostTerminal, TwentyFourRowsShowAllButTheLastRowOfATwentyFiveRowScreen)
{
    VpcMachine m;
    vpc_boot(m);
    poke_cell(0, 0, 'A', 0x07);
    poke_cell(23, 79, 'B', 0x07);
    poke_cell(24, 0, 'Z', 0x07);
    set_cursor(24, 5, 6, 7);
    Pty pty(GetParam(), 80, 24);
    open_on(pty);
    ASSERT_TRUE(host_terminal_render(0));
    std::string out = pty.drain();
    EXPECT_EQ(out.find("te klein"), std::string::npos);
    EXPECT_EQ(out.find('Z'), std::string::npos);
    EXPECT_EQ(cell_text(0, 0), U"A");
    EXPECT_EQ(cell_text(23, 79), U"B");
    set_cursor(23, 5, 6, 7);
    ASSERT_TRUE(host_terminal_render(0));
    EXPECT_EQ(getcury(stdscr), 23);
    EXPECT_EQ(getcurx(stdscr), 5);
    set_mode(1);   // 40 columns: the same
    poke_cell(23, 39, 'W', 0x07);
    ASSERT_TRUE(host_terminal_render(0));
    const bool fullwidth = strncmp(GetParam(), "linux", 5) != 0 && strncmp(GetParam(), "vt", 2) != 0;
    const HostWideGlyph w = host_wide_glyph('W', fullwidth);
    std::u32string first(1, w.first);
    if (w.mark != 0) first += w.mark;
    EXPECT_EQ(cell_text(23, 78), first);
    resizeterm(23, 80);
    EXPECT_FALSE(host_terminal_render(0));
}

TEST_P(HostTerminal, CellsTakeTheColoursTheTerminalHas)
{
    VpcMachine m;
    vpc_boot(m);
    poke_cell(0, 0, 'Y', 0x6E);   // yellow on brown
    poke_cell(0, 1, 'R', 0x70);   // black on light grey
    poke_cell(0, 2, 'N', 0x07);
    poke_cell(0, 3, 'B', 0x00);
    Pty pty(GetParam());
    open_on(pty);
    ASSERT_TRUE(host_terminal_render(0));
    struct Expect { HostColorModel model; int fg, bg; bool bold; } table[] = {
        {HostColorModel::palette256, 227, 130, false}, {HostColorModel::ansi16, 11, 3, false},
        {HostColorModel::ansi8, 3, 3, true},           {HostColorModel::mono, -1, -1, true},
    };
    const std::map<std::string, HostColorModel> models = {
        {"xterm-256color", HostColorModel::palette256}, {"tmux-256color", HostColorModel::palette256},
        {"rxvt-unicode", HostColorModel::ansi16},       {"xterm", HostColorModel::ansi8},
        {"linux", HostColorModel::ansi8},               {"screen", HostColorModel::ansi8},
        {"xterm-mono", HostColorModel::mono},           {"vt220", HostColorModel::mono},
    };
    ASSERT_EQ(models.count(GetParam()), 1u);
    ASSERT_EQ(host_terminal_color_model(), models.at(GetParam()));
    for (const Expect &e : table) {
        if (e.model != host_terminal_color_model()) continue;
        cchar_t cell;
        wchar_t w[CCHARW_MAX + 1];
        attr_t attrs;
        short pair, fg, bg;
        ASSERT_NE(mvwin_wch(stdscr, 0, 0, &cell), ERR);
        getcchar(&cell, w, &attrs, &pair, nullptr);
        EXPECT_EQ((attrs & A_BOLD) != 0, e.bold);
        EXPECT_EQ(attrs & A_REVERSE, 0u);
        if (e.model != HostColorModel::mono) {
            pair_content(pair, &fg, &bg);
            EXPECT_EQ(fg, e.fg);
            EXPECT_EQ(bg, e.bg);
        }
        ASSERT_NE(mvwin_wch(stdscr, 0, 1, &cell), ERR);
        getcchar(&cell, w, &attrs, &pair, nullptr);
        if (e.model == HostColorModel::mono) {
            EXPECT_NE(attrs & A_REVERSE, 0u);
        } else {
            pair_content(pair, &fg, &bg);
            EXPECT_EQ(fg, e.model == HostColorModel::palette256 ? 16 : 0);
            EXPECT_EQ(bg, e.model == HostColorModel::palette256 ? 248 : 7);
        }
        ASSERT_NE(mvwin_wch(stdscr, 0, 2, &cell), ERR);
        getcchar(&cell, w, &attrs, &pair, nullptr);
        EXPECT_EQ(attrs & (A_BOLD | A_REVERSE), 0u);
        if (e.model != HostColorModel::mono) {
            pair_content(pair, &fg, &bg);
            EXPECT_EQ(fg, e.model == HostColorModel::palette256 ? 248 : 7);
            EXPECT_EQ(bg, e.model == HostColorModel::palette256 ? 16 : 0);
        }
        ASSERT_NE(mvwin_wch(stdscr, 0, 3, &cell), ERR);   // black on black
        getcchar(&cell, w, &attrs, &pair, nullptr);
        if (e.model != HostColorModel::mono) {
            pair_content(pair, &fg, &bg);
            EXPECT_EQ(bg, e.model == HostColorModel::palette256 ? 16 : 0);
        }
    }
}

// A program that draws for a monochrome display (SCHERM=M, or mode 7, always one): each
// attribute looks as a monochrome adapter shows it (red bars in grey), not in its colours.
TEST_P(HostTerminal, AMonochromeScreenShowsItsAttributesAsAMonochromeAdapterDoes)
{
    const uint8_t attributes[] = {0x04, 0x0C, 0x70, 0x74, 0x00, 0x1E, 0x47, 0x07, 0x0F, 0x01, 0x6E};
    struct Case { uint8_t mode; bool told; } cases[] = {{3, true}, {7, false}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.mode);
        VpcMachine m;
        m.start_video_mode = k.mode;
        vpc_boot(m);
        for (size_t i = 0; i < sizeof attributes; ++i) poke_cell(0, (int)i, 'M', attributes[i]);
        Pty pty(GetParam());
        open_on(pty);
        host_terminal_set_mono(k.told);
        ASSERT_TRUE(host_terminal_render(0));
        for (size_t i = 0; i < sizeof attributes; ++i) {
            SCOPED_TRACE((int)attributes[i]);
            const HostCellStyle want = host_cell_style(host_mono_attribute(attributes[i]), host_terminal_color_model());
            cchar_t cell;
            wchar_t w[CCHARW_MAX + 1];
            attr_t attrs;
            short pair, fg, bg;
            ASSERT_NE(mvwin_wch(stdscr, 0, (int)i, &cell), ERR);
            getcchar(&cell, w, &attrs, &pair, nullptr);
            EXPECT_EQ((attrs & A_BOLD) != 0, want.bold);
            EXPECT_EQ((attrs & A_REVERSE) != 0, want.reverse);
            EXPECT_EQ(w[0], want.blank ? L' ' : L'M');
            if (host_terminal_color_model() == HostColorModel::mono) continue;
            pair_content(pair, &fg, &bg);
            if (!want.blank) {
                EXPECT_EQ(fg, want.fg);
            }
            EXPECT_EQ(bg, want.bg);
        }
        host_terminal_set_mono(false);
        host_terminal_close();
    }
}

TEST_P(HostTerminal, SequencesOfCommonTerminalsBecomeKeyWords)
{
    VpcMachine m;
    vpc_boot(m);
    Pty pty(GetParam());
    open_on(pty);
    struct Case { const char *bytes; std::vector<uint16_t> words; } cases[] = {
        {"\x1bOR", {0x3D00}},    {"\x1b[13~", {0x3D00}}, {"\x1b[[C", {0x3D00}},   // F3
        {"\x1b[18~", {0x4100}},  {"\x1b[19~", {0x4200}},                         // F7, F8
        {"\x1b[5~", {0x49E0}},   {"\x1b[6~", {0x51E0}},                          // PgUp, PgDn
        {"\x1b[1;2R", {0x5600}}, {"\x1b[5;5~", {0x84E0}}, {"\x1b[1;5B", {0x91E0}},
        {"\x1b[A", {0x48E0}},    {"\x1bOA", {0x48E0}},    {"\x1b[C", {0x4DE0}},
        {"a", {0x1E61}},          {"\r", {0x1C0D}},        {"\x03", {0x2E03}},
        {"\x7f", {0x0E08}},      {"\xc3\xa9", {0x0082}},  {"\x1bx", {0x2D00}},
        {"\x1b", {0x011B}},      {"xyz", {0x2D78, 0x1579, 0x2C7A}},
        {"\x1b[19~\x1b[18~q", {0x4200, 0x4100, 0x1071}},   // typed ahead: kept in order
        // A key of the terminal that no table knows is one key, refused, not a burst of
        // characters.
        {"\x1b[99~q", {0x003F, 0x1071}}, {"\x1b[1;9Zx", {0x003F, 0x2D78}}, {"\x1b[[Zq", {0x003F, 0x1071}},
        {"\x1bOzq", {0x003F, 0x1071}},   {"\x1b[5;99~\x1b[6~", {0x003F, 0x51E0}},
    };
    for (const Case &k : cases) {
        pty.type(k.bytes);
        std::deque<uint16_t> &keys = host_terminal_keys();
        keys.clear();
        for (int tries = 0; tries < 100 && keys.size() < k.words.size(); ++tries) {
            host_terminal_wait(20);
            host_terminal_read_input();
        }
        EXPECT_EQ(std::vector<uint16_t>(keys.begin(), keys.end()), k.words) << (k.bytes[0] == 0x1b ? k.bytes + 1 : k.bytes);
    }
}

// Where the program ends on it, the terminal's interrupt character (Ctrl-C unless stty set
// another, or none) is no key; elsewhere it is one.
TEST(HostTerminalInterrupt, TheInterruptCharacterEndsOnlyWhereAskedAndAsSttyHasIt)
{
    struct Case { bool ends; int intr; const char *bytes; std::vector<uint16_t> words; bool interrupted; } cases[] = {
        {true, 0x03, "a\x03" "b", {0x1E61, 0x3062}, true},
        {false, 0x03, "a\x03" "b", {0x1E61, 0x2E03, 0x3062}, false},
        {true, 0x18, "\x03\x18", {0x2E03}, true},                            // stty intr ^X
        {true, _POSIX_VDISABLE, "\x03", {0x2E03}, false},                      // stty intr undef
        {true, 0x03, "\xc3\x03", {0x003F}, true},                             // after a cut-off character
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.bytes);
        VpcMachine m;
        vpc_boot(m);
        Pty pty("xterm-256color");
        {
            int fd = open(pty.path(), O_RDWR | O_NOCTTY);
            ASSERT_GE(fd, 0);
            struct termios t;
            ASSERT_EQ(tcgetattr(fd, &t), 0);
            t.c_cc[VINTR] = (cc_t)k.intr;
            ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
            close(fd);
        }
        open_on(pty);
        host_terminal_set_interrupt_ends(k.ends);
        pty.type(k.bytes);
        std::deque<uint16_t> &keys = host_terminal_keys();
        keys.clear();
        bool interrupted = false;
        for (int tries = 0; tries < 100 && keys.size() < k.words.size(); ++tries) {
            host_terminal_wait(20);
            host_terminal_read_input();
            interrupted = host_terminal_take_interrupt() || interrupted;
        }
        host_terminal_read_input();
        interrupted = host_terminal_take_interrupt() || interrupted;
        EXPECT_EQ(std::vector<uint16_t>(keys.begin(), keys.end()), k.words);
        EXPECT_EQ(interrupted, k.interrupted);
        EXPECT_FALSE(host_terminal_take_interrupt());   // reported once
        host_terminal_set_interrupt_ends(false);
    }
}

INSTANTIATE_TEST_SUITE_P(Terminals, HostTerminal,
                         ::testing::Values("xterm-256color", "xterm", "xterm-mono", "linux", "screen",
                                           "tmux-256color", "rxvt-unicode", "vt220"),
                         [](const ::testing::TestParamInfo<const char *> &param) {
                             std::string n = param.param;
                             for (char &c : n) {
                                 if (c == '-') c = '_';
                             }
                             return n;
                         });

// Outside UTF-8: the locale's character set is the terminal's, so the screen comes in ASCII
// and the terminal's own line-drawing characters, never with a byte that an 8-bit
// character set takes for a control (0x80-0x9F).
namespace {

std::string capability(const char *name)
{
    const char *s = tigetstr((char *)name);
    if (s == nullptr || s == (char *)-1) return "";
    // Without the padding that terminfo notes as $<...>.
    std::string out;
    for (const char *p = s; *p; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            while (*p && *p != '>') ++p;
            if (!*p) break;
            continue;
        }
        out += *p;
    }
    return out;
}

// What the terminal was sent, split by whether its alternate character set was on; false
// with the reason when a byte 0x80-0x9F comes, or one beyond ASCII outside that set (unless
// beyond_ascii takes those: the characters of an 8-bit locale).
bool split_plain_output(const std::string &out, std::string &text, std::string &line_drawing, std::string &problem,
                        std::string *beyond_ascii = nullptr)
{
    const std::string on[] = {capability("smacs"), "\x1b(0", "\x0e"};
    const std::string off[] = {capability("rmacs"), "\x1b(B", "\x0f"};
    bool alternate = false;
    for (size_t i = 0; i < out.size();) {
        unsigned char b = (unsigned char)out[i];
        if (b >= 0x80 && b <= 0x9F) {
            problem = "byte " + std::to_string(b) + " at " + std::to_string(i);
            return false;
        }
        size_t matched = 0;
        for (const std::string &s : on) {
            if (matched == 0 && !s.empty() && out.compare(i, s.size(), s) == 0) {
                alternate = true;
                matched = s.size();
            }
        }
        for (const std::string &s : off) {
            if (matched == 0 && !s.empty() && out.compare(i, s.size(), s) == 0) {
                alternate = false;
                matched = s.size();
            }
        }
        if (matched != 0) {
            i += matched;
            continue;
        }
        if (b == 0x1B && i + 1 < out.size() && out[i + 1] == '[') {
            i += 2;
            while (i < out.size() && !(out[i] >= 0x40 && out[i] <= 0x7E)) ++i;
            ++i;
            continue;
        }
        if (b == 0x1B) {
            i += i + 2 < out.size() && (out[i + 1] == '(' || out[i + 1] == ')') ? 3 : 2;
            continue;
        }
        if (b < 0x20 || b == 0x7F) {
            ++i;
            continue;
        }
        if (!alternate && b >= 0x80 && beyond_ascii != nullptr) {
            *beyond_ascii += (char)b;
            ++i;
            continue;
        }
        if (!alternate && b >= 0x80) {
            problem = "byte " + std::to_string(b) + " outside the alternate character set at " + std::to_string(i);
            return false;
        }
        (alternate ? line_drawing : text) += (char)b;
        ++i;
    }
    return true;
}

struct CellLook {
    char32_t ch;
    bool alternate;
};
CellLook cell_look(int y, int x)
{
    cchar_t cell;
    if (mvwin_wch(stdscr, y, x, &cell) == ERR) return {U'?', false};
    wchar_t w[CCHARW_MAX + 1];
    attr_t attrs;
    short pair;
    getcchar(&cell, w, &attrs, &pair, nullptr);
    return {(char32_t)w[0], (attrs & A_ALTCHARSET) != 0};
}

void use_locale(const char *locale)
{
    setenv("LC_ALL", locale, 1);
    ASSERT_NE(setlocale(LC_CTYPE, ""), nullptr) << locale << " is missing: scripts/test makes it";
}

using LocaleAndTerm = std::tuple<const char *, const char *>;
class HostTerminalOutsideUtf8 : public ::testing::TestWithParam<LocaleAndTerm> {};

}  // namespace

TEST_P(HostTerminalOutsideUtf8, EveryByteValueIsAsciiOrALineDrawingCharacterAndNoneIsAControl)
{
    use_locale(std::get<0>(GetParam()));
    for (uint8_t mode : {(uint8_t)3, (uint8_t)1}) {
        SCOPED_TRACE(mode == 3 ? "80 columns" : "40 columns");
        VpcMachine m;
        vpc_boot(m);
        if (mode != 3) set_mode(mode);
        all_bytes_on_screen();
        Pty pty(std::get<1>(GetParam()));
        open_on(pty);
        EXPECT_STRNE(nl_langinfo(CODESET), "UTF-8");
        ASSERT_TRUE(host_terminal_render(0));
        std::string text, line_drawing, problem;
        EXPECT_TRUE(split_plain_output(pty.drain(), text, line_drawing, problem)) << problem;
        if (!capability("smacs").empty()) {
            EXPECT_FALSE(line_drawing.empty());
        }
        // Each in its place on curses' screen, as ASCII or the line-drawing character, and
        // blank only where the PC shows nothing.
        for (int c = 0; c < 256; ++c) {
            int y = c / 16, x = 20 + c % 16;
            HostPlainGlyph want[2] = {host_plain_narrow_glyph((uint8_t)c), {' ', false}};
            if (mode != 3) {
                HostPlainWideGlyph w = host_plain_wide_glyph((uint8_t)c);
                want[0] = w.left;
                want[1] = w.right;
                x *= 2;
            }
            for (int half = 0; half < (mode == 3 ? 1 : 2); ++half) {
                CellLook got = cell_look(y, x + half);
                EXPECT_EQ(got.ch, (char32_t)want[half].ch) << c;
                EXPECT_EQ(got.alternate, want[half].line_drawing) << c;
            }
            if (!want[0].line_drawing && want[0].ch != ' ') {
                EXPECT_NE(text.find(want[0].ch), std::string::npos) << c;
            }
        }
        host_terminal_close();
    }
}

namespace {

// A log with every byte value, then every one of them again in mosaic mode.
std::string every_byte_log()
{
    std::string log = "\x0c";
    for (int b = 0; b < 256; ++b) log += (char)b;
    log += "\x0c\x1bQ";
    for (int b = 0; b < 256; ++b) log += (char)b;
    return log;
}

std::vector<uint8_t> compared_memory;
int cells_compared = 0;
std::string log_mismatches;

// At each look at the keyboard: the terminal brought up to date, and every cell the PC shows
// is something on it.
void render_and_compare()
{
    ASSERT_TRUE(host_terminal_render(0));
    const uint8_t *memory = vpc_memory() + 0xB8000;
    std::vector<uint8_t> now(memory, memory + 2 * vpc_rows() * vpc_columns());
    if (now == compared_memory) return;
    compared_memory = now;
    bool wide = vpc_columns() <= 40;
    for (int r = 0; r < vpc_rows(); ++r) {
        for (int c = 0; c < vpc_columns(); ++c) {
            uint16_t cell = vpc_cell(r, c);
            uint8_t ch = (uint8_t)cell, at = (uint8_t)(cell >> 8);
            if (host_narrow_glyph(ch) == U' ' || host_cell_style(at & 0x7F, host_terminal_color_model()).blank) continue;
            ++cells_compared;
            int x = wide ? 2 * c : c;
            bool blank = cell_look(r, x).ch == U' ' && (!wide || cell_look(r, x + 1).ch == U' ');
            if (blank && log_mismatches.size() < 2000) {
                log_mismatches += "row " + std::to_string(r) + " col " + std::to_string(c) + " byte " +
                                  std::to_string(ch) + " is blank\n";
            }
        }
    }
}

using LocaleAndMode = std::tuple<const char *, const char *>;
class PaginoOutsideUtf8 : public ::testing::TestWithParam<LocaleAndMode> {};

}  // namespace

TEST_P(PaginoOutsideUtf8, EveryByteValueOfALogStillShowsAsSomething)
{
    use_locale(std::get<0>(GetParam()));
    char dir[] = "/tmp/kz_plain_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string log_path = std::string(dir) + "/ALL.LOG";
    {
        FILE *f = fopen(log_path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        const std::string log = every_byte_log();
        fwrite(log.data(), 1, log.size(), f);
        fclose(f);
    }
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir), 0);
    vpc_boot(VpcMachine());
    vpc_script_keys({VPC_KEY_PGDN, VPC_KEY_PGDN, VPC_KEY_F3});
    Pty pty("xterm-256color");
    open_on(pty);
    vpc_set_host_hooks({render_and_compare, nullptr});
    VpcRunResult run = vpc_run_main(pagino_main, "PAGINO", {"ALL.LOG", std::get<1>(GetParam())});
    vpc_set_host_hooks({nullptr, nullptr});
    EXPECT_EQ(chdir(cwd), 0);
    unlink(log_path.c_str());
    rmdir(dir);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(log_mismatches, "");
    EXPECT_GT(cells_compared, 300);
    std::string text, line_drawing, problem;
    EXPECT_TRUE(split_plain_output(pty.drain(), text, line_drawing, problem)) << problem;
    // The frame's half blocks and the mosaic cells.
    EXPECT_NE(line_drawing.find((char)(ACS_CKBOARD & A_CHARTEXT)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Plain, HostTerminalOutsideUtf8,
                         ::testing::Combine(::testing::Values("C", "nl_NL.ISO-8859-1"),
                                            ::testing::Values("xterm-256color", "linux", "vt220", "screen", "xterm-mono")),
                         [](const ::testing::TestParamInfo<LocaleAndTerm> &param) {
                             std::string n = std::string(std::get<0>(param.param)) + "_" + std::get<1>(param.param);
                             for (char &c : n) {
                                 if (!isalnum((unsigned char)c)) c = '_';
                             }
                             return n;
                         });

INSTANTIATE_TEST_SUITE_P(Plain, PaginoOutsideUtf8,
                         ::testing::Combine(::testing::Values("C", "nl_NL.ISO-8859-1"), ::testing::Values("/S0", "/S1", "/S2")),
                         [](const ::testing::TestParamInfo<LocaleAndMode> &param) {
                             std::string n = std::string(std::get<0>(param.param)) + "_" + (std::get<1>(param.param) + 1);
                             for (char &c : n) {
                                 if (!isalnum((unsigned char)c)) c = '_';
                             }
                             return n;
                         });

namespace {

VtScreen picture_screen;

bool picture_cell(int row, int col, bool flash_visible, bool revealed, VtTerminalCell &out)
{
    return vt_terminal_cell(picture_screen, row, col, flash_visible, revealed, out);
}
unsigned long picture_version() { return 1; }
bool picture_flashes() { return false; }

}  // namespace

// The Videotex picture outside UTF-8: the UK set's signs as the locale's own characters where
// it has them as a character of one byte (never one of 0x80-0x9F, which terminals take for
// controls), else as the terminal's ASCII and line-drawing stand-ins.
TEST(VideotexPictureOutsideUtf8, EachSignIsTheLocalesOwnCharacterOrTheNearestStandIn)
{
    const struct {
        const char *locale;
        char32_t signs[6];          // what curses holds for the page's cells 1-6 (the last: a line)
        const char *beyond_ascii;   // the bytes of the locale's own characters, as sent
    } locales[] = {
        {"C", {U'L', U'%', U'%', U'<', U'/', U'x'}, ""},
        {"nl_NL.ISO-8859-1", {U'\u00a3', U'\u00bd', U'\u00bc', U'\u00be', U'\u00f7', U'x'}, "\xa3\xbd\xbc\xbe\xf7"},
        // Its division sign is the byte 0x9F, and it lacks the others.
        {"ru_RU.KOI8-R", {U'L', U'%', U'%', U'<', U'/', U'x'}, ""},
    };
    // Red pound, half, quarter, three quarters, division, double bar; then a full mosaic.
    const std::string log = "\x1b" "A#\\{}~|\x1bQ\x7f";
    for (const auto &l : locales) {
        SCOPED_TRACE(l.locale);
        use_locale(l.locale);
        VtPage page;
        vt_clear(page);
        for (char c : log) vt_feed(page, (uint8_t)c);
        vt_draw(page, picture_screen);
        VpcMachine m;
        vpc_boot(m);
        Pty pty("xterm-256color");
        open_on(pty);
        host_terminal_set_picture({picture_cell, picture_version, picture_flashes});
        ASSERT_TRUE(host_terminal_render(0));
        for (int k = 0; k < 6; ++k) {
            const CellLook got = cell_look(0, page_column + 1 + k);
            EXPECT_EQ((uint32_t)got.ch, (uint32_t)l.signs[k]) << "cell " << k + 1;
            EXPECT_EQ(got.alternate, k == 5) << "cell " << k + 1;
        }
        const CellLook block = cell_look(0, page_column + 8);
        EXPECT_TRUE(block.alternate) << "the mosaic through the line-drawing set";
        std::string text, line_drawing, problem, beyond;
        EXPECT_TRUE(split_plain_output(pty.drain(), text, line_drawing, problem, &beyond)) << problem;
        EXPECT_EQ(beyond, l.beyond_ascii);
        host_terminal_set_picture({nullptr, nullptr, nullptr});
        host_terminal_close();
    }
}
