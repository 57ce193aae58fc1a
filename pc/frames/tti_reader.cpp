#include "pc/frames/tti_reader.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "common/shown_text.h"
#include "pc/frames/frame_grid.h"
#include "pc/frames/line_splitter.h"
#include "pc/texts/formatted.h"

namespace {

// OL rows 25 to 29 are packets that carry no cells of the page (links, enhancements).
constexpr int LAST_PACKET_ROW = 29;

struct Line {
    size_t number;        // from 1
    std::string text;     // without its line end
};

constexpr char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";

// A line as the readers take it: the line end's "\r" off, and the file's byte order mark.
std::string line_text(size_t number, std::string_view text)
{
    if (number == 1 && text.compare(0, 3, BYTE_ORDER_MARK) == 0) text.remove_prefix(3);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    return std::string(text);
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

void finish_page(Page &page, FrameSink &sink, bool &any)
{
    if (page.used) {
        sink.frame(grid_to_stream(page.grid), page.title, grid_last_row(page.grid));
        any = true;
    }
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

class TtiReader : public FrameReader, private LineSplitter {
public:
    explicit TtiReader(FrameSink &sink) : sink_(sink) {}

    bool feed(const uint8_t *bytes, size_t n, FrameFault &fault) override { return LineSplitter::feed(bytes, n, fault); }

    bool finish(FrameFault &fault) override
    {
        if (!LineSplitter::finish(fault)) return false;
        finish_page(page_, sink_, any_);
        if (!any_) return frame_fault(fault, TR("regel 1"), TR("geen pagina (geen PN- of OL-regel)"));
        return true;
    }

private:
    FrameSink &sink_;
    Page page_;
    bool any_ = false;

    bool line(size_t number, const std::string &raw, FrameFault &fault) override
    {
        const Line line = {number, line_text(number, raw)};
        if (line.text.empty()) return true;
        if (!is_command(line.text)) {
            return frame_fault(fault, place_of(line), TR("geen TTI-regel (twee hoofdletters en een komma)"));
        }
        const std::string command = line.text.substr(0, 2);
        if (command == "PN") {
            finish_page(page_, sink_, any_);
            page_.used = true;
            page_.title = title_of_page_number(line.text.substr(3));
        } else if (command == "OL") {
            if (!read_row(line, page_, fault)) return false;
        }
        return true;
    }
};

}  // namespace

bool looks_like_tti(std::string_view bytes)
{
    bool first = true, page_line = false;
    size_t start = 0, number = 1;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        const std::string text = line_text(number++, bytes.substr(start, end - start));
        start = end + 1;
        if (text.empty()) continue;
        if (first && !is_command(text)) return false;
        first = false;
        if (text.compare(0, 3, "OL,") == 0 || text.compare(0, 3, "PN,") == 0) page_line = true;
    }
    return page_line;
}

std::unique_ptr<FrameReader> tti_reader(FrameSink &sink) { return std::make_unique<TtiReader>(sink); }
