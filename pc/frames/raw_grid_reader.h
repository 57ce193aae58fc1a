// A grid as bare bytes: 960 (24 x 40) or 1000 (25 x 40) cells, or 1024 bytes (25 rows and a
// trailer); attributes as 0x00-0x1F or 0x80-0x9F.
#ifndef PC_FRAMES_RAW_GRID_READER_H
#define PC_FRAMES_RAW_GRID_READER_H

#include "pc/frames/frame_reading.h"

bool is_raw_grid_size(uint64_t size);
std::unique_ptr<FrameReader> raw_grid_reader(FrameSink &sink);

#endif
