#include "pc/host/tty_screen.h"

#include <curses.h>
#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <limits.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>
#include <wchar.h>

#include <vector>

#include "pc/picture/cell_glyphs.h"
#include "pc/host/key_wait.h"
#include "pc/host/keys.h"
#include "pc/texts/catalogue.h"
#include "pc/texts/message_text.h"
#include "pc/virtual/vpc.h"

namespace {

// Key codes for the sequences we teach curses (curses keeps key codes in 16 bits, and its
// own extended keys start just above KEY_MAX).
constexpr int PRIVATE_KEY_BASE = 0x2000;
constexpr uint32_t NOT_SHOWN = 0xFFFFFFFFu;
// The picture's colour pairs come after the PC's (1 to 128).
constexpr int PICTURE_PAIR_BASE = 129;
constexpr uint32_t FLASH_OFF_BIT = 0x10000u;
// A key ring of its own beyond the BIOS's fifteen: a long burst of keys is not lost.
constexpr size_t MAX_QUEUED_KEYS = 4096;

struct Look {
    attr_t attrs;
    short pair;
    bool blank;
};

SCREEN *curses_screen = nullptr;
FILE *tty_out = nullptr;
FILE *tty_in = nullptr;
bool is_open = false;
HostColorModel model = HostColorModel::mono;
Look looks[128];
bool fullwidth = true;
// The locale's character set is UTF-8: glyphs in Unicode; otherwise ASCII and the
// terminal's line-drawing set.
bool unicode = true;

std::vector<uint32_t> shown;
// Video memory as last rendered, for a quick look whether anything changed at all.
std::vector<uint8_t> shown_memory;
bool any_flashing = false;
bool shown_flash_off = false;
int shown_rows = -1, shown_cols = -1;
// The program draws for a monochrome display; the screen was last shown as one.
bool mono_screen = false, shown_mono = false;
bool redraw_all = true;
bool message_shown = false;
int message_lines = -1, message_cols = -1;
int cursor_state = -1;          // -1 not yet set, 0 hidden, 1 shown
int cursor_y = -1, cursor_x = -1;

std::deque<uint16_t> keys;

constexpr uint16_t REVEAL_KEY = 0x3C00;   // F2
void (*reveal_cells)(uint16_t *cells, int rows, int columns) = nullptr;
bool revealing = false;
std::vector<uint16_t> revealed_screen;

// A picture of the page of its own, drawn where the program's page cells are.
HostPicture picture = {nullptr, nullptr, nullptr};
std::vector<VtTerminalCell> shown_picture;
unsigned long shown_picture_version = 0;
bool shown_picture_flash = true;
// The picture's eight colours on each of eight backgrounds.
Look picture_looks[8][8];

// The terminal's interrupt character as the terminal had it set before it was taken over.
bool interrupt_ends = false;
int interrupt_char = -1;
bool interrupt_typed = false;

// The terminal has a screen of its own for the program (an alternate screen), which the
// shell's screen comes back over at the end.
bool own_screen = true;

// The terminal's modes as they were found, put back at the end.
struct termios shell_modes;
bool have_shell_modes = false;
// A signal ends the program: nothing more waits for a terminal that does not take output.
volatile sig_atomic_t giving_up = 0;

// A resize is taken in here, measured on the terminal itself, before keys are read: curses,
// told of it, would measure the window on its output (which may be the file in memory then)
// and bring the screen up to date at once, in pieces.
struct sigaction curses_winch;
volatile sig_atomic_t resized = 0;

// Written to by signal handlers, so that a wait that is about to begin ends at once.
int wake_pipe[2] = {-1, -1};

void on_winch(int)
{
    resized = 1;
    host_terminal_interrupt_wait();
}


void open_wake_pipe()
{
    if (wake_pipe[0] >= 0) return;
    if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0) wake_pipe[0] = wake_pipe[1] = -1;
}

void drain_wake_pipe()
{
    char buf[64];
    if (wake_pipe[0] >= 0) {
        while (read(wake_pipe[0], buf, sizeof buf) > 0) {
        }
    }
}

// curses sends an update in pieces of its own small buffer. While it updates the screen,
// its output descriptor is a file in memory instead, and the whole update then goes to the
// terminal in one write().
int output_fd = -1;      // curses' output: the terminal, or the memory file during an update
int terminal_fd = -1;    // the terminal itself
int update_fd = -1;      // the memory file
bool capturing = false;
std::vector<char> update_bytes;

void open_update_capture()
{
    output_fd = fileno(tty_out);
    terminal_fd = fcntl(output_fd, F_DUPFD_CLOEXEC, 0);
    update_fd = memfd_create("kz-terminal-update", MFD_CLOEXEC);
    if (terminal_fd < 0 || update_fd < 0) {
        if (terminal_fd >= 0) close(terminal_fd);
        if (update_fd >= 0) close(update_fd);
        terminal_fd = update_fd = -1;
    }
}

void begin_update()
{
    if (update_fd < 0 || capturing) return;
    capturing = dup3(update_fd, output_fd, O_CLOEXEC) >= 0;
}

// Puts the terminal back under curses' output; the update is sent when send is true.
// Returns how many bytes curses wrote meanwhile.
off_t end_update(bool send = true)
{
    if (!capturing) return 0;
    dup3(terminal_fd, output_fd, O_CLOEXEC);
    capturing = false;
    off_t size = lseek(update_fd, 0, SEEK_CUR);
    if (send && size > 0) {
        update_bytes.resize((size_t)size);
        ssize_t got = pread(update_fd, update_bytes.data(), (size_t)size, 0);
        const char *p = update_bytes.data();
        size_t left = got > 0 ? (size_t)got : 0;
        while (left > 0) {
            ssize_t n = write(terminal_fd, p, left);
            if (n < 0 && errno == EINTR && !giving_up) continue;
            if (n <= 0) break;
            p += n;
            left -= (size_t)n;
            // A signal that ends the program cuts short a write the terminal holds up; the
            // goodbye, sent without blocking, goes out as far as the terminal takes it.
            if (giving_up && (fcntl(terminal_fd, F_GETFL) & O_NONBLOCK) == 0) break;
        }
    }
    if (ftruncate(update_fd, 0) != 0 || lseek(update_fd, 0, SEEK_SET) != 0) {
        // A file in memory that cannot be emptied: send straight from now on.
        close(update_fd);
        update_fd = -1;
    }
    return size;
}

void close_update_capture()
{
    end_update(false);
    if (terminal_fd >= 0) close(terminal_fd);
    if (update_fd >= 0) close(update_fd);
    terminal_fd = update_fd = output_fd = -1;
}

void watch_resizes()
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_winch;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &sa, &curses_winch);
}

bool input_waiting()
{
    struct pollfd p;
    p.fd = fileno(tty_in);
    p.events = POLLIN;
    p.revents = 0;
    return poll(&p, 1, 0) > 0;
}

void queue_key(uint16_t word)
{
    if (word == REVEAL_KEY && (reveal_cells != nullptr || picture.cell != nullptr)) {
        revealing = !revealing;
        shown_memory.clear();
        return;
    }
    if (keys.size() < MAX_QUEUED_KEYS) keys.push_back(word);
}

bool utf8_locale()
{
    const char *codeset = nl_langinfo(CODESET);
    return codeset != nullptr && (strcmp(codeset, "UTF-8") == 0 || strcmp(codeset, "utf8") == 0);
}

// Terminals without fonts for the fullwidth forms: consoles and hardware terminals.
bool has_fullwidth_fonts(const char *term)
{
    static const char *const NARROW[] = {"linux", "vt", "cons", "mach", "wsvt", "sun", "pcansi", "ansi", "hurd"};
    for (const char *prefix : NARROW) {
        if (strncmp(term, prefix, strlen(prefix)) == 0) return false;
    }
    return true;
}

void set_up_colors()
{
    if (has_colors()) start_color();
    model = host_color_model(COLORS, COLOR_PAIRS, has_colors());
    if (model == HostColorModel::ansi8) assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int a = 0; a < 128; ++a) {
        HostCellStyle s = host_cell_style((uint8_t)a, model);
        Look &look = looks[a];
        look.attrs = A_NORMAL;
        if (s.bold) look.attrs |= A_BOLD;
        if (s.reverse) look.attrs |= A_REVERSE;
        look.blank = s.blank;
        look.pair = 0;
        if (model == HostColorModel::mono) continue;
        int fg = a & 0x0F, bg = (a >> 4) & 0x07;
        if (model == HostColorModel::ansi8) {
            // Pair 0 is light grey on black (attribute 7); black on black takes its number.
            int index = (fg & 7) + 8 * bg;
            look.pair = (short)(index == 7 ? 0 : index == 0 ? 7 : index);
            if (look.pair != 0) init_pair(look.pair, (short)s.fg, (short)s.bg);
        } else {
            look.pair = (short)(1 + fg + 16 * bg);
            init_pair(look.pair, (short)s.fg, (short)s.bg);
        }
    }
}

// The picture's colours at full intensity: the terminal's own 24-bit colour where it has
// it, else the 256-colour palette's (which holds all eight exactly) or the sixteen's bright
// ones; with fewer pairs, the PC's brightest looks.
void set_up_picture_colors()
{
    static const int PALETTE256[8] = {16, 196, 46, 226, 21, 201, 51, 231};
    static const int ANSI16[8] = {0, 9, 10, 11, 12, 13, 14, 15};
    const bool direct = has_colors() && COLORS >= 0x1000000;
    const bool own_pairs = (direct || model == HostColorModel::palette256 || model == HostColorModel::ansi16) &&
                           COLOR_PAIRS >= PICTURE_PAIR_BASE + 64;
    for (int fg = 0; fg < 8; ++fg) {
        for (int bg = 0; bg < 8; ++bg) {
            Look &look = picture_looks[fg][bg];
            if (!own_pairs) {
                // The VGA numbers its colours blue, green, red; the picture red, green, blue.
                const int vga_fg = ((fg & 1) << 2) | (fg & 2) | ((fg & 4) >> 2);
                const int vga_bg = ((bg & 1) << 2) | (bg & 2) | ((bg & 4) >> 2);
                look = looks[(vga_fg == 0 ? 0 : vga_fg | 8) | vga_bg << 4];
                continue;
            }
            look.attrs = A_NORMAL;
            look.blank = fg == bg;
            look.pair = (short)(PICTURE_PAIR_BASE + fg + 8 * bg);
            if (direct) {
                init_extended_pair(look.pair, (int)VT_RGB[fg], (int)VT_RGB[bg]);
            } else if (model == HostColorModel::palette256) {
                init_pair(look.pair, (short)PALETTE256[fg], (short)PALETTE256[bg]);
            } else {
                init_pair(look.pair, (short)ANSI16[fg], (short)ANSI16[bg]);
            }
        }
    }
}

void teach_key_sequences()
{
    const std::vector<HostKeySequence> &sequences = host_key_sequences();
    for (size_t i = 0; i < sequences.size(); ++i) {
        const char *seq = sequences[i].sequence.c_str();
        if (key_defined(seq) == 0) define_key(seq, PRIVATE_KEY_BASE + (int)i);
    }
}

void put(int y, int x, char32_t ch, char32_t mark, const Look &look)
{
    wchar_t text[3] = {(wchar_t)ch, (wchar_t)mark, 0};
    cchar_t cell;
    setcchar(&cell, text, look.attrs, look.pair, nullptr);
    // The bottom-right cell reports ERR (the cursor cannot advance) but is stored.
    mvwadd_wch(stdscr, y, x, &cell);
}

void put_plain(int y, int x, HostPlainGlyph g, const Look &look)
{
    wchar_t text[2] = {(wchar_t)(unsigned char)g.ch, 0};
    cchar_t cell;
    // curses sends a line-drawing character through the terminal's alternate character
    // set, or its ASCII stand-in where terminfo gives the terminal none.
    setcchar(&cell, text, look.attrs | (g.line_drawing ? A_ALTCHARSET : A_NORMAL), look.pair, nullptr);
    mvwadd_wch(stdscr, y, x, &cell);
}

void draw_plain_cell(int row, int col, uint8_t ch, const Look &look, bool blank, bool wide)
{
    const HostPlainGlyph space = {' ', false};
    if (!wide) {
        put_plain(row, col, blank ? space : host_plain_narrow_glyph(ch), look);
        return;
    }
    HostPlainWideGlyph g = blank ? HostPlainWideGlyph{space, space} : host_plain_wide_glyph(ch);
    put_plain(row, 2 * col, g.left, look);
    put_plain(row, 2 * col + 1, g.right, look);
}

void draw_cell(int row, int col, uint8_t ch, uint8_t attribute, bool flash_off, bool wide)
{
    const Look &look = looks[attribute & 0x7F];
    bool blank = flash_off || look.blank;
    if (!unicode) {
        draw_plain_cell(row, col, ch, look, blank, wide);
        return;
    }
    if (!wide) {
        put(row, col, blank ? U' ' : host_narrow_glyph(ch), 0, look);
        return;
    }
    HostWideGlyph g = blank ? HostWideGlyph{U' ', U' ', 0} : host_wide_glyph(ch, fullwidth);
    if (g.second == 0) {
        put(row, 2 * col, g.first, g.mark, look);
    } else {
        put(row, 2 * col, g.first, 0, look);
        put(row, 2 * col + 1, g.second, 0, look);
    }
}

void draw_picture_text(int y, int x, char32_t text, const Look &look)
{
    if (look.blank) text = U' ';
    if (unicode) {
        put(y, x, text, 0, look);
    } else {
        // The picture gives code page 437 stand-ins here, for the terminal's plain glyphs.
        put_plain(y, x, host_plain_narrow_glyph((uint8_t)text), look);
    }
}

void draw_picture_cell(int row, int col, const VtTerminalCell &cell, bool wide)
{
    const Look &look = picture_looks[cell.fg & 7][cell.bg & 7];
    if (!wide) {
        draw_picture_text(row, col, cell.text[0], look);
        return;
    }
    draw_picture_text(row, 2 * col, cell.text[0], look);
    draw_picture_text(row, 2 * col + 1, cell.text[1], look);
}

void set_cursor_visible(bool visible)
{
    int state = visible ? 1 : 0;
    if (cursor_state == state) return;
    curs_set(state);
    cursor_state = state;
}

// Text on the screen from the top left, its lines broken between words so that no word is
// cut in a narrow window (curses itself breaks lines at the window's edge, inside words).
void show_wrapped(const char *text)
{
    int y = 0, x = 0;
    const char *p = text;
    while (*p != '\0' && y < LINES) {
        if (*p == '\n') {
            ++y;
            x = 0;
            ++p;
            continue;
        }
        if (*p == ' ') {
            ++p;
            continue;
        }
        int len = (int)strcspn(p, " \n");
        if (x > 0 && x + 1 + len > COLS) {
            ++y;
            x = 0;
            if (y >= LINES) break;
        }
        if (x > 0) ++x;
        int room = COLS - x;
        mvwaddnstr(stdscr, y, x, p, len < room ? len : room);
        x += len < room ? len : room;
        p += len;
    }
}

void show_too_small(int rows, int cols_needed)
{
    if (message_shown && message_lines == LINES && message_cols == COLS) return;
    begin_update();
    set_cursor_visible(false);
    end_update();
    werase(stdscr);
    attr_t none = A_NORMAL;
    wattr_set(stdscr, none, 0, nullptr);
    char text[256];
    snprintf(text, sizeof text,
             TR("Het venster is te klein.\n"
                "Nodig zijn %d kolommen en %d regels; dit venster heeft er %d en %d.\n"
                "Maak het venster groter, of druk op F3 om te stoppen."),
             cols_needed, rows, COLS, LINES);
    show_wrapped(text);
    leaveok(stdscr, TRUE);
    clearok(curscr, TRUE);
    begin_update();
    wrefresh(stdscr);
    end_update();
    message_shown = true;
    message_lines = LINES;
    message_cols = COLS;
}

// The rest of an escape sequence that curses does not know (a key of this terminal that the
// PC has not got), after its Esc and introducer: true when it was one, now read.
// A lone Esc O stays Alt-O.
bool skip_unknown_sequence(int introducer)
{
    int c = wgetch(stdscr);
    if (c == ERR) return introducer == '[';
    if (c >= KEY_MIN) {
        ungetch(c);
        return introducer == '[';
    }
    if (introducer == '[' && c == '[') {   // the Linux console's CSI [ letter
        c = wgetch(stdscr);
        if (c != ERR && !(c >= 0x40 && c <= 0x7E)) ungetch(c);
        return true;
    }
    // Parameters and intermediates, then the final character.
    while (c >= 0x20 && c <= 0x3F) {
        c = wgetch(stdscr);
        if (c == ERR) return true;
        if (c >= KEY_MIN) {
            ungetch(c);
            return true;
        }
    }
    if (!(c >= 0x40 && c <= 0x7E)) ungetch(c);
    return true;
}

// Characters typed, in the locale's encoding, byte by byte (curses would hold back a key
// that comes after a byte it cannot decode until the next one is typed). A byte that
// neither begins nor continues a character is one refused key, and the bytes after it are
// read afresh.
std::string typed_bytes;   // the start of a character

void refuse_typed_bytes()
{
    if (typed_bytes.empty()) return;
    typed_bytes.clear();
    queue_key(host_unknown_key());
}

void take_typed_byte(unsigned char b)
{
    if (interrupt_ends && b == interrupt_char && typed_bytes.empty()) {
        interrupt_typed = true;
        return;
    }
    typed_bytes += (char)b;
    wchar_t w = 0;
    mbstate_t state{};
    size_t n = mbrtowc(&w, typed_bytes.data(), typed_bytes.size(), &state);
    if (n == (size_t)-2 && typed_bytes.size() < MB_LEN_MAX) return;
    if (n == (size_t)-1 || n == (size_t)-2) {
        const bool broke_off = typed_bytes.size() > 1;
        refuse_typed_bytes();
        if (broke_off) take_typed_byte(b);   // it may begin a character of its own
        return;
    }
    typed_bytes.clear();
    queue_key(host_char_key((char32_t)w));
}

void take_key_code(int code)
{
    const std::vector<HostKeySequence> &sequences = host_key_sequences();
    uint16_t word;
    if (code == KEY_RESIZE) {
        redraw_all = true;
    } else if (code >= PRIVATE_KEY_BASE && code < PRIVATE_KEY_BASE + (int)sequences.size()) {
        queue_key(sequences[(size_t)(code - PRIVATE_KEY_BASE)].word);
    } else if (host_curses_key(code, keyname(code), word)) {
        queue_key(word);
    }
}

// Esc that curses did not make a key of: Alt with a letter or digit (Esc followed at once
// by the character), a key that no table knows, or Esc itself.
void take_escape()
{
    int next = wgetch(stdscr);
    if ((next == '[' || next == 'O') && skip_unknown_sequence(next)) {
        queue_key(host_unknown_key());
        return;
    }
    uint16_t word;
    if (next != ERR && next < KEY_MIN && host_alt_key((char32_t)next, word)) {
        queue_key(word);
        return;
    }
    if (next != ERR) ungetch(next);
    queue_key(host_char_key(0x1B));
}

}  // namespace

bool host_terminal_open(const char *tty_path, std::string &error)
{
    if (is_open) return true;
    // The system ran out of something: that is what the user is told, not that there is
    // no terminal or that its type is unknown.
    auto short_of = [&](int err) {
        const char *cause = resource_shortage(err);
        if (cause != nullptr) error = formatted(TR("De terminal (%s) kan niet gebruikt worden: %s."), tty_path, cause);
        return cause != nullptr;
    };
    int fd = open(tty_path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 || !isatty(fd)) {
        const int err = errno;
        if (fd >= 0) close(fd);
        if (fd < 0 && short_of(err)) return false;
        error = formatted(TR("Geen terminal (%s): het scherm kan nergens getoond worden."), tty_path);
        return false;
    }
    interrupt_char = -1;
    have_shell_modes = tcgetattr(fd, &shell_modes) == 0;
    if (have_shell_modes && shell_modes.c_cc[VINTR] != _POSIX_VDISABLE) interrupt_char = shell_modes.c_cc[VINTR];
    int in_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    tty_out = fdopen(fd, "w");
    tty_in = in_fd >= 0 ? fdopen(in_fd, "r") : nullptr;
    if (tty_out == nullptr || tty_in == nullptr) {
        const int err = errno;
        if (tty_out != nullptr) fclose(tty_out); else close(fd);
        if (tty_in != nullptr) fclose(tty_in); else if (in_fd >= 0) close(in_fd);
        tty_out = tty_in = nullptr;
        if (!short_of(err)) error = formatted(TR("De terminal (%s) kan niet gebruikt worden."), tty_path);
        return false;
    }
    // The locale says what the terminal's character set is.
    setlocale(LC_CTYPE, "");
    unicode = utf8_locale();
    const char *term = getenv("TERM");
    if (term == nullptr || *term == '\0') {
        error = TR("Onbekend terminaltype: TERM is niet gezet.");
        return false;
    }
    // curses reads the terminal's description from a file: a descriptor must be free.
    const int spare = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (spare < 0 && short_of(errno)) return false;
    if (spare >= 0) close(spare);
    errno = 0;
    curses_screen = newterm(term, tty_out, tty_in);
    if (curses_screen == nullptr) {
        if (!short_of(errno)) error = formatted(TR("Onbekend terminaltype \"%s\" (TERM)."), term);
        return false;
    }
    set_term(curses_screen);
    const char *rmcup = tigetstr((char *)"rmcup");
    own_screen = rmcup != nullptr && rmcup != (char *)-1 && *rmcup != '\0';
    const char *cup = tigetstr((char *)"cup");
    if (cup == nullptr || cup == (char *)-1) {
        endwin();
        delscreen(curses_screen);
        curses_screen = nullptr;
        error = formatted(TR("Terminaltype \"%s\" kan geen scherm tonen: de cursor is er niet te plaatsen."), term);
        return false;
    }
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    // An update is never cut short by keys typed meanwhile: it goes out whole.
    typeahead(-1);
    set_escdelay(25);
    fullwidth = has_fullwidth_fonts(term);
    set_up_colors();
    set_up_picture_colors();
    teach_key_sequences();
    watch_resizes();
    open_wake_pipe();
    open_update_capture();
    is_open = true;
    cursor_state = -1;
    redraw_all = true;
    message_shown = false;
    return true;
}

void host_terminal_close()
{
    if (!is_open) return;
    is_open = false;
    const int fd = terminal_fd >= 0 ? terminal_fd : fileno(tty_out);
    // Ending on a signal: the terminal gets what it takes at once.
    if (giving_up) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    // curses' goodbye goes out through the update's own write, which a signal can cut short,
    // and the modes are put back here (curses' own attempt meets the file in memory).
    begin_update();
    endwin();
    // Without a screen of its own the last screen stays, the cursor on its bottom line:
    // the shell goes on below it.
    if (!own_screen) fputs("\r\n", tty_out);
    fflush(tty_out);
    end_update();
    if (have_shell_modes) {
        while (tcsetattr(fd, giving_up ? TCSANOW : TCSADRAIN, &shell_modes) != 0 && errno == EINTR) {
        }
    }
    close_update_capture();
    // curses' own handler again, so that a terminal opened later chains to it, not to ours.
    sigaction(SIGWINCH, &curses_winch, nullptr);
}

void host_terminal_give_up_waiting() { giving_up = 1; }

bool host_terminal_is_open() { return is_open; }

HostColorModel host_terminal_color_model() { return model; }

bool host_terminal_flashing() { return any_flashing || (picture.flashes != nullptr && picture.flashes()); }

void host_terminal_set_picture(const HostPicture &p)
{
    picture = p;
    shown_memory.clear();
}

void host_terminal_redraw_all() { redraw_all = true; }

void host_terminal_set_mono(bool mono) { mono_screen = mono; }

void host_terminal_set_reveal(void (*reveal)(uint16_t *cells, int rows, int columns), bool on)
{
    reveal_cells = reveal;
    revealing = on && reveal != nullptr;
    shown_memory.clear();
}

bool host_terminal_render(int64_t now_ms)
{
    if (!is_open) return true;
    int rows = vpc_rows(), cols = vpc_columns();
    bool wide = cols <= 40;
    int cols_needed = wide ? 2 * cols : cols;
    // A window of 24 rows, the size most terminals open at, shows a 25-row screen but for
    // its last row (PAGINO's status line).
    const int rows_needed = rows == 25 ? 24 : rows;
    if (COLS < cols_needed || LINES < rows_needed) {
        show_too_small(rows_needed, cols_needed);
        return false;
    }
    if (LINES < rows) rows = LINES;
    const bool mono = mono_screen || vpc_video_mode() == 7;
    if (redraw_all || message_shown || rows != shown_rows || cols != shown_cols || mono != shown_mono) {
        werase(stdscr);
        if (redraw_all || message_shown) clearok(curscr, TRUE);
        shown.assign((size_t)(rows * cols), NOT_SHOWN);
        shown_picture.clear();
        shown_memory.clear();
        shown_rows = rows;
        shown_cols = cols;
        shown_mono = mono;
        redraw_all = false;
        message_shown = false;
        cursor_y = cursor_x = -1;
    }
    bool flash_off = (now_ms / HOST_FLASH_PHASE_MS) % 2 == 1;
    const uint8_t *memory = vpc_memory() + (vpc_video_mode() == 7 ? 0xB0000 : 0xB8000);
    size_t bytes = (size_t)(vpc_rows() * cols * 2);
    VpcCursor cur = vpc_cursor();
    bool visible = cur.visible() && cur.row < rows && cur.col < cols;
    int y = visible ? cur.row : -1, x = visible ? (wide ? 2 * cur.col : cur.col) : -1;
    // Revealed cells can change where video memory does not (a monochrome screen leaves them
    // blank): every cell is looked at.
    const bool picture_flash = vt_flash_visible(now_ms);
    const bool picture_same = picture.cell == nullptr ||
                              (picture.version() == shown_picture_version &&
                               (!picture.flashes() || picture_flash == shown_picture_flash));
    if (!revealing && picture_same && shown_memory.size() == bytes && memcmp(shown_memory.data(), memory, bytes) == 0 &&
        (!any_flashing || flash_off == shown_flash_off) && y == cursor_y && x == cursor_x) {
        return true;
    }
    shown_memory.assign(memory, memory + bytes);
    shown_flash_off = flash_off;
    if (picture.cell != nullptr) {
        shown_picture_version = picture.version();
        shown_picture_flash = picture_flash;
        if (shown_picture.size() != (size_t)(rows * cols)) shown_picture.assign((size_t)(rows * cols), VtTerminalCell{{0, 0}, 0, 0});
    }
    if (revealing) {
        revealed_screen.resize((size_t)(rows * cols));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) revealed_screen[(size_t)(r * cols + c)] = vpc_cell(r, c);
        reveal_cells(revealed_screen.data(), rows, cols);
    }
    any_flashing = false;
    bool changed = false;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            VtTerminalCell drawn;
            if (picture.cell != nullptr && picture.cell(r, c, picture_flash, revealing, unicode, drawn)) {
                VtTerminalCell &was = shown_picture[(size_t)(r * cols + c)];
                // The PC's cell beneath is not drawn: it counts as never shown, for the day
                // the picture leaves the cell to it.
                shown[(size_t)(r * cols + c)] = NOT_SHOWN;
                if (was == drawn) continue;
                was = drawn;
                changed = true;
                draw_picture_cell(r, c, drawn, wide);
                continue;
            }
            if (picture.cell != nullptr) shown_picture[(size_t)(r * cols + c)] = VtTerminalCell{{0, 0}, 0, 0};
            uint16_t cell = revealing ? revealed_screen[(size_t)(r * cols + c)] : vpc_cell(r, c);
            uint8_t attribute = (uint8_t)(cell >> 8);
            if (mono) {
                attribute = host_mono_attribute(attribute);
                cell = (uint16_t)((cell & 0xFF) | attribute << 8);
            }
            // A flashing cell that shows nothing but its background looks the same in both phases.
            if ((attribute & 0x80) != 0 && host_narrow_glyph((uint8_t)cell) != U' ' && !looks[attribute & 0x7F].blank) {
                any_flashing = true;
            }
            bool off = flash_off && (attribute & 0x80) != 0;
            uint32_t key = cell | (off ? FLASH_OFF_BIT : 0);
            uint32_t &seen = shown[(size_t)(r * cols + c)];
            if (seen == key) continue;
            seen = key;
            changed = true;
            draw_cell(r, c, (uint8_t)cell, attribute, off, wide);
        }
    }
    if (!changed && y == cursor_y && x == cursor_x && cursor_state == (visible ? 1 : 0)) return true;
    begin_update();
    if (!visible) set_cursor_visible(false);
    if (changed || y != cursor_y || x != cursor_x) {
        // A hidden cursor may stay wherever the update leaves it.
        leaveok(stdscr, visible ? FALSE : TRUE);
        if (visible) wmove(stdscr, y, x);
        wrefresh(stdscr);
        cursor_y = y;
        cursor_x = x;
    }
    if (visible) set_cursor_visible(true);
    end_update();
    return true;
}

void host_terminal_read_input()
{
    if (!is_open) return;
    if (!resized && !input_waiting()) return;
    if (resized) {
        resized = 0;
        struct winsize size;
        if (ioctl(fileno(tty_in), TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
            resize_term(size.ws_row, size.ws_col);
        }
        redraw_all = true;
    }
    // Reading keys, curses would bring a changed window up to date, behind the render's back
    // and in pieces: that goes nowhere, and the next render sends the whole screen.
    begin_update();
    int ch;
    while ((ch = wgetch(stdscr)) != ERR) {
        if (ch >= KEY_MIN) {
            refuse_typed_bytes();
            take_key_code(ch);
        } else if (ch == 0x1B) {
            refuse_typed_bytes();
            take_escape();
        } else {
            take_typed_byte((unsigned char)ch);
        }
    }
    // A character's bytes come together: one cut short at the end of what came is refused.
    refuse_typed_bytes();
    if (end_update(false) > 0) redraw_all = true;
}

std::deque<uint16_t> &host_terminal_keys() { return keys; }

void host_terminal_set_interrupt_ends(bool ends) { interrupt_ends = ends; }

bool host_terminal_take_interrupt()
{
    bool typed = interrupt_typed;
    interrupt_typed = false;
    return typed;
}

HostWait host_terminal_wait_us(int64_t timeout_us, const struct pollfd *far_end)
{
    if (!is_open) return HostWait::hangup;
    struct pollfd p[3];
    p[0].fd = fileno(tty_in);
    p[1].fd = wake_pipe[0];
    for (struct pollfd &q : p) {
        q.events = POLLIN;
        q.revents = 0;
    }
    // The far end comes last, so that a pipe that failed to open leaves it out too: a far end
    // is only watched beside a working wake pipe, as every host has.
    if (far_end != nullptr) p[2] = {far_end->fd, far_end->events, 0};
    struct timespec ts, *limit = nullptr;
    if (timeout_us >= 0) {
        ts.tv_sec = (time_t)(timeout_us / 1000000);
        ts.tv_nsec = (long)(timeout_us % 1000000) * 1000;
        limit = &ts;
    }
    const nfds_t count = wake_pipe[0] < 0 ? 1 : far_end != nullptr ? 3 : 2;
    int n = ppoll(p, count, limit, nullptr);
    if (n < 0) return errno == EINTR ? (resized ? HostWait::input : HostWait::interrupted) : HostWait::hangup;
    if (n == 0) return HostWait::timeout;
    if ((p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return HostWait::hangup;
    if (p[1].revents != 0) drain_wake_pipe();
    if ((p[0].revents & POLLIN) != 0 || resized) return HostWait::input;
    if (count == 3 && p[2].revents != 0) return HostWait::far_end;
    return HostWait::interrupted;
}

HostWait host_terminal_wait(int timeout_ms)
{
    return host_terminal_wait_us(timeout_ms < 0 ? -1 : (int64_t)timeout_ms * 1000);
}

void host_terminal_interrupt_wait()
{
    if (wake_pipe[1] < 0) return;
    int saved = errno;
    char c = 0;
    ssize_t ignored = write(wake_pipe[1], &c, 1);
    (void)ignored;
    errno = saved;
}
