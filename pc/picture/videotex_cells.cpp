#include "pc/picture/videotex_cells.h"

#include "display/frame.h"
#include "display/renderer.h"
#include "pc/picture/videotex_text.h"

namespace {

// The left or right column of a sextant spread over both columns of its own cell: a page
// cell two terminal cells wide shows each half in one.
uint8_t column_half(uint8_t sextants, bool right)
{
    uint8_t out = 0;
    for (int band = 0; band < 3; ++band) {
        if ((sextants >> (2 * band + (right ? 1 : 0))) & 1) out = (uint8_t)(out | 3 << (2 * band));
    }
    return out;
}

uint8_t shown_sextants(const VtCell &cell) { return vt_half_sextants(cell.code, cell.height); }

char32_t one_cell(const VtCell &cell, bool unicode)
{
    return unicode ? (char32_t)vt_cell_character(cell) : (char32_t)vt_cp437_stand_in(cell);
}

}  // namespace

const uint32_t VT_RGB[8] = {0x000000, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

uint8_t vt_cp437_stand_in(const VtCell &cell)
{
    if (!cell.mosaic) {
        if (cell.height == VT_LOWER) return ' ';
        switch (cell.code) {
        case 0x23: return 0x9C;   // pound sign
        case 0x5B: return 0x1B;   // left arrow
        case 0x5C: return 0xAB;   // one half
        case 0x5D: return 0x1A;   // right arrow
        case 0x5E: return 0x18;   // up arrow
        case 0x5F: return '#';
        case 0x60: return 0xC4;   // long dash: a line
        case 0x7B: return 0xAC;   // one quarter
        case 0x7C: return 0xBA;   // double bar: a double line
        case 0x7D: return 0xF3;   // three quarters: the nearest sign code page 437 has
        case 0x7E: return 0xF6;   // division sign
        case 0x7F: return 0xDB;   // block
        default: return cell.code >= 0x20 && cell.code < 0x7F ? cell.code : ' ';
        }
    }
    const uint8_t s = shown_sextants(cell);
    if (s == 0) return ' ';
    if (s == 0x3F) return 0xDB;
    if (s == 0x15) return 0xDD;   // left column
    if (s == 0x2A) return 0xDE;   // right column
    if (s == 0x0F || s == 0x03) return 0xDF;   // the upper part
    if (s == 0x3C || s == 0x30) return 0xDC;   // the lower part
    int dots = 0;
    for (int b = 0; b < 6; ++b) dots += (s >> b) & 1;
    return dots <= 2 ? 0xB0 : dots <= 4 ? 0xB1 : 0xB2;
}

bool vt_terminal_cell(const VtScreen &screen, int row, int col, bool flash_visible, bool revealed, bool unicode,
                      VtTerminalCell &out)
{
    if (row < 0 || row >= VT_ROWS || row >= screen.rows) return false;
    const bool doubled = current_display_mode() == 2;
    const int page_col = doubled ? col / 2 : col - page_column;
    if (page_col < 0 || page_col >= VT_COLUMNS) return false;
    const VtCell cell = vt_shown(screen.cells[row][page_col], flash_visible, revealed);
    out.fg = cell.fg;
    out.bg = cell.bg;
    // Mode 2 draws a page cell as two screen cells, a 40-column screen draws one screen cell
    // two terminal cells wide: either way the cell's halves go side by side.
    const bool halves = doubled || current_display_mode() == 1;
    if (!halves) {
        out.text[0] = one_cell(cell, unicode);
        out.text[1] = 0;
        return true;
    }
    char32_t half[2];
    for (int side = 0; side < 2; ++side) {
        VtCell h = cell;
        if (cell.mosaic) {
            h.code = column_half(shown_sextants(cell), side == 1);
            h.height = VT_NORMAL;
        } else if (side == 1) {
            h.code = ' ';
        }
        half[side] = one_cell(h, unicode);
    }
    if (doubled) {
        out.text[0] = half[col % 2];
        out.text[1] = 0;
    } else {
        out.text[0] = half[0];
        out.text[1] = half[1];
    }
    return true;
}
