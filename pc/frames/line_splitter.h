// The lines of a text file that comes in blocks: each line whole, without its "\n", with its
// number from 1. A line longer than any text format has is a fault, so that a file without
// line ends is never held whole.
#ifndef PC_FRAMES_LINE_SPLITTER_H
#define PC_FRAMES_LINE_SPLITTER_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "pc/frames/frame_reading.h"

constexpr size_t LONGEST_LINE = 65536;

class LineSplitter {
public:
    // Called for each line; false stops the reading (the fault is filled).
    virtual bool line(size_t number, const std::string &text, FrameFault &fault) = 0;

    bool feed(const uint8_t *bytes, size_t n, FrameFault &fault);
    // The last line, when the file does not end with "\n".
    bool finish(FrameFault &fault);

protected:
    virtual ~LineSplitter() = default;

private:
    std::string pending_;
    size_t number_ = 1;
};

#endif
