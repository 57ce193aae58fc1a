#include "pc/virtual/screen_text.h"

#include <stdio.h>

#include "pc/virtual/cp437.h"

std::string screen_text(const uint16_t *cells, int rows, int cols, unsigned mode,
                        const ScreenTextCursor &cursor)
{
    static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const int letter_count = (int)sizeof LETTERS - 1;
    int letter_of[256];
    for (int &l : letter_of) l = -1;
    std::string legend;
    int used = 0;
    std::string body;
    for (int r = 0; r < rows; ++r) {
        char label[16];
        snprintf(label, sizeof label, "%02d ", r);
        std::string glyphs = label, attrs = "   ";
        for (int c = 0; c < cols; ++c) {
            uint16_t cell = cells[r * cols + c];
            uint8_t ch = (uint8_t)cell, at = (uint8_t)(cell >> 8);
            char32_t cp = cp437_to_unicode(ch);
            if (ch == 0x00) cp = 0x2400;   // keep NUL, space and 0xFF apart
            if (ch == 0xFF) cp = 0x237D;
            append_utf8(glyphs, cp);
            if (letter_of[at] < 0) {
                letter_of[at] = used < letter_count ? used : letter_count;
                if (used < letter_count) {
                    char entry[16];
                    snprintf(entry, sizeof entry, " %c=%02X", LETTERS[used], at);
                    legend += entry;
                }
                ++used;
            }
            attrs += letter_of[at] < letter_count ? LETTERS[letter_of[at]] : '?';
        }
        body += glyphs + "\n" + attrs + "\n";
    }
    char header[128];
    snprintf(header, sizeof header, "mode %u %dx%d cursor %d,%d %s (%d-%d)\n", mode, cols, rows,
             cursor.row, cursor.col, (cursor.start_line & 0x20) == 0 ? "shown" : "hidden",
             cursor.start_line, cursor.end_line);
    return std::string(header) + "attributes:" + legend + (used > letter_count ? " ?=more" : "") + "\n" + body;
}
