// A text screen as a VGA draws it: 9 x 16 pixels a cell (18 x 16 in the 40-column modes),
// one palette index a pixel.
#ifndef PC_EXPORT_SCREEN_RASTER_H
#define PC_EXPORT_SCREEN_RASTER_H

#include <stdint.h>

#include <vector>

#include "pc/export/captured_screen.h"
#include "pc/export/console_font.h"

constexpr int CELL_WIDTH = 9;
constexpr int CELL_HEIGHT = 16;

struct IndexedImage {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;   // row-major, palette indices 0-15
    // 0xRRGGBB of the indices used (at most 16); null: the VGA's 16 text colours.
    const uint32_t *palette = nullptr;
    int palette_size = 0;
};

// Palette entry `index` of the image as 0xRRGGBB (black past its own palette's end).
uint32_t palette_entry(const IndexedImage &image, int index);

IndexedImage raster_screen(const CapturedScreen &screen, const ConsoleFont &font, bool flash_off);

#endif
