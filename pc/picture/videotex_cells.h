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

// What a terminal cell of the picture shows. text[1] is the right half, for a cell that a
// 40-column screen draws two terminal cells wide.
struct VtTerminalCell {
    char32_t text[2];
    uint8_t fg, bg;   // VtColour
    bool operator==(const VtTerminalCell &o) const
    {
        return text[0] == o.text[0] && text[1] == o.text[1] && fg == o.fg && bg == o.bg;
    }
};

// The page's cell at screen cell (row, col) of the program's display layout: false where
// the screen is not the page's (the frame, banner, clock, status line). unicode: the
// terminal takes sextants and the UK set; otherwise code page 437 characters stand in,
// for the terminal's own plain glyphs to show.
bool vt_terminal_cell(const VtScreen &screen, int row, int col, bool flash_visible, bool revealed, bool unicode,
                      VtTerminalCell &out);

// The nearest code page 437 character to what a cell shows (for terminals without Unicode).
uint8_t vt_cp437_stand_in(const VtCell &cell);

#endif
