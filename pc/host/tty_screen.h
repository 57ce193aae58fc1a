// The terminal that shows the virtual PC: its text screen copied into curses and brought up
// to date by curses, and what the terminal sends decoded into BIOS key words. The locale's
// character set is the terminal's: UTF-8 gets Unicode glyphs, any other ASCII and the
// terminal's own line-drawing characters.
#ifndef PC_HOST_TTY_SCREEN_H
#define PC_HOST_TTY_SCREEN_H

#include <poll.h>
#include <stdint.h>

#include <deque>
#include <string>

#include "pc/picture/colors.h"
#include "pc/picture/videotex_cells.h"

// Takes over the terminal at tty_path (raw keys, the alternate screen). false, with a
// message for the user, when there is no terminal there.
bool host_terminal_open(const char *tty_path, std::string &error);
// Gives the terminal back as it was found. Does nothing when it is not open.
void host_terminal_close();
// For a signal handler: the program ends, so a write to a terminal that takes nothing (a
// stalled connection) is abandoned, and the close gives back what the terminal takes at once.
void host_terminal_give_up_waiting();
bool host_terminal_is_open();
HostColorModel host_terminal_color_model();

// Brings the terminal up to date with video memory and the BIOS cursor, each update in one
// write(); now_ms decides the phase of flashing cells (shown in the first quarter second
// of each half second). false: the window is too small for the screen, and says so.
bool host_terminal_render(int64_t now_ms);
// Flashing cells that show something were on the screen at the last render.
bool host_terminal_flashing();
// The next render sends the whole screen again.
void host_terminal_redraw_all();
// The program draws for a monochrome display (as in mode 7, which is always one): each
// attribute is shown as a monochrome adapter shows it (host_mono_attribute).
void host_terminal_set_mono(bool mono);
// A way to draw the program's concealed cells visibly into a copy of the screen (null:
// none) and whether they are shown; F2 then shows and hides them instead of reaching the
// program.
void host_terminal_set_reveal(void (*reveal)(uint16_t *cells, int rows, int columns), bool shown);

// A picture of the page of its own (--picture=videotex), drawn in place of the program's
// page cells; the frame, banner, clock and status line stay the program's. cell: what the
// picture shows at a screen cell, false where the program's screen shows; version: changes
// whenever a cell may have; flashes: some cell differs in the hidden phase of flashing.
// F2 shows and hides its concealed text. All null: the program's screen alone.
struct HostPicture {
    bool (*cell)(int row, int col, bool flash_visible, bool revealed, bool unicode, VtTerminalCell &out);
    unsigned long (*version)();
    bool (*flashes)();
};
void host_terminal_set_picture(const HostPicture &picture);

// Reads everything the terminal has sent: keys onto the key queue, resizes. A byte that
// is not a character of the locale's encoding is one refused key.
void host_terminal_read_input();
std::deque<uint16_t> &host_terminal_keys();
// ends: the terminal's interrupt character (Ctrl-C, as stty shows it) is no key but a
// request to end, which host_terminal_take_interrupt reports once (true: typed since the
// last call). Otherwise it is a key like any other.
void host_terminal_set_interrupt_ends(bool ends);
bool host_terminal_take_interrupt();

enum class HostWait { input, timeout, interrupted, hangup, far_end };
// Sleeps until the terminal sends something (a resize counts), a signal arrives, the time
// given passes (negative: no limit), or `far_end` (when given) is ready: the far end of the
// modem's line outside the machine.
HostWait host_terminal_wait_us(int64_t timeout_us, const struct pollfd *far_end = nullptr);
HostWait host_terminal_wait(int timeout_ms);
// For a signal handler: the wait going on, or the next one, ends at once.
void host_terminal_interrupt_wait();

#endif
