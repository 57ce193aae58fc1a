#include "pc/export/html_writer.h"

#include <stdio.h>

#include "pc/export/cell_colours.h"
#include "pc/export/videotex_export.h"
#include "pc/picture/cell_glyphs.h"
#include "pc/texts/catalogue.h"
#include "pc/virtual/cp437.h"

namespace {

// A cell is 1ch wide in a monospaced font whose advance is near the VGA's 9 pixels, and
// 16 pixels high; a 40-column screen is stretched to twice the width.
const char STYLE[] =
    "body{font-family:sans-serif;margin:1em;background:#fff;color:#000}"
    "nav ol{columns:20em;padding-left:3em}nav li{break-inside:avoid}"
    ".scherm{display:inline-block;font-family:\"DejaVu Sans Mono\",\"Liberation Mono\",monospace;"
    "font-size:15px;line-height:16px;background:#000}"
    ".scherm>div{width:80ch;height:16px;overflow:hidden;white-space:pre}"
    ".breed>div{width:40ch}"
    ".breed{transform:scaleX(2);transform-origin:0 0;margin-right:40ch}"
    ".k{animation:knipper 500ms step-end infinite}"
    "@keyframes knipper{50%{color:transparent}}";

// The length of the UTF-8 sequence at s[i] and its code point; 0 when there is none.
size_t utf8_sequence(const std::string &s, size_t i, char32_t &cp)
{
    const unsigned char b = (unsigned char)s[i];
    size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return 0;
    cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < n; ++k) {
        const unsigned char c = (unsigned char)s[i + k];
        if ((c & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (c & 0x3F);
    }
    static const char32_t SMALLEST[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < SMALLEST[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// A name as the file system gives it, as text: UTF-8 as it is, any other byte read as
// Latin-1 (the usual other encoding of names), control characters as U+FFFD.
std::string name_text(const std::string &name)
{
    std::string out;
    for (size_t i = 0; i < name.size();) {
        char32_t cp = 0;
        size_t n = utf8_sequence(name, i, cp);
        if (n == 0) {
            cp = (unsigned char)name[i];
            n = 1;
        }
        if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) cp = 0xFFFD;
        append_utf8(out, cp);
        i += n;
    }
    return out;
}

void escape_into(std::string &out, const std::string &text)
{
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c; break;
        }
    }
}

void append_glyph(std::string &out, uint8_t c)
{
    char32_t g = host_narrow_glyph(c);
    switch (g) {
    case U'&': out += "&amp;"; break;
    case U'<': out += "&lt;"; break;
    case U'>': out += "&gt;"; break;
    default: append_utf8(out, g); break;
    }
}

std::string colour_classes()
{
    std::string css;
    char rule[64];
    for (int i = 0; i < 16; ++i) {
        snprintf(rule, sizeof rule, ".f%d{color:#%06X}", i, palette_rgb(i));
        css += rule;
    }
    for (int i = 0; i < 8; ++i) {
        snprintf(rule, sizeof rule, ".b%d{background:#%06X}", i, palette_rgb(i));
        css += rule;
    }
    return css;
}

struct RunStyle {
    CellColours colours;
    bool flashing;
    bool operator==(const RunStyle &o) const
    {
        return colours.fg == o.colours.fg && colours.bg == o.colours.bg && flashing == o.flashing;
    }
};

RunStyle style_of(const CapturedScreen &screen, int row, int col)
{
    uint8_t attribute = screen.attribute(row, col);
    CellColours colours = cell_colours(attribute, screen.mono, false);
    return {colours, (attribute & 0x80) != 0 && colours.fg != colours.bg};
}

void open_run(std::string &out, const RunStyle &style)
{
    char tag[48];
    snprintf(tag, sizeof tag, "<span class=\"f%d b%d%s\">", style.colours.fg, style.colours.bg,
             style.flashing ? " k" : "");
    out += tag;
}

void append_screen(std::string &out, const CapturedScreen &screen)
{
    out += screen.wide_cells() ? "<div class=\"scherm breed\">" : "<div class=\"scherm\">";
    for (int row = 0; row < screen.rows; ++row) {
        out += "<div>";
        RunStyle current = style_of(screen, row, 0);
        open_run(out, current);
        for (int col = 0; col < screen.columns; ++col) {
            RunStyle style = style_of(screen, row, col);
            if (!(style == current)) {
                out += "</span>";
                open_run(out, style);
                current = style;
            }
            append_glyph(out, glyph_shown(screen.attribute(row, col), screen.mono) ? screen.character(row, col) : ' ');
        }
        out += "</span></div>\n";
    }
    out += "</div>\n";
}

}  // namespace

std::string page_name(size_t page_number)
{
    char name[32];
    snprintf(name, sizeof name, "pagina-%03zu", page_number);
    return name;
}

std::string html_document(const std::string &title, const std::vector<CapturedScreen> &pages,
                          const std::vector<std::string> &page_titles)
{
    const std::string name = name_text(title);
    // TRANSLATORS: the language code of the export's HTML pages, for <html lang>.
    const char *language = TR("nl");
    std::string out = std::string("<!DOCTYPE html>\n<html lang=\"") + language + "\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
    escape_into(out, name);
    out += "</title>\n<style>";
    out += STYLE;
    out += colour_classes();
    for (const CapturedScreen &page : pages) {
        if (!page.videotex) continue;
        out += VIDEOTEX_HTML_STYLE;
        break;
    }
    out += "</style>\n</head>\n<body>\n<h1>";
    escape_into(out, name);
    out += std::string("</h1>\n<nav>\n<h2>") + TR("Pagina's") + "</h2>\n<ol>\n";
    for (size_t i = 1; i <= pages.size(); ++i) {
        out += "<li><a href=\"#" + page_name(i) + "\">";
        const std::string &line = pages[i - 1].first_line;
        if (line.empty()) {
            out += formatted(TR("Pagina %zu"), i);
        } else {
            escape_into(out, line);
        }
        if (i <= page_titles.size() && !page_titles[i - 1].empty()) {
            out += " (";
            escape_into(out, name_text(page_titles[i - 1]));
            out += ")";
        }
        out += "</a></li>\n";
    }
    out += "</ol>\n</nav>\n";
    for (size_t i = 1; i <= pages.size(); ++i) {
        out += "<section id=\"" + page_name(i) + "\">\n<h2>" + formatted(TR("Pagina %zu van %zu"), i, pages.size()) +
               "</h2>\n";
        if (pages[i - 1].videotex) {
            out += videotex_screen_html(*pages[i - 1].videotex, false);
        } else {
            append_screen(out, pages[i - 1]);
        }
        out += std::string("<p><a href=\"#\">") + TR("Naar boven") + "</a></p>\n</section>\n";
    }
    out += "</body>\n</html>\n";
    return out;
}
