#include "pc/export/page_title.h"

#include "display/renderer.h"
#include "pc/picture/cell_glyphs.h"
#include "pc/virtual/cp437.h"

namespace {

bool text_shown(uint8_t attribute, bool revealed, bool mono)
{
    if ((attribute & 0x7F) == 0) return revealed;
    return mono || (attribute & 0x0F) != ((attribute >> 4) & 0x07);
}

}  // namespace

std::string page_first_line(bool revealed, bool mono)
{
    for (int16_t r = 0; r < PAGE_ROWS; ++r) {
        std::string line;
        size_t kept = 0;
        for (int16_t c = 0; c < PAGE_COLUMNS; ++c) {
            ShownCell cell;
            shown_cell(r, c, cell);
            char32_t g = U' ';
            if (cell.mosaic == 0 && text_shown(cell.attribute, revealed, mono)) g = host_narrow_glyph(cell.glyph);
            if (g == U' ' && line.empty()) continue;
            append_utf8(line, g);
            if (g != U' ') kept = line.size();
        }
        line.resize(kept);
        if (!line.empty()) return line;
    }
    return "";
}
