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
};

IndexedImage raster_screen(const CapturedScreen &screen, const ConsoleFont &font, bool flash_off);

#endif
