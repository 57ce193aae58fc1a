// The stream decoder: one byte of the serial-attribute Videotex stream per call, into the
// page store, with a report of what changed.
#ifndef VIDEOTEX_DECODER_H
#define VIDEOTEX_DECODER_H

#include <stdint.h>

#include "videotex/page_store.h"

int16_t decode_byte(int16_t byte, PageUpdate &update);
int16_t is_page_break(int16_t byte);
void write_char(uint8_t byte);

#endif
