#include "pc/export/text_writer.h"

#include "pc/export/cell_colours.h"
#include "pc/picture/cell_glyphs.h"
#include "pc/virtual/cp437.h"

std::string screen_text_lines(const CapturedScreen &screen)
{
    std::string text;
    for (int row = 0; row < screen.rows; ++row) {
        std::string line;
        size_t kept = 0;
        for (int col = 0; col < screen.columns; ++col) {
            char32_t g = glyph_shown(screen.attribute(row, col), screen.mono) ? host_narrow_glyph(screen.character(row, col))
                                                                              : U' ';
            append_utf8(line, g);
            if (g != U' ') kept = line.size();
        }
        line.resize(kept);
        text += line + "\n";
    }
    return text;
}
