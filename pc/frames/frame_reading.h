// What every frame reader gives back: the frames of a file as streams in the log's own form,
// or the first fault it found and where. Readers take the file in blocks of any size, as
// they come, and hand each frame on as soon as it is complete, so that no reader holds more
// of a file than the frame it is reading (or, for teletext, the pages being put together).
#ifndef PC_FRAMES_FRAME_READING_H
#define PC_FRAMES_FRAME_READING_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

struct Frame {
    std::string stream;   // begins with a form feed; never ends inside an escape
    std::string title;    // the page number or name the file gives it, or empty
    // A grid's 25th row, which the stream cannot carry: 40 cells, each an attribute's code
    // (0x00-0x1F) or a character's seven bits; empty when the frame has none.
    std::string last_row;
};

struct FrameFault {
    std::string place;    // "byte 1006", "regel 4", ...
    std::string message;  // Dutch, without a full stop
};

typedef std::vector<Frame> FrameList;

// Fills `fault` and returns false, for the readers' one-line failures.
inline bool frame_fault(FrameFault &fault, const std::string &place, const std::string &message)
{
    fault.place = place;
    fault.message = message;
    return false;
}

// Where a reader puts what it finds.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // A frame begins; the bytes of its stream follow, in one part or several.
    virtual void frame_begin(const std::string &title) = 0;
    virtual void frame_bytes(const char *bytes, size_t n) = 0;
    // Something the file says that does not stop the reading, but that the user should hear.
    virtual void frame_note(const std::string &place, const std::string &message) = 0;

    // A grid's 25th row, after its frame's bytes: the stream cannot carry it (see
    // Frame::last_row).
    virtual void frame_last_row(const std::string &codes) { (void)codes; }

    void frame(const std::string &stream, const std::string &title, const std::string &last_row = std::string())
    {
        frame_begin(title);
        frame_bytes(stream.data(), stream.size());
        if (!last_row.empty()) frame_last_row(last_row);
    }
};

class FrameReader {
public:
    virtual ~FrameReader() = default;
    // The next bytes of the file. False at the first fault, which `fault` then holds; the
    // reader takes nothing more after that.
    virtual bool feed(const uint8_t *bytes, size_t n, FrameFault &fault) = 0;
    // The file has ended.
    virtual bool finish(FrameFault &fault) = 0;
};

#endif
