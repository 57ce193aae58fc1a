#include "pc/host/keys.h"

#include <curses.h>
#include <string.h>

#include "pc/virtual/cp437.h"

namespace {

// Scan codes of a US keyboard for the printable ASCII characters 0x20-0x7E.
const uint8_t ASCII_SCAN[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,   //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,   // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,   // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,   // 89:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,   // @ABCDEFG
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,   // HIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,   // PQRSTUVW
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,   // XYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,   // `abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,   // hijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,   // pqrstuvw
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,         // xyz{|}~
};

uint16_t word(uint8_t scan, uint8_t ch) { return (uint16_t)(scan << 8 | ch); }

enum Modifier { PLAIN, SHIFT, CTRL, ALT };

// xterm's modifier parameter: 1 + (shift 1, alt 2, ctrl 4). A PC key has one modifier
// meaning; Ctrl wins over Alt, Alt over Shift.
Modifier xterm_modifier(int m)
{
    int bits = m - 1;
    if (bits & 4) return CTRL;
    if (bits & 2) return ALT;
    if (bits & 1) return SHIFT;
    return PLAIN;
}

// Function keys F1-F12 by modifier.
uint16_t function_key(int n, Modifier mod)
{
    static const uint8_t LOW[4] = {0x3B, 0x54, 0x5E, 0x68};     // F1, by modifier
    static const uint8_t HIGH[4] = {0x85, 0x87, 0x89, 0x8B};    // F11, by modifier
    if (n <= 10) return word((uint8_t)(LOW[mod] + n - 1), 0);
    return word((uint8_t)(HIGH[mod] + n - 11), 0);
}

enum Nav { UP, DOWN, LEFT, RIGHT, HOME, END, PGUP, PGDN, INS, DEL, NAV_COUNT };

// Grey navigation keys by modifier (Shift does not change them).
uint16_t nav_key(Nav k, Modifier mod)
{
    static const uint8_t PLAIN_SCAN[NAV_COUNT] = {0x48, 0x50, 0x4B, 0x4D, 0x47, 0x4F, 0x49, 0x51, 0x52, 0x53};
    static const uint8_t CTRL_SCAN[NAV_COUNT] = {0x8D, 0x91, 0x73, 0x74, 0x77, 0x75, 0x84, 0x76, 0x92, 0x93};
    static const uint8_t ALT_SCAN[NAV_COUNT] = {0x98, 0xA0, 0x9B, 0x9D, 0x97, 0x9F, 0x99, 0xA1, 0xA2, 0xA3};
    switch (mod) {
    case CTRL: return word(CTRL_SCAN[k], 0xE0);
    case ALT: return word(ALT_SCAN[k], 0);
    default: return word(PLAIN_SCAN[k], 0xE0);
    }
}

// Extended terminfo names of modified navigation keys: kUP5 is Ctrl-Up.
bool extended_name(const char *name, uint16_t &out)
{
    static const char *const NAMES[NAV_COUNT] = {"kUP", "kDN", "kLFT", "kRIT", "kHOM", "kEND", "kPRV", "kNXT", "kIC", "kDC"};
    if (name == nullptr) return false;
    for (int k = 0; k < NAV_COUNT; ++k) {
        size_t len = strlen(NAMES[k]);
        if (strncmp(name, NAMES[k], len) != 0) continue;
        const char *rest = name + len;
        int m = 2;
        if (rest[0] >= '2' && rest[0] <= '8' && rest[1] == '\0') {
            m = rest[0] - '0';
        } else if (rest[0] != '\0') {
            continue;
        }
        out = nav_key((Nav)k, xterm_modifier(m));
        return true;
    }
    return false;
}

std::vector<HostKeySequence> build_sequences()
{
    std::vector<HostKeySequence> s;
    const std::string esc = "\x1b";
    // F1-F12, unmodified: VT100 and xterm (SS3), VT220 and rxvt (CSI n ~), Linux console.
    const char SS3_F[4] = {'P', 'Q', 'R', 'S'};
    const int CSI_F[12] = {11, 12, 13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
    for (int n = 1; n <= 4; ++n) s.push_back({esc + "O" + SS3_F[n - 1], function_key(n, PLAIN)});
    for (int n = 1; n <= 12; ++n) s.push_back({esc + "[" + std::to_string(CSI_F[n - 1]) + "~", function_key(n, PLAIN)});
    for (int n = 1; n <= 5; ++n) s.push_back({esc + "[[" + (char)('A' + n - 1), function_key(n, PLAIN)});
    // Navigation keys, unmodified, in normal and application cursor mode.
    const char CURSOR_FINAL[4] = {'A', 'B', 'D', 'C'};
    for (int k = UP; k <= RIGHT; ++k) {
        s.push_back({esc + "[" + CURSOR_FINAL[k], nav_key((Nav)k, PLAIN)});
        s.push_back({esc + "O" + CURSOR_FINAL[k], nav_key((Nav)k, PLAIN)});
    }
    for (const char *p : {"[H", "OH", "[1~", "[7~"}) s.push_back({esc + p, nav_key(HOME, PLAIN)});
    for (const char *p : {"[F", "OF", "[4~", "[8~"}) s.push_back({esc + p, nav_key(END, PLAIN)});
    const int CSI_NAV[4] = {2, 3, 5, 6};
    const Nav CSI_NAV_KEY[4] = {INS, DEL, PGUP, PGDN};
    for (int i = 0; i < 4; ++i) s.push_back({esc + "[" + std::to_string(CSI_NAV[i]) + "~", nav_key(CSI_NAV_KEY[i], PLAIN)});
    s.push_back({esc + "OM", word(0xE0, 0x0D)});   // the numeric pad's Enter
    // xterm's modified keys: CSI 1 ; m P-S, CSI n ; m ~, CSI 1 ; m A-D/H/F.
    for (int m = 2; m <= 8; ++m) {
        Modifier mod = xterm_modifier(m);
        std::string sm = std::to_string(m);
        for (int n = 1; n <= 4; ++n) s.push_back({esc + "[1;" + sm + SS3_F[n - 1], function_key(n, mod)});
        for (int n = 5; n <= 12; ++n) s.push_back({esc + "[" + std::to_string(CSI_F[n - 1]) + ";" + sm + "~", function_key(n, mod)});
        for (int k = UP; k <= RIGHT; ++k) s.push_back({esc + "[1;" + sm + CURSOR_FINAL[k], nav_key((Nav)k, mod)});
        s.push_back({esc + "[1;" + sm + "H", nav_key(HOME, mod)});
        s.push_back({esc + "[1;" + sm + "F", nav_key(END, mod)});
        for (int i = 0; i < 4; ++i) s.push_back({esc + "[" + std::to_string(CSI_NAV[i]) + ";" + sm + "~", nav_key(CSI_NAV_KEY[i], mod)});
    }
    // rxvt: ^ is Ctrl and $ is Shift after CSI n; lower-case finals are shifted (CSI) or
    // with Ctrl (SS3) cursor keys.
    const int RXVT_NAV[6] = {2, 3, 5, 6, 7, 8};
    const Nav RXVT_NAV_KEY[6] = {INS, DEL, PGUP, PGDN, HOME, END};
    for (int i = 0; i < 6; ++i) {
        std::string n = std::to_string(RXVT_NAV[i]);
        s.push_back({esc + "[" + n + "^", nav_key(RXVT_NAV_KEY[i], CTRL)});
        s.push_back({esc + "[" + n + "$", nav_key(RXVT_NAV_KEY[i], SHIFT)});
    }
    for (int k = UP; k <= RIGHT; ++k) {
        char final_char = (char)(CURSOR_FINAL[k] - 'A' + 'a');
        s.push_back({esc + "[" + final_char, nav_key((Nav)k, SHIFT)});
        s.push_back({esc + "O" + final_char, nav_key((Nav)k, CTRL)});
    }
    for (int n = 1; n <= 12; ++n) s.push_back({esc + "[" + std::to_string(CSI_F[n - 1]) + "^", function_key(n, CTRL)});
    return s;
}

}  // namespace

uint16_t host_char_key(char32_t ch)
{
    switch (ch) {
    case 0x00: return word(0x03, 0x00);   // Ctrl-@ (Ctrl-2)
    case 0x08: case 0x7F: return word(0x0E, 0x08);   // Backspace, as ^H or DEL
    case 0x09: return word(0x0F, 0x09);
    case 0x0A: return word(0x1C, 0x0A);   // Ctrl-Enter
    case 0x0D: return word(0x1C, 0x0D);
    case 0x1B: return word(0x01, 0x1B);
    case 0x1C: return word(0x2B, 0x1C);
    case 0x1D: return word(0x1B, 0x1D);
    case 0x1E: return word(0x07, 0x1E);
    case 0x1F: return word(0x0C, 0x1F);
    default: break;
    }
    if (ch >= 0x01 && ch <= 0x1A) return word(ASCII_SCAN['a' - 0x20 + ch - 1], (uint8_t)ch);
    if (ch >= 0x20 && ch <= 0x7E) return word(ASCII_SCAN[ch - 0x20], (uint8_t)ch);
    for (int c = 0x80; c <= 0xFE; ++c) {
        if (cp437_to_unicode((uint8_t)c) == ch) return word(0, (uint8_t)c);
    }
    // A character the PC cannot type still comes as a key, one the program will refuse.
    return host_unknown_key();
}

uint16_t host_unknown_key() { return word(0, '?'); }

bool host_alt_key(char32_t ch, uint16_t &out)
{
    if (ch >= 'A' && ch <= 'Z') ch = ch - 'A' + 'a';
    if (ch >= 'a' && ch <= 'z') {
        out = word(ASCII_SCAN[ch - 0x20], 0);
        return true;
    }
    if (ch >= '1' && ch <= '9') {
        out = word((uint8_t)(0x78 + ch - '1'), 0);
        return true;
    }
    switch (ch) {
    case '0': out = word(0x81, 0); return true;
    case '-': out = word(0x82, 0); return true;
    case '=': out = word(0x83, 0); return true;
    default: return false;
    }
}

bool host_curses_key(int code, const char *name, uint16_t &out)
{
    if (code >= KEY_F(1) && code <= KEY_F(63)) {
        // terminfo's kf13-kf24 are Shift-F1-F12, kf25-36 Ctrl, kf37-48 Ctrl-Shift,
        // kf49-60 Alt, kf61-63 Alt-Shift.
        static const Modifier GROUP[6] = {PLAIN, SHIFT, CTRL, CTRL, ALT, ALT};
        int n = code - KEY_F(1);
        out = function_key(n % 12 + 1, GROUP[n / 12]);
        return true;
    }
    switch (code) {
    case KEY_UP: case KEY_SR: out = nav_key(UP, PLAIN); return true;
    case KEY_DOWN: case KEY_SF: out = nav_key(DOWN, PLAIN); return true;
    case KEY_LEFT: case KEY_SLEFT: out = nav_key(LEFT, PLAIN); return true;
    case KEY_RIGHT: case KEY_SRIGHT: out = nav_key(RIGHT, PLAIN); return true;
    case KEY_HOME: case KEY_SHOME: case KEY_FIND: out = nav_key(HOME, PLAIN); return true;
    case KEY_END: case KEY_SEND: case KEY_SELECT: case KEY_LL: out = nav_key(END, PLAIN); return true;
    case KEY_PPAGE: case KEY_SPREVIOUS: out = nav_key(PGUP, PLAIN); return true;
    case KEY_NPAGE: case KEY_SNEXT: out = nav_key(PGDN, PLAIN); return true;
    case KEY_IC: case KEY_SIC: out = nav_key(INS, PLAIN); return true;
    case KEY_DC: case KEY_SDC: out = nav_key(DEL, PLAIN); return true;
    case KEY_BACKSPACE: out = word(0x0E, 0x08); return true;
    case KEY_ENTER: out = word(0xE0, 0x0D); return true;
    case KEY_BTAB: out = word(0x0F, 0x00); return true;
    // The numeric pad without Num Lock.
    case KEY_A1: out = word(0x47, 0); return true;
    case KEY_A3: out = word(0x49, 0); return true;
    case KEY_B2: case KEY_BEG: out = word(0x4C, 0); return true;
    case KEY_C1: out = word(0x4F, 0); return true;
    case KEY_C3: out = word(0x51, 0); return true;
    default: break;
    }
    return extended_name(name, out);
}

const std::vector<HostKeySequence> &host_key_sequences()
{
    static const std::vector<HostKeySequence> sequences = build_sequences();
    return sequences;
}
