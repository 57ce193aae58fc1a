#include "pc/frames/raw_grid_reader.h"

#include <string.h>

#include "common/shown_text.h"
#include "pc/frames/frame_grid.h"
#include "pc/texts/formatted.h"

bool is_raw_grid_size(size_t size) { return size == 960 || size == 1000 || size == 1024; }

bool read_raw_grid(const std::string &bytes, FrameList &frames, FrameFault &fault)
{
    if (!is_raw_grid_size(bytes.size())) {
        return frame_fault(fault, formatted(TR("lengte %zu"), bytes.size()),
                           TR("een raster heeft 960, 1000 of 1024 bytes"));
    }
    FrameGrid grid;
    grid.rows = bytes.size() == 960 ? 24 : 25;
    memcpy(grid.cells, bytes.data(), (size_t)(grid.rows * GRID_COLUMNS));
    frames.push_back({grid_to_stream(grid), std::string()});
    return true;
}
