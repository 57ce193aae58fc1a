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

std::string grid_last_row(const FrameGrid &grid)
{
    const uint8_t *row = &grid.cells[GRID_PAGE_ROWS * GRID_COLUMNS];
    bool written = grid.rows > GRID_PAGE_ROWS;
    for (int c = 0; c < GRID_COLUMNS && !written; ++c) written = row[c] != ' ';
    if (!written) return std::string();
    std::string codes;
    for (int c = 0; c < GRID_COLUMNS; ++c) codes += (char)(row[c] & 0x7F);
    return codes;
}
