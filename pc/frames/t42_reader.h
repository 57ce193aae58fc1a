// Teletext as broadcast, in 42-byte packets (T42): two Hamming 8/4 bytes of magazine and
// row, then 40 bytes. A header (row 0) starts a page of its magazine; rows 1-24 that follow
// in that magazine belong to it. Each page and subpage is one frame, in the order they first
// came, with the rows they last had.
#ifndef PC_FRAMES_T42_READER_H
#define PC_FRAMES_T42_READER_H

#include <string_view>

#include "pc/frames/frame_reading.h"

constexpr size_t T42_PACKET = 42;

// The four data bits of a Hamming 8/4 byte, a single wrong bit mended; -1 for two.
int hamming84_decode(uint8_t byte);
uint8_t hamming84_encode(int nibble);

// `prefix`: the file's first bytes; `file_size` its length, or ~0 when not known.
bool looks_like_t42(std::string_view prefix, uint64_t file_size);
std::unique_ptr<FrameReader> t42_reader(FrameSink &sink);

#endif
