// The Videotex picture in terminal cells: the page model's cells where the program's layout
// puts its page, as characters of the terminal's locale in the eight colours.
#ifndef PC_PICTURE_VIDEOTEX_CELLS_H
#define PC_PICTURE_VIDEOTEX_CELLS_H

#include <stdint.h>

#include "pc/picture/videotex_page.h"

// The eight colours at full intensity, 0xRRGGBB, by VtColour.
extern const uint32_t VT_RGB[8];

// A flashing cell is shown for three parts of each second and hidden for one.
constexpr int64_t VT_FLASH_PERIOD_MS = 1000;
constexpr int64_t VT_FLASH_SHOWN_PART_MS = 750;
inline bool vt_flash_visible(int64_t now_ms) { return now_ms % VT_FLASH_PERIOD_MS < VT_FLASH_SHOWN_PART_MS; }

// What a terminal cell of the picture shows: text in Unicode, and stand_in, the nearest code
// page 437 character, for a terminal whose locale lacks that character (its plain glyphs then
// show it). [1] is the right half, for a cell that a 40-column screen draws two terminal
// cells wide.
struct VtTerminalCell {
    char32_t text[2];
    uint8_t stand_in[2];
    uint8_t fg, bg;   // VtColour
    bool operator==(const VtTerminalCell &o) const
    {
        return text[0] == o.text[0] && text[1] == o.text[1] && stand_in[0] == o.stand_in[0] &&
               stand_in[1] == o.stand_in[1] && fg == o.fg && bg == o.bg;
    }
};

// The page's cell at screen cell (row, col) of the program's display layout: false where
// the screen is not the page's (the frame, banner, clock, status line).
bool vt_terminal_cell(const VtScreen &screen, int row, int col, bool flash_visible, bool revealed, VtTerminalCell &out);

// The nearest code page 437 character to what a cell shows (for terminals without Unicode).
uint8_t vt_cp437_stand_in(const VtCell &cell);

#endif
