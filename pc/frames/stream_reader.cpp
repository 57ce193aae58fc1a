#include "pc/frames/stream_reader.h"

#include <string.h>

#include "common/shown_text.h"

bool looks_like_stream(std::string_view bytes)
{
    if (bytes.find('\x0C') != std::string_view::npos) return true;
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

namespace {

class StreamReader : public FrameReader {
public:
    explicit StreamReader(FrameSink &sink) : sink_(sink) {}

    bool feed(const uint8_t *bytes, size_t n, FrameFault &) override
    {
        if (n == 0) return true;
        if (!begun_) {
            sink_.frame_begin(std::string());
            if (bytes[0] != 0x0C) sink_.frame_bytes("\x0C", 1);
            begun_ = true;
        }
        // The escapes at the end of what came so far wait for what follows: at the end of
        // the file they go.
        size_t kept = n;
        while (kept > 0 && bytes[kept - 1] == 0x1B) --kept;
        if (kept == 0) {
            held_escapes_ += n;
            return true;
        }
        char escapes[256];
        memset(escapes, 0x1B, sizeof escapes);
        for (size_t part; held_escapes_ > 0; held_escapes_ -= part) {
            part = held_escapes_ < sizeof escapes ? held_escapes_ : sizeof escapes;
            sink_.frame_bytes(escapes, part);
        }
        sink_.frame_bytes((const char *)bytes, kept);
        held_escapes_ = n - kept;
        return true;
    }

    bool finish(FrameFault &fault) override
    {
        if (!begun_) return frame_fault(fault, "byte 0", TR("het bestand is leeg"));
        return true;
    }

private:
    FrameSink &sink_;
    bool begun_ = false;
    size_t held_escapes_ = 0;
};

}  // namespace

std::unique_ptr<FrameReader> stream_reader(FrameSink &sink) { return std::make_unique<StreamReader>(sink); }
