// Teletext page files in the MRG text form (.tti): lines of a two-letter command, a comma and
// its arguments. PN starts a page (each of several subpages is one), OL,row,text fills a row;
// in the text a control code is ESC and the code plus 0x40, or the raw byte.
#ifndef PC_FRAMES_TTI_READER_H
#define PC_FRAMES_TTI_READER_H

#include "pc/frames/frame_reading.h"

bool looks_like_tti(const std::string &bytes);
bool read_tti(const std::string &bytes, FrameList &frames, FrameFault &fault);

#endif
