// The terminal that shows the virtual PC: its text screen copied into curses and brought up
// to date by curses, and what the terminal sends decoded into BIOS key words.
#ifndef PC_HOST_TERMINAL_H
#define PC_HOST_TERMINAL_H

#include <stdint.h>

#include <deque>
#include <string>

#include "pc/host/colors.h"

// Takes over the terminal at tty_path (raw keys, the alternate screen). false, with a
// message for the user, when there is no terminal there.
bool host_terminal_open(const char *tty_path, std::string &error);
// Gives the terminal back as it was found. Does nothing when it is not open.
void host_terminal_close();
bool host_terminal_is_open();
HostColorModel host_terminal_color_model();

// Brings the terminal up to date with video memory and the BIOS cursor; now_ms decides
// the phase of flashing cells. false: the window is too small for the screen, and says so.
bool host_terminal_render(int64_t now_ms);
// The next render sends the whole screen again.
void host_terminal_redraw_all();

// Reads everything the terminal has sent: keys onto the key queue, resizes.
void host_terminal_read_input();
std::deque<uint16_t> &host_terminal_keys();

enum class HostWait { input, timeout, interrupted, hangup };
// Sleeps until the terminal sends something, a signal arrives, or timeout_ms pass.
HostWait host_terminal_wait(int timeout_ms);

#endif
