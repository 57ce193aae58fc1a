#include "pc/export/page_title.h"

#include "display/glyphs.h"
#include "pc/picture/cell_glyphs.h"
#include "pc/virtual/cp437.h"
#include "videotex/page_store.h"

namespace {

bool text_shown(uint8_t attribute, bool revealed, bool mono)
{
    if ((attribute & 0x7F) == 0) return revealed;
    return mono || (attribute & 0x0F) != ((attribute >> 4) & 0x07);
}

}  // namespace

std::string page_first_line(bool revealed, bool mono)
{
    const PageStore &page = page_store();
    for (int r = 0; r < PAGE_ROWS; ++r) {
        std::string line;
        size_t kept = 0;
        for (int c = 0; c < PAGE_COLUMNS; ++c) {
            const int i = r * PAGE_COLUMNS + c;
            char32_t g = U' ';
            if (page.mosaic[i] == 0 && text_shown(page.attrs[i], revealed, mono)) g = host_narrow_glyph(glyph_table[page.chars[i]]);
            if (g == U' ' && line.empty()) continue;
            append_utf8(line, g);
            if (g != U' ') kept = line.size();
        }
        line.resize(kept);
        if (!line.empty()) return line;
    }
    return "";
}
