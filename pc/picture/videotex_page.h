// The page as a level-1 Videotex (viewdata) terminal holds and shows it: a grid of codes in
// which each serial attribute takes its own cell, and each row drawn from its codes by the
// terminal's rules. PAGINO's own picture is untouched by it; it is a second view of the
// same bytes.
#ifndef PC_PICTURE_VIDEOTEX_PAGE_H
#define PC_PICTURE_VIDEOTEX_PAGE_H

#include <stdint.h>

constexpr int VT_COLUMNS = 40;
constexpr int VT_ROWS = 24;       // what the byte stream addresses
constexpr int VT_MAX_ROWS = 25;   // a frame may carry a 25th row beside the stream

// The eight full-intensity colours, numbered as the attribute codes number them.
enum VtColour : uint8_t { VT_BLACK, VT_RED, VT_GREEN, VT_YELLOW, VT_BLUE, VT_MAGENTA, VT_CYAN, VT_WHITE };

// Screen memory: a code per cell. 0x00-0x1F is a serial attribute (ESC and 0x40 + code),
// 0x20-0x7F a character as received.
struct VtPage {
    uint8_t codes[VT_MAX_ROWS][VT_COLUMNS];
    int rows;             // 24, or 25 with a frame's 25th row
    int cursor_row, cursor_col;
    bool cursor_on;
    bool escape;          // the last byte was ESC
};

void vt_clear(VtPage &page);
// One byte of the stream, as the terminal takes it.
void vt_feed(VtPage &page, uint8_t byte);
// A frame's 25th row, kept below the streamed rows.
void vt_set_last_row(VtPage &page, const uint8_t codes[VT_COLUMNS]);

// What a cell shows once its row has been drawn.
enum VtHeight : uint8_t { VT_NORMAL, VT_UPPER, VT_LOWER };
struct VtCell {
    uint8_t code;       // a character 0x20-0x7F, or the sextant bits 0-63 when mosaic
    bool mosaic;
    bool separated;
    VtHeight height;    // upper or lower half of a double-height character
    uint8_t fg, bg;     // VtColour
    bool flash;
    bool concealed;
};
struct VtScreen {
    VtCell cells[VT_MAX_ROWS][VT_COLUMNS];
    int rows;
    bool flashes;       // some visible cell flashes
    bool conceals;      // some cell is concealed
};

// Every row drawn by the level-1 rules. A double-height row hides the row below it, which
// shows the lower halves instead.
void vt_draw(const VtPage &page, VtScreen &screen);

// A cell as the moment shows it: flashing cells in their hidden phase and concealed ones
// (unless revealed) become blanks in their background.
VtCell vt_shown(const VtCell &cell, bool flash_visible, bool revealed);

// The sextant bits of a mosaic character (0x20-0x3F, 0x60-0x7F): bit 0 top left, 1 top
// right, 2 middle left, 3 middle right, 4 bottom left, 5 bottom right.
inline uint8_t vt_sextants(uint8_t character)
{
    return (uint8_t)((character & 0x1F) | ((character & 0x40) >> 1));
}

#endif
