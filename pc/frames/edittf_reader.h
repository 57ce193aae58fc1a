// Links of the web teletext editors (edit.tf and its zxnet copy): after "#" a hexadecimal
// digit (the character set), ":", then the page as base64url of 7-bit cells, 40 to a row and
// most significant bit first: 1120 digits for 24 rows, 1167 for 25. Fields after a further
// ":" are left alone. A file holds one link a line; a link may also stand without its address.
#ifndef PC_FRAMES_EDITTF_READER_H
#define PC_FRAMES_EDITTF_READER_H

#include <string_view>

#include "pc/frames/frame_grid.h"
#include "pc/frames/frame_reading.h"

bool looks_like_edittf(std::string_view bytes);
std::unique_ptr<FrameReader> edittf_reader(FrameSink &sink);

// One link (or its hash alone) into a grid; `place` names the link in a fault, to which
// the column within the link is added.
bool edittf_link_grid(const std::string &link, const std::string &place, FrameGrid &grid, FrameFault &fault);

#endif
