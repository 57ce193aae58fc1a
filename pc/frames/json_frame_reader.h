// Frames of a viewdata service kept as JSON: an object (or a list of them) with "pid"
// ({"page-no": 91, "frame-id": "a"}) and "content": {"type": ..., "data": ...}, where the
// type is "rawV" (the stream as the service sends it), "rawT" (a teletext grid, rows of 40
// cells) or "edit.tf" (an editor link).
#ifndef PC_FRAMES_JSON_FRAME_READER_H
#define PC_FRAMES_JSON_FRAME_READER_H

#include <string_view>

#include "pc/frames/frame_reading.h"

// A frame, or an item of a list, is held whole, up to this size.
constexpr size_t JSON_LARGEST = 16u << 20;

bool looks_like_json_frame(std::string_view bytes);
std::unique_ptr<FrameReader> json_frame_reader(FrameSink &sink);

#endif
