#include "pc/frames/ep1_reader.h"

#include <string.h>

#include "common/shown_text.h"
#include "pc/frames/frame_grid.h"
#include "pc/texts/formatted.h"

namespace {

constexpr size_t EP1_HEADER = 6;
constexpr size_t EP1_GRID = 24 * GRID_COLUMNS;
// The most an EP1 page can need: its header, enhancement data of the longest length bytes
// 4-5 can give, and the grid.
constexpr size_t EP1_LARGEST = EP1_HEADER + 0xFFFF + EP1_GRID;
constexpr size_t EPX_HEADER = 8;
constexpr size_t EPX_RECORD = 1008;

std::string at_byte(uint64_t offset) { return "byte " + std::to_string(offset); }

// One EP1 page that starts at byte `start` of the file and may take at most `length` bytes.
// Byte 3 says whether enhancement data (which this page has no use for) comes between the
// header and the grid; bytes 4-5 give its length.
bool read_page(const uint8_t *b, uint64_t start, size_t length, FrameSink &sink, FrameFault &fault)
{
    if (length < EP1_HEADER) return frame_fault(fault, at_byte(start + length), TR("afgekapt in de kop van de pagina"));
    if (b[0] != 0xFE || b[1] != 0x01) return frame_fault(fault, at_byte(start), TR("geen EP1-pagina (de kop begint niet met FE 01)"));
    const size_t grid_start = EP1_HEADER + (size_t)(b[4] | b[5] << 8);
    if (grid_start + EP1_GRID > length) {
        return frame_fault(fault, at_byte(start + length),
                           formatted(TR("afgekapt: de pagina heeft %zu bytes vanaf byte %llu"), (size_t)EP1_GRID,
                                     (unsigned long long)(start + grid_start)));
    }
    FrameGrid grid;
    memcpy(grid.cells, b + grid_start, EP1_GRID);
    sink.frame(grid_to_stream(grid), std::string(), grid_last_row(grid));
    return true;
}

// Takes up to `capacity` bytes into `held`; true when it is full.
bool gather(std::string &held, size_t capacity, const uint8_t *&bytes, size_t &n)
{
    const size_t take = capacity - held.size() < n ? capacity - held.size() : n;
    held.append((const char *)bytes, take);
    bytes += take;
    n -= take;
    return held.size() == capacity;
}

// An EP1 page has no more bytes than EP1_LARGEST that matter; the rest is only counted.
class Ep1Reader : public FrameReader {
public:
    explicit Ep1Reader(FrameSink &sink) : sink_(sink) {}

    bool feed(const uint8_t *bytes, size_t n, FrameFault &) override
    {
        gather(held_, EP1_LARGEST, bytes, n);
        return true;
    }

    bool finish(FrameFault &fault) override
    {
        return read_page((const uint8_t *)held_.data(), 0, held_.size(), sink_, fault);
    }

private:
    FrameSink &sink_;
    std::string held_;
};

// Record by record from the front, as many as the count says; bytes after them are not
// read, and said.
class EpxReader : public FrameReader {
public:
    explicit EpxReader(FrameSink &sink) : sink_(sink) {}

    bool feed(const uint8_t *bytes, size_t n, FrameFault &fault) override
    {
        size_ += n;
        if (header_.size() < EPX_HEADER) {
            gather(header_, EPX_HEADER, bytes, n);
            if (!check_header(false, fault)) return false;
        }
        while (n > 0 && records_ < count()) {
            if (!gather(record_, EPX_RECORD, bytes, n)) break;
            if (!read_page((const uint8_t *)record_.data(), EPX_HEADER + records_ * EPX_RECORD, EPX_RECORD, sink_, fault)) return false;
            ++records_;
            record_.clear();
        }
        return true;
    }

    bool finish(FrameFault &fault) override
    {
        if (!check_header(true, fault)) return false;
        if (records_ < count()) {
            return frame_fault(fault, at_byte(size_),
                               formatted(TR("afgekapt: %zu pagina's van %zu bytes passen niet in %llu bytes"),
                                         (size_t)count(), (size_t)EPX_RECORD, (unsigned long long)size_));
        }
        const uint64_t read = EPX_HEADER + (uint64_t)count() * EPX_RECORD;
        if (size_ > read) {
            const uint64_t rest = size_ - read;
            sink_.frame_note(at_byte(read),
                             formatted(TR("het bestand noemt %zu pagina's, maar daarna volgen nog %llu bytes (%llu pagina's van "
                                          "%zu bytes); die zijn niet gelezen"),
                                       (size_t)count(), (unsigned long long)rest, (unsigned long long)(rest / EPX_RECORD),
                                       (size_t)EPX_RECORD));
        }
        return true;
    }

private:
    FrameSink &sink_;
    std::string header_, record_;   // as far as they have come
    size_t records_ = 0;            // read so far
    uint64_t size_ = 0;

    size_t count() const { return header_.size() < 4 ? 0 : (uint8_t)header_[3]; }

    // As much of the header as has come; `ended`: that is all of the file.
    bool check_header(bool ended, FrameFault &fault) const
    {
        const size_t magic = header_.size() < 3 ? header_.size() : 3;
        if (header_.compare(0, magic, "JWC", magic) != 0 || (ended && magic < 3)) {
            return frame_fault(fault, "byte 0", TR("geen EPX-bestand (het begint niet met JWC)"));
        }
        if (header_.size() < 4) return !ended || frame_fault(fault, at_byte(size_), TR("afgekapt voor het aantal pagina's"));
        if (count() == 0) return frame_fault(fault, "byte 3", TR("het bestand heeft 0 pagina's"));
        return true;
    }
};

}  // namespace

bool looks_like_ep1(std::string_view bytes)
{
    const uint8_t *b = (const uint8_t *)bytes.data();
    return bytes.size() >= EP1_HEADER && b[0] == 0xFE && b[1] == 0x01 && (b[3] == 0x00 || b[3] == 0xCA);
}

bool looks_like_epx(std::string_view bytes) { return bytes.compare(0, 3, "JWC") == 0; }

std::unique_ptr<FrameReader> ep1_reader(FrameSink &sink) { return std::make_unique<Ep1Reader>(sink); }
std::unique_ptr<FrameReader> epx_reader(FrameSink &sink) { return std::make_unique<EpxReader>(sink); }
