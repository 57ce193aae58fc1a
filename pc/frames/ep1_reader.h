// Page files of a teletext editor: EP1, one page (a 6-byte header FE 01 ..., 24 rows of
// grid, a spare row and a 2-byte end), and EPX, "JWC", a page count and that many 1008-byte
// EP1 records.
#ifndef PC_FRAMES_EP1_READER_H
#define PC_FRAMES_EP1_READER_H

#include "pc/frames/frame_reading.h"

bool looks_like_ep1(const std::string &bytes);
bool looks_like_epx(const std::string &bytes);
bool read_ep1(const std::string &bytes, FrameList &frames, FrameFault &fault);
bool read_epx(const std::string &bytes, FrameList &frames, FrameFault &fault);

#endif
