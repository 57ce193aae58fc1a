#include "pc/export/videotex_export.h"

#include <stdio.h>

#include "pc/picture/videotex_cells.h"
#include "pc/picture/videotex_raster.h"
#include "pc/picture/videotex_text.h"
#include "pc/virtual/cp437.h"

// Cells of 12 x 20 pixels as 12 x 20 CSS pixels; the font's own advance is stretched to it.
const char VIDEOTEX_HTML_STYLE[] =
    ".vt{line-height:20px;font-size:18px}"
    ".vt>div{width:480px;height:20px;display:flex}"
    ".vt>div>span{display:inline-block;width:12px;height:20px;overflow:hidden;text-align:center}"
    ".vk{animation:vknipper 1s step-end infinite}"
    "@keyframes vknipper{75%{color:transparent}}";

IndexedImage videotex_image(const VtScreen &screen, bool flash_visible, bool revealed)
{
    VtImage drawn = vt_raster(screen, flash_visible, revealed);
    IndexedImage image;
    image.width = drawn.width;
    image.height = drawn.height;
    image.pixels = std::move(drawn.pixels);
    image.palette = VT_RGB;
    image.palette_size = 8;
    return image;
}

std::string videotex_text_lines(const VtScreen &screen, bool revealed)
{
    std::string out;
    for (int row = 0; row < screen.rows; ++row) {
        std::string line;
        size_t kept = 0;
        for (int col = 0; col < VT_COLUMNS; ++col) {
            const uint32_t c = vt_cell_character(vt_shown(screen.cells[row][col], true, revealed));
            append_utf8(line, c);
            if (c != ' ') kept = line.size();
        }
        line.resize(kept);
        out += line;
        out += '\n';
    }
    return out;
}

std::string videotex_screen_html(const VtScreen &screen, bool revealed)
{
    std::string out = "<div class=\"scherm vt\">";
    for (int row = 0; row < screen.rows; ++row) {
        out += "<div>";
        for (int col = 0; col < VT_COLUMNS; ++col) {
            const VtCell cell = vt_shown(screen.cells[row][col], true, revealed);
            char tag[96];
            snprintf(tag, sizeof tag, "<span style=\"color:#%06X;background:#%06X\"%s>", VT_RGB[cell.fg],
                     VT_RGB[cell.bg], cell.flash ? " class=\"vk\"" : "");
            out += tag;
            const uint32_t c = vt_cell_character(cell);
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case ' ': out += "&nbsp;"; break;
            default: append_utf8(out, c); break;
            }
            out += "</span>";
        }
        out += "</div>\n";
    }
    out += "</div>\n";
    return out;
}
