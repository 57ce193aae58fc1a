// A page held as a grid of cells (teletext-style: one byte a cell, attributes as codes
// 0x00-0x1F or 0x80-0x9F in the cell they take) and the stream that draws it.
#ifndef PC_FRAMES_FRAME_GRID_H
#define PC_FRAMES_FRAME_GRID_H

#include <stdint.h>

#include <string>

constexpr int GRID_COLUMNS = 40;
constexpr int GRID_MAX_ROWS = 25;
// The rows a page shows; a 25th row of a grid has no place on it.
constexpr int GRID_PAGE_ROWS = 24;

struct FrameGrid {
    int rows = GRID_PAGE_ROWS;
    uint8_t cells[GRID_MAX_ROWS * GRID_COLUMNS];
    FrameGrid();
    uint8_t &at(int row, int column) { return cells[row * GRID_COLUMNS + column]; }
};

// A form feed, then every cell of rows 0-23 from column 0: an attribute as ESC and its code
// plus 0x40, anything else as its low seven bits. Each cell takes one position, so full rows
// wrap onto the next and every cell lands where the grid has it.
std::string grid_to_stream(const FrameGrid &grid);
// The grid's 25th row as Frame::last_row has it: a grid of 25 rows, or one whose row 24 has
// been written; empty otherwise.
std::string grid_last_row(const FrameGrid &grid);

#endif
