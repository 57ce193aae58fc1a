#include "pc/frames/stream_reader.h"

#include "common/shown_text.h"

bool looks_like_stream(const std::string &bytes)
{
    if (bytes.find('\x0C') != std::string::npos) return true;
    bool attribute = false;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const uint8_t b = (uint8_t)bytes[i];
        if (b >= 0x80) return false;
        if (b == 0x1B && i + 1 < bytes.size() && bytes[i + 1] >= 0x40 && bytes[i + 1] <= 0x5F) attribute = true;
    }
    return attribute;
}

std::string stream_as_frame(const std::string &bytes)
{
    std::string stream = bytes.compare(0, 1, "\x0C") == 0 ? bytes : "\x0C" + bytes;
    // After an ESC the decoder takes any byte, a form feed too, as the escape's code.
    while (stream.size() > 1 && stream.back() == '\x1B') stream.pop_back();
    return stream;
}

bool read_stream(const std::string &bytes, FrameList &frames, FrameFault &fault)
{
    if (bytes.empty()) return frame_fault(fault, "byte 0", TR("het bestand is leeg"));
    frames.push_back({stream_as_frame(bytes), std::string()});
    return true;
}
