// The Videotex picture's pixels: a teletext font of our own on a 5 x 9 dot matrix, drawn
// twice as large with the diagonals rounded as the terminals of the time rounded them, and
// the 2 x 3 mosaics as exact blocks.
#ifndef PC_PICTURE_VIDEOTEX_RASTER_H
#define PC_PICTURE_VIDEOTEX_RASTER_H

#include <stdint.h>

#include <vector>

#include "pc/picture/videotex_page.h"

constexpr int VT_CELL_WIDTH = 12;
constexpr int VT_CELL_HEIGHT = 20;

// One cell's pixels: a row mask a scan line, bit 11 the leftmost pixel.
struct VtCellPixels {
    uint16_t rows[VT_CELL_HEIGHT];
};
// What the cell shows at normal height: a character of the UK set (0x20-0x7F) or a mosaic.
const VtCellPixels &vt_character_pixels(uint8_t code);
const VtCellPixels &vt_mosaic_pixels(uint8_t sextants, bool separated);

// The page alone, 40 cells across and its rows down, one VtColour a pixel. A pure function
// of its arguments.
struct VtImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};
VtImage vt_raster(const VtScreen &screen, bool flash_visible, bool revealed);

#endif
