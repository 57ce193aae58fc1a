#include "pc/frames/raw_grid_reader.h"

#include <string.h>

#include "common/shown_text.h"
#include "pc/frames/frame_grid.h"
#include "pc/texts/formatted.h"

namespace {

constexpr size_t LARGEST_GRID = 1024;

// Holds the grid's bytes and counts the rest, which only a file of the wrong size has.
class RawGridReader : public FrameReader {
public:
    explicit RawGridReader(FrameSink &sink) : sink_(sink) {}

    bool feed(const uint8_t *bytes, size_t n, FrameFault &) override
    {
        const size_t room = LARGEST_GRID - held_;
        const size_t take = n < room ? n : room;
        memcpy(bytes_ + held_, bytes, take);
        held_ += take;
        size_ += n;
        return true;
    }

    bool finish(FrameFault &fault) override
    {
        if (!is_raw_grid_size(size_)) {
            return frame_fault(fault, formatted(TR("lengte %llu"), (unsigned long long)size_), TR("een raster heeft 960, 1000 of 1024 bytes"));
        }
        FrameGrid grid;
        grid.rows = size_ == 960 ? 24 : 25;
        // A 24-row grid has no 25th row to take: the bytes after its data are not the file's.
        memcpy(grid.cells, bytes_, (size_t)(grid.rows * GRID_COLUMNS));
        sink_.frame(grid_to_stream(grid), std::string(), grid_last_row(grid));
        return true;
    }

private:
    FrameSink &sink_;
    uint8_t bytes_[LARGEST_GRID];
    size_t held_ = 0;
    uint64_t size_ = 0;
};

}  // namespace

bool is_raw_grid_size(uint64_t size) { return size == 960 || size == 1000 || size == 1024; }

std::unique_ptr<FrameReader> raw_grid_reader(FrameSink &sink) { return std::make_unique<RawGridReader>(sink); }
