// The virtual PC's screen as golden screens hold it.
#include <vector>

#include "pc/virtual/screen_text.h"
#include "pc/virtual/vpc.h"

std::string vpc_screen_dump()
{
    int rows = vpc_rows(), cols = vpc_columns();
    std::vector<uint16_t> cells((size_t)rows * (size_t)cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) cells[(size_t)(r * cols + c)] = vpc_cell(r, c);
    VpcCursor cur = vpc_cursor();
    ScreenTextCursor cursor = {cur.row, cur.col, cur.start_line, cur.end_line};
    return screen_text(cells.data(), rows, cols, vpc_video_mode(), cursor);
}
