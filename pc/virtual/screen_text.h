// The readable text of a text screen, as the golden screens hold it: a header with mode,
// size and cursor, a legend of the attributes in order of first appearance, then per row a
// line of glyphs (UTF-8) and a line of attribute letters.
#ifndef PC_VIRTUAL_SCREEN_TEXT_H
#define PC_VIRTUAL_SCREEN_TEXT_H

#include <stdint.h>

#include <string>

struct ScreenTextCursor {
    int row, col;
    uint8_t start_line, end_line;
};

// cells: rows x columns words, character low, attribute high, in video-memory order.
std::string screen_text(const uint16_t *cells, int rows, int columns, unsigned mode,
                        const ScreenTextCursor &cursor);

#endif
