// Page files of a teletext editor: EP1, one page (a 6-byte header FE 01 ..., 24 rows of
// grid, a spare row and a 2-byte end), and EPX, "JWC", a page count and three more bytes of
// header, then that many 1008-byte EP1 records.
#ifndef PC_FRAMES_EP1_READER_H
#define PC_FRAMES_EP1_READER_H

#include <string_view>

#include "pc/frames/frame_reading.h"

bool looks_like_ep1(std::string_view bytes);
bool looks_like_epx(std::string_view bytes);
std::unique_ptr<FrameReader> ep1_reader(FrameSink &sink);
std::unique_ptr<FrameReader> epx_reader(FrameSink &sink);

#endif
