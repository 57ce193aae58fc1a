#include "pc/picture/concealed_cells.h"

#include "console/screen.h"
#include "display/frame.h"
#include "display/glyphs.h"
#include "display/renderer.h"
#include "videotex/page_store.h"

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
    const PageStore &page = page_store();
    const bool mono = screen_is_mono() == 1;
    const bool wide = current_display_mode() == 2;
    for (int r = 0; r < PAGE_ROWS; ++r) {
        for (int c = 0; c < PAGE_COLUMNS; ++c) {
            const int i = r * PAGE_COLUMNS + c;
            const uint8_t k = page.chars[i];
            if ((page.attrs[i] & ~FLASHING) != 0) continue;
            // A monochrome screen draws every cell in one attribute, without flashing.
            const uint8_t attribute = (uint8_t)(REVEALED_ATTRIBUTE | (mono ? 0 : page.attrs[i] & FLASHING));
            if (wide) {
                put(cells, rows, columns, r, 2 * c, wide_left_table[k], attribute);
                put(cells, rows, columns, r, 2 * c + 1, wide_right_table[k], attribute);
            } else {
                put(cells, rows, columns, r, page_column + c, glyph_table[k], attribute);
            }
        }
    }
}
