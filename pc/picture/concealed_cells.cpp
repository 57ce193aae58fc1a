#include "pc/picture/concealed_cells.h"

#include "console/screen.h"
#include "display/renderer.h"

namespace {

// Concealing sets a cell's attribute to black on black (the colour is not kept), so a
// revealed cell takes the page's own attribute.
constexpr uint8_t REVEALED_ATTRIBUTE = 0x07;
constexpr uint8_t FLASHING = 0x80;

void put(uint16_t *cells, int rows, int columns, int row, int col, uint8_t glyph, uint8_t attribute)
{
    if (row < 0 || row >= rows || col < 0 || col >= columns) return;
    cells[row * columns + col] = (uint16_t)(glyph | attribute << 8);
}

}  // namespace

void reveal_concealed_cells(uint16_t *cells, int rows, int columns)
{
    const bool mono = screen_is_mono() == 1;
    for (int16_t r = 0; r < PAGE_ROWS; ++r) {
        for (int16_t c = 0; c < PAGE_COLUMNS; ++c) {
            ShownCell cell;
            shown_cell(r, c, cell);
            if ((cell.attribute & ~FLASHING) != 0) continue;
            // A monochrome screen draws every cell in one attribute, without flashing.
            const uint8_t attribute = (uint8_t)(REVEALED_ATTRIBUTE | (mono ? 0 : cell.attribute & FLASHING));
            if (cell.halves == 2) {
                put(cells, rows, columns, cell.screen_row, cell.screen_col, cell.wide_glyph[0], attribute);
                put(cells, rows, columns, cell.screen_row, cell.screen_col + 1, cell.wide_glyph[1], attribute);
            } else {
                put(cells, rows, columns, cell.screen_row, cell.screen_col, cell.glyph, attribute);
            }
        }
    }
}
