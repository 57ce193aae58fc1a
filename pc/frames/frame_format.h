// The formats frames come in: told from a file's content, or named on the command line.
#ifndef PC_FRAMES_FRAME_FORMAT_H
#define PC_FRAMES_FRAME_FORMAT_H

#include "pc/frames/frame_reading.h"

enum class FrameFormat { unknown, raw, ep1, epx, tti, edittf, json, t42, vdt };

// The name --frames=NAME takes ("raw", "ep1", ..., "vdt"), and a description for messages.
const char *frame_format_name(FrameFormat format);
const char *frame_format_description(FrameFormat format);
// unknown for a name that is none of them.
FrameFormat frame_format_named(const std::string &name);
// Every name, for messages: "raw, ep1, ...".
std::string frame_format_names();

// The format the bytes have, or unknown.
FrameFormat detect_frame_format(const std::string &bytes);

// The frames of the bytes, read as `format` (not unknown).
bool read_frames(FrameFormat format, const std::string &bytes, FrameList &frames, FrameFault &fault);

#endif
