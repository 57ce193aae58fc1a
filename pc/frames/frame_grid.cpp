#include "pc/frames/frame_grid.h"

#include <string.h>

FrameGrid::FrameGrid() { memset(cells, ' ', sizeof cells); }

std::string grid_to_stream(const FrameGrid &grid)
{
    std::string stream = "\x0C";
    for (int i = 0; i < GRID_PAGE_ROWS * GRID_COLUMNS; ++i) {
        const uint8_t cell = grid.cells[i] & 0x7F;
        if (cell < 0x20) {
            stream += '\x1B';
            stream += (char)(cell + 0x40);
        } else {
            stream += (char)cell;
        }
    }
    return stream;
}
