// Teletext page files in the MRG text form (.tti): lines of a two-letter command, a comma and
// its arguments. PN starts a page (each of several subpages is one), OL,row,text fills a row;
// in the text a control code is ESC and the code plus 0x40, or the raw byte.
#ifndef PC_FRAMES_TTI_READER_H
#define PC_FRAMES_TTI_READER_H

#include <string_view>

#include "pc/frames/frame_reading.h"

bool looks_like_tti(std::string_view bytes);
std::unique_ptr<FrameReader> tti_reader(FrameSink &sink);

#endif
