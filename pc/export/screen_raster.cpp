#include "pc/export/screen_raster.h"

#include "pc/export/cell_colours.h"

namespace {

// The line-drawing characters 0xC0-0xDF carry their eighth column into the ninth, so that
// horizontal lines join; every other glyph has the ninth column blank.
bool extends_into_ninth_column(uint8_t c) { return c >= 0xC0 && c <= 0xDF; }

}  // namespace

IndexedImage raster_screen(const CapturedScreen &screen, const ConsoleFont &font, bool flash_off)
{
    const int scale = screen.wide_cells() ? 2 : 1;
    const int cell_width = CELL_WIDTH * scale;
    IndexedImage image;
    image.width = screen.columns * cell_width;
    image.height = screen.rows * CELL_HEIGHT;
    image.pixels.assign((size_t)image.width * (size_t)image.height, 0);
    for (int row = 0; row < screen.rows; ++row) {
        for (int col = 0; col < screen.columns; ++col) {
            const uint8_t ch = screen.character(row, col);
            const CellColours colours = cell_colours(screen.attribute(row, col), screen.mono, flash_off);
            const bool ninth = extends_into_ninth_column(ch);
            for (int y = 0; y < CELL_HEIGHT; ++y) {
                const unsigned bits = (unsigned)font.glyphs[ch][y] << 1 | (ninth ? (font.glyphs[ch][y] & 1u) : 0u);
                uint8_t *out = &image.pixels[(size_t)(row * CELL_HEIGHT + y) * (size_t)image.width +
                                             (size_t)(col * cell_width)];
                for (int x = 0; x < CELL_WIDTH; ++x) {
                    const uint8_t index = (bits >> (CELL_WIDTH - 1 - x)) & 1u ? colours.fg : colours.bg;
                    for (int s = 0; s < scale; ++s) *out++ = index;
                }
            }
        }
    }
    return image;
}

uint32_t palette_entry(const IndexedImage &image, int index)
{
    if (image.palette == nullptr) return palette_rgb(index);
    return index < image.palette_size ? image.palette[index] : 0;
}
