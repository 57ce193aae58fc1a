// The terminal's keys as the BIOS key words of a PC's enhanced keyboard (scan code high,
// character low; grey navigation keys with 0xE0 as their low byte).
#ifndef PC_HOST_KEYS_H
#define PC_HOST_KEYS_H

#include <stdint.h>

#include <string>
#include <vector>

// A typed character (from the terminal's UTF-8) as the key word a US keyboard gives it.
// Characters of code page 437 beyond ASCII arrive as with Alt and the numeric pad (scan
// code 0).
uint16_t host_char_key(char32_t ch);

// The key word of a key that the PC has not got (a character it cannot type, a key of the
// terminal with no PC counterpart): a key the program refuses.
uint16_t host_unknown_key();

// Alt with a letter or digit, which terminals send as Esc and the character; false when the
// character has no Alt form on a PC.
bool host_alt_key(char32_t ch, uint16_t &word);

// A curses key code. name is what keyname() calls it (the codes of extended terminfo keys,
// such as kPRV5 for Ctrl-PgUp, have no fixed numbers). false: not a key of the PC.
bool host_curses_key(int code, const char *name, uint16_t &word);

// Escape sequences of common terminals (xterm, VT220, the Linux console, rxvt) with their
// key words, for the terminals whose terminfo entry lacks some of them.
struct HostKeySequence {
    std::string sequence;
    uint16_t word;
};
const std::vector<HostKeySequence> &host_key_sequences();

#endif
