/*
 * Turns a drawn cell into one Unicode character, mosaics by way of the shape for their height and
 * the sextant block, other characters through a table of the UK set.
 */
#include "pc/picture/videotex_text.h"

uint32_t vt_uk_character(uint8_t code)
{
    switch (code) {
    case 0x23: return 0x00A3;   // pound sign
    case 0x5B: return 0x2190;   // left arrow
    case 0x5C: return 0x00BD;   // one half
    case 0x5D: return 0x2192;   // right arrow
    case 0x5E: return 0x2191;   // up arrow
    case 0x5F: return '#';
    case 0x60: return 0x2015;   // long dash
    case 0x7B: return 0x00BC;   // one quarter
    case 0x7C: return 0x2016;   // double bar
    case 0x7D: return 0x00BE;   // three quarters
    case 0x7E: return 0x00F7;   // division sign
    case 0x7F: return 0x2588;   // full block
    default: return code >= 0x20 && code < 0x7F ? code : ' ';
    }
}

uint32_t vt_sextant_character(uint8_t sextants)
{
    const unsigned v = sextants & 0x3Fu;
    if (v == 0) return ' ';
    if (v == 0x15) return 0x258C;   // left column
    if (v == 0x2A) return 0x2590;   // right column
    if (v == 0x3F) return 0x2588;
    // The block has no places for 0, 0x15, 0x2A and 0x3F, so later values move down: 0x01 gives
    // U+1FB00, 0x16 gives U+1FB14 and 0x3E gives U+1FB3B.
    return 0x1FB00u + v - 1 - (v > 0x15 ? 1 : 0) - (v > 0x2A ? 1 : 0);
}

uint8_t vt_half_sextants(uint8_t sextants, VtHeight half)
{
    const unsigned top = sextants & 0x03u, middle = (sextants >> 2) & 0x03u, bottom = (sextants >> 4) & 0x03u;
    // A full top band, 0x03, becomes 0x0F in the upper cell and 0 in the lower.
    if (half == VT_UPPER) return (uint8_t)(top | top << 2 | middle << 4);
    if (half == VT_LOWER) return (uint8_t)(middle | bottom << 2 | bottom << 4);
    return sextants;
}

uint32_t vt_cell_character(const VtCell &cell)
{
    if (cell.mosaic) return vt_sextant_character(vt_half_sextants(cell.code, cell.height));
    if (cell.height == VT_LOWER) return ' ';
    return vt_uk_character(cell.code);
}
