// Frames of a viewdata service kept as JSON: an object (or a list of them) with "pid"
// ({"page-no": 91, "frame-id": "a"}) and "content": {"type": ..., "data": ...}, where the
// type is "rawV" (the stream as the service sends it), "rawT" (a teletext grid, rows of 40
// cells) or "edit.tf" (an editor link).
#ifndef PC_FRAMES_JSON_FRAME_READER_H
#define PC_FRAMES_JSON_FRAME_READER_H

#include "pc/frames/frame_reading.h"

bool looks_like_json_frame(const std::string &bytes);
bool read_json_frames(const std::string &bytes, FrameList &frames, FrameFault &fault);

#endif
