// Code page 437 glyphs as Unicode code points.
#ifndef PC_VIRTUAL_CP437_H
#define PC_VIRTUAL_CP437_H

#include <stdint.h>

#include <string>

// The Unicode code point that shows code page 437 character c (0x00 shows as U+0000).
char32_t cp437_to_unicode(uint8_t c);
// UTF-8 of a code point.
void append_utf8(std::string &out, char32_t code_point);

#endif
