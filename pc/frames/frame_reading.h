// What every frame reader gives back: the frames of a file as streams in the log's own form,
// or the first fault it found and where.
#ifndef PC_FRAMES_FRAME_READING_H
#define PC_FRAMES_FRAME_READING_H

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

#endif
