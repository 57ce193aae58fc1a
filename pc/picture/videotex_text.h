// The Videotex picture's cells as characters: the UK character set and the Unicode sextants,
// for the text export and the terminal.
#ifndef PC_PICTURE_VIDEOTEX_TEXT_H
#define PC_PICTURE_VIDEOTEX_TEXT_H

#include <stdint.h>

#include "pc/picture/videotex_page.h"

// A character of the UK set (0x20-0x7F) as Unicode.
uint32_t vt_uk_character(uint8_t code);
// Sextant bits 0-63 as their block character: U+1FB00-U+1FB3B, with space, U+258C, U+2590
// and U+2588 for the four that block leaves out.
uint32_t vt_sextant_character(uint8_t sextants);
// The sextants that one half of a double-height mosaic shows in its own cell: the upper
// cell top, top, middle; the lower middle, bottom, bottom.
uint8_t vt_half_sextants(uint8_t sextants, VtHeight half);
// The character a cell shows as text: a double-height character's text on its upper half,
// its mosaic spread over both.
uint32_t vt_cell_character(const VtCell &cell);

#endif
