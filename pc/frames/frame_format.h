// The formats frames come in: told from the first bytes of a file, or named on the command
// line.
#ifndef PC_FRAMES_FRAME_FORMAT_H
#define PC_FRAMES_FRAME_FORMAT_H

#include <string_view>

#include "pc/frames/frame_reading.h"

enum class FrameFormat { unknown, raw, ep1, epx, tti, edittf, json, t42, vdt };

// The name --frames=NAME takes ("raw", "ep1", ..., "vdt"), and a description for messages.
const char *frame_format_name(FrameFormat format);
const char *frame_format_description(FrameFormat format);
// unknown for a name that is none of them.
FrameFormat frame_format_named(const std::string &name);
// Every name, for messages: "raw, ep1, ...".
std::string frame_format_names();

// The format is told from this many bytes at most, whatever the file's size.
constexpr size_t FRAME_DETECT_PREFIX = 65536;
constexpr uint64_t FRAME_SIZE_UNKNOWN = ~(uint64_t)0;

// The format of a file that begins with `prefix` (its first FRAME_DETECT_PREFIX bytes, or
// all of it) and has `file_size` bytes (FRAME_SIZE_UNKNOWN for a pipe), or unknown.
FrameFormat detect_frame_format(std::string_view prefix, uint64_t file_size);
// The same for a file held whole.
FrameFormat detect_frame_format(const std::string &bytes);

// The reader of a format (not unknown), handing its frames to `sink`.
std::unique_ptr<FrameReader> frame_reader(FrameFormat format, FrameSink &sink);

// Keeps the frames in a list, and the notes in order.
class FrameCollector : public FrameSink {
public:
    FrameList frames;
    std::vector<FrameFault> notes;
    void frame_begin(const std::string &title) override { frames.push_back({std::string(), title, std::string()}); }
    void frame_bytes(const char *bytes, size_t n) override { frames.back().stream.append(bytes, n); }
    void frame_last_row(const std::string &codes) override { frames.back().last_row = codes; }
    void frame_note(const std::string &place, const std::string &message) override { notes.push_back({place, message}); }
};

// The frames of the bytes, read as `format` (not unknown) in one block.
bool read_frames(FrameFormat format, const std::string &bytes, FrameList &frames, FrameFault &fault);

#endif
