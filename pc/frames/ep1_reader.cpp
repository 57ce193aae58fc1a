#include "pc/frames/ep1_reader.h"

#include <string.h>

#include "common/shown_text.h"
#include "pc/frames/frame_grid.h"
#include "pc/texts/formatted.h"

namespace {

constexpr size_t EP1_HEADER = 6;
constexpr size_t EP1_GRID = 24 * GRID_COLUMNS;
constexpr size_t EPX_RECORD = 1008;

std::string at_byte(size_t offset) { return "byte " + std::to_string(offset); }

// One EP1 page that starts at `start` of `bytes` and may take at most `length` bytes. Byte 3
// says whether enhancement data (which this page has no use for) comes between the header
// and the grid; bytes 4-5 give its length.
bool read_page(const std::string &bytes, size_t start, size_t length, FrameList &frames, FrameFault &fault)
{
    const uint8_t *b = (const uint8_t *)bytes.data() + start;
    if (length < EP1_HEADER) return frame_fault(fault, at_byte(start + length), TR("afgekapt in de kop van de pagina"));
    if (b[0] != 0xFE || b[1] != 0x01) return frame_fault(fault, at_byte(start), TR("geen EP1-pagina (de kop begint niet met FE 01)"));
    const size_t grid_start = EP1_HEADER + (size_t)(b[4] | b[5] << 8);
    if (grid_start + EP1_GRID > length) {
        return frame_fault(fault, at_byte(start + length),
                           formatted(TR("afgekapt: de pagina heeft %zu bytes vanaf byte %zu"), (size_t)EP1_GRID,
                                     start + grid_start));
    }
    FrameGrid grid;
    memcpy(grid.cells, b + grid_start, EP1_GRID);
    frames.push_back({grid_to_stream(grid), std::string()});
    return true;
}

}  // namespace

bool looks_like_ep1(const std::string &bytes)
{
    const uint8_t *b = (const uint8_t *)bytes.data();
    return bytes.size() >= EP1_HEADER && b[0] == 0xFE && b[1] == 0x01 && (b[3] == 0x00 || b[3] == 0xCA);
}

bool looks_like_epx(const std::string &bytes) { return bytes.compare(0, 3, "JWC") == 0; }

bool read_ep1(const std::string &bytes, FrameList &frames, FrameFault &fault)
{
    return read_page(bytes, 0, bytes.size(), frames, fault);
}

// The records fill the file to its end; what lies between the count and the first record
// is the rest of the header.
bool read_epx(const std::string &bytes, FrameList &frames, FrameFault &fault)
{
    if (!looks_like_epx(bytes)) return frame_fault(fault, "byte 0", TR("geen EPX-bestand (het begint niet met JWC)"));
    if (bytes.size() < 4) return frame_fault(fault, at_byte(bytes.size()), TR("afgekapt voor het aantal pagina's"));
    const size_t count = (uint8_t)bytes[3];
    if (count == 0) return frame_fault(fault, "byte 3", TR("het bestand heeft 0 pagina's"));
    if (count * EPX_RECORD + 4 > bytes.size()) {
        return frame_fault(fault, at_byte(bytes.size()),
                           formatted(TR("afgekapt: %zu pagina's van %zu bytes passen niet in %zu bytes"), count,
                                     (size_t)EPX_RECORD, bytes.size()));
    }
    const size_t first = bytes.size() - count * EPX_RECORD;
    for (size_t i = 0; i < count; ++i) {
        if (!read_page(bytes, first + i * EPX_RECORD, EPX_RECORD, frames, fault)) return false;
    }
    return true;
}
