#include "pc/frames/edittf_reader.h"

#include <ctype.h>

#include "common/shown_text.h"
#include "pc/frames/line_splitter.h"
#include "pc/texts/formatted.h"

namespace {

constexpr size_t DIGITS_24_ROWS = 1120;
constexpr size_t DIGITS_25_ROWS = 1167;
// What the detector asks of a link: nearly a page's length, the first digits clean.
constexpr size_t LINK_SHAPE_DIGITS = 1000;
constexpr size_t SURE_DIGITS = 64;

int base64url_value(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

std::string without_trailing_blanks(const std::string &s)
{
    size_t b = s.size();
    while (b > 0 && isspace((unsigned char)s[b - 1])) --b;
    return s.substr(0, b);
}

std::string trimmed(const std::string &s)
{
    size_t a = 0, b = s.size();
    while (a < b && isspace((unsigned char)s[a])) ++a;
    while (b > a && isspace((unsigned char)s[b - 1])) --b;
    return s.substr(a, b - a);
}

// Where the hash begins: after the first "#", or at the start of a bare hash, past any
// blanks before it.
size_t hash_start(const std::string &link)
{
    size_t hash = link.find('#');
    if (hash != std::string::npos) return hash + 1;
    size_t start = 0;
    while (start < link.size() && isspace((unsigned char)link[start])) ++start;
    return start;
}

}  // namespace

bool edittf_link_grid(const std::string &link, const std::string &place, FrameGrid &grid, FrameFault &fault)
{
    const size_t start = hash_start(link);
    auto at = [&](size_t i) { return place + formatted(TR(", teken %zu"), i + 1); };
    if (start + 2 > link.size() || !isxdigit((unsigned char)link[start]) || link[start + 1] != ':') {
        return frame_fault(fault, at(start), TR("geen edit.tf-link (verwacht: een cijfer, dan \":\")"));
    }
    const size_t digits = start + 2;
    size_t end = link.find(':', digits);
    if (end == std::string::npos) end = link.size();
    const size_t count = end - digits;
    for (size_t i = digits; i < end; ++i) {
        if (base64url_value(link[i]) < 0) {
            return frame_fault(fault, at(i), TR("geen base64url-teken in de pagina"));
        }
    }
    if (count != DIGITS_24_ROWS && count != DIGITS_25_ROWS) {
        return frame_fault(fault, at(end),
                           formatted(TR("de pagina heeft %zu base64url-tekens; 1120 (24 rijen) of 1167 (25 rijen) horen erbij"), count));
    }
    grid.rows = count == DIGITS_24_ROWS ? 24 : 25;
    const int cells = grid.rows * GRID_COLUMNS;
    uint32_t bits = 0;
    int held = 0, cell = 0;
    for (size_t i = digits; i < end && cell < cells; ++i) {
        bits = (bits << 6 | (uint32_t)base64url_value(link[i])) & 0xFFF;
        held += 6;
        if (held >= 7) {
            held -= 7;
            grid.cells[cell++] = (uint8_t)((bits >> held) & 0x7F);
        }
    }
    return true;
}

bool looks_like_edittf(std::string_view bytes)
{
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        std::string line = trimmed(std::string(bytes.substr(start, end - start)));
        if (!line.empty()) {
            // The shape of a link: a digit, ":", then a page's worth of characters of which
            // the first are base64url; a wrong one further on is then told where it is.
            size_t h = hash_start(line);
            if (h + 2 > line.size() || !isxdigit((unsigned char)line[h]) || line[h + 1] != ':') return false;
            size_t digits_end = line.find(':', h + 2);
            if (digits_end == std::string::npos) digits_end = line.size();
            if (digits_end - (h + 2) < LINK_SHAPE_DIGITS) return false;
            for (size_t i = h + 2; i < h + 2 + SURE_DIGITS; ++i) {
                if (base64url_value(line[i]) < 0) return false;
            }
            return true;
        }
        start = end + 1;
    }
    return false;
}

namespace {

class EdittfReader : public FrameReader, private LineSplitter {
public:
    explicit EdittfReader(FrameSink &sink) : sink_(sink) {}

    bool feed(const uint8_t *bytes, size_t n, FrameFault &fault) override { return LineSplitter::feed(bytes, n, fault); }

    bool finish(FrameFault &fault) override
    {
        if (!LineSplitter::finish(fault)) return false;
        if (!any_) return frame_fault(fault, TR("regel 1"), TR("geen edit.tf-link in het bestand"));
        return true;
    }

private:
    FrameSink &sink_;
    bool any_ = false;

    bool line(size_t number, const std::string &text, FrameFault &fault) override
    {
        // Blanks before the link are kept, so that a fault's place counts them.
        const std::string link = without_trailing_blanks(text);
        if (trimmed(link).empty()) return true;
        FrameGrid grid;
        if (!edittf_link_grid(link, formatted(TR("regel %zu"), (size_t)number), grid, fault)) return false;
        sink_.frame(grid_to_stream(grid), std::string(), grid_last_row(grid));
        any_ = true;
        return true;
    }
};

}  // namespace

std::unique_ptr<FrameReader> edittf_reader(FrameSink &sink) { return std::make_unique<EdittfReader>(sink); }
