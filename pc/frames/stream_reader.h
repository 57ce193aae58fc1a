// A viewdata stream as a terminal received it (.vdt and the like): the log's own form.
#ifndef PC_FRAMES_STREAM_READER_H
#define PC_FRAMES_STREAM_READER_H

#include <string_view>

#include "pc/frames/frame_reading.h"

// Looks like a stream: it has a form feed, or it is 7-bit and holds a serial attribute.
bool looks_like_stream(std::string_view bytes);
// The bytes as one frame of a log: a form feed in front unless they begin with one, and an
// escape left open at the end dropped, so that the next frame's form feed clears the page.
std::string stream_as_frame(const std::string &bytes);
// The whole file as one frame, so made, passed on as it comes.
std::unique_ptr<FrameReader> stream_reader(FrameSink &sink);

#endif
