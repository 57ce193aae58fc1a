#include "pc/frames/tti_reader.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "common/shown_text.h"
#include "pc/frames/frame_grid.h"
#include "pc/texts/formatted.h"

namespace {

// OL rows 25 to 29 are packets that carry no cells of the page (links, enhancements).
constexpr int LAST_PACKET_ROW = 29;

struct Line {
    size_t number;        // from 1
    std::string text;     // without its line end
};

std::vector<Line> split_lines(const std::string &bytes)
{
    std::vector<Line> lines;
    size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0, number = 1;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string text = bytes.substr(start, end - start);
        if (!text.empty() && text.back() == '\r') text.pop_back();
        lines.push_back({number++, text});
        start = end + 1;
    }
    return lines;
}

bool is_command(const std::string &text)
{
    return text.size() >= 3 && isupper((unsigned char)text[0]) && isupper((unsigned char)text[1]) && text[2] == ',';
}

std::string place_of(const Line &line) { return formatted(TR("regel %zu"), (size_t)line.number); }

struct Page {
    FrameGrid grid;
    std::string title;
    bool used = false;
};

void finish(Page &page, FrameList &frames)
{
    if (page.used) frames.push_back({grid_to_stream(page.grid), page.title});
    page = Page();
}

// "PN,10001": magazine, page in hexadecimal, subpage.
std::string title_of_page_number(const std::string &argument)
{
    std::string number;
    for (char c : argument) {
        if (isxdigit((unsigned char)c)) number += c;
    }
    if (number.size() < 3) return "P" + number;
    std::string title = "P" + number.substr(0, 3);
    if (number.size() > 3) title += "/" + number.substr(3);
    return title;
}

bool read_row(const Line &line, Page &page, FrameFault &fault)
{
    const std::string &t = line.text;
    size_t comma = t.find(',', 3);
    std::string row_text = t.substr(3, comma == std::string::npos ? std::string::npos : comma - 3);
    if (row_text.empty() || row_text.size() > 3 ||
        strspn(row_text.c_str(), "0123456789") != row_text.size()) {
        return frame_fault(fault, place_of(line), TR("OL zonder rijnummer (een getal van 0 tot en met 29)"));
    }
    const int row = atoi(row_text.c_str());
    if (row > LAST_PACKET_ROW) {
        return frame_fault(fault, place_of(line),
                           formatted(TR("rij %d valt buiten de pagina (0 tot en met %d)"), row, (int)LAST_PACKET_ROW));
    }
    page.used = true;
    if (row >= GRID_MAX_ROWS || comma == std::string::npos) return true;
    int column = 0;
    for (size_t i = comma + 1; i < t.size() && column < GRID_COLUMNS; ++i) {
        uint8_t b = (uint8_t)t[i];
        if (b == 0x1B) {
            if (++i == t.size()) return frame_fault(fault, place_of(line), TR("ESC aan het eind van de regel"));
            b = (uint8_t)t[i];
            if (b >= 0x40 && b <= 0x5F) b = (uint8_t)(b - 0x40);
        }
        page.grid.at(row, column++) = b;
    }
    return true;
}

}  // namespace

bool looks_like_tti(const std::string &bytes)
{
    bool first = true, page_line = false;
    for (const Line &line : split_lines(bytes)) {
        if (line.text.empty()) continue;
        if (first && !is_command(line.text)) return false;
        first = false;
        if (line.text.compare(0, 3, "OL,") == 0 || line.text.compare(0, 3, "PN,") == 0) page_line = true;
    }
    return page_line;
}

bool read_tti(const std::string &bytes, FrameList &frames, FrameFault &fault)
{
    Page page;
    for (const Line &line : split_lines(bytes)) {
        if (line.text.empty()) continue;
        if (!is_command(line.text)) {
            return frame_fault(fault, place_of(line), TR("geen TTI-regel (twee hoofdletters en een komma)"));
        }
        const std::string command = line.text.substr(0, 2);
        if (command == "PN") {
            finish(page, frames);
            page.used = true;
            page.title = title_of_page_number(line.text.substr(3));
        } else if (command == "OL") {
            if (!read_row(line, page, fault)) return false;
        }
    }
    finish(page, frames);
    if (frames.empty()) return frame_fault(fault, TR("regel 1"), TR("geen pagina (geen PN- of OL-regel)"));
    return true;
}
