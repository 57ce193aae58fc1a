#include "pc/frames/t42_reader.h"

#include <stdio.h>
#include <string.h>

#include <unordered_map>

#include "common/shown_text.h"
#include "pc/frames/frame_grid.h"
#include "pc/texts/formatted.h"

namespace {

constexpr uint8_t HAMMING84[16] = {0x15, 0x02, 0x49, 0x5E, 0x64, 0x73, 0x38, 0x2F,
                                   0xD0, 0xC7, 0x8C, 0x9B, 0xA1, 0xB6, 0xFD, 0xEA};

constexpr int bits_set(unsigned v)
{
    int n = 0;
    for (; v != 0; v &= v - 1) ++n;
    return n;
}

// Every byte's meaning worked out once: a recording has tens of millions of packets.
struct Tables {
    int8_t hamming[256];     // the nibble, or -1 for two wrong bits or more
    uint8_t character[256];  // odd parity, as teletext sends its characters; a byte that fails it shows as a space

    constexpr Tables() : hamming(), character()
    {
        for (int b = 0; b < 256; ++b) {
            int best = -1;
            for (int v = 0; v < 16; ++v) {
                const int distance = bits_set((unsigned)(b ^ HAMMING84[v]));
                if (distance == 0) {
                    best = v;
                    break;
                }
                if (distance == 1) best = v;
            }
            hamming[b] = (int8_t)best;
            character[b] = bits_set((unsigned)b) % 2 == 1 ? (uint8_t)(b & 0x7F) : (uint8_t)0x20;
        }
    }
};

constexpr Tables TABLES;

struct Address {
    int magazine;   // 1..8
    int row;        // 0..31
};

inline bool address_of(const uint8_t *packet, Address &a)
{
    const int low = TABLES.hamming[packet[0]], high = TABLES.hamming[packet[1]];
    if ((low | high) < 0) return false;
    a.magazine = (low & 7) == 0 ? 8 : (low & 7);
    a.row = (low >> 3) | (high << 1);
    return true;
}

struct Header {
    int page;        // tens * 16 + units; 0xFF fills time and starts no page
    int subcode;     // its four digits S4 S3 S2 S1, a nibble each, as a receiver shows them
    bool erase;      // C4: the page is sent anew, rows not sent are blank
};

bool header_of(const uint8_t *packet, Header &h)
{
    int n[8];
    for (int i = 0; i < 8; ++i) {
        n[i] = TABLES.hamming[packet[2 + i]];
        if (n[i] < 0) return false;
    }
    h.page = n[1] << 4 | n[0];
    h.subcode = n[2] | (n[3] & 7) << 4 | n[4] << 8 | (n[5] & 3) << 12;
    h.erase = (n[3] & 8) != 0;
    return true;
}

struct Page {
    FrameGrid grid;
    std::string title;
};

// Pages with a digit A-F carry data for decoders (and FF fills time): none is a screen.
bool is_shown_page(int page) { return (page >> 4) <= 9 && (page & 15) <= 9; }

inline void take_characters(uint8_t *cells, const uint8_t *bytes, int n)
{
    for (int c = 0; c < n; ++c) cells[c] = TABLES.character[bytes[c]];
}

class T42Reader : public FrameReader {
public:
    explicit T42Reader(FrameSink &sink) : sink_(sink)
    {
        for (Page *&p : current_) p = nullptr;
    }

    bool feed(const uint8_t *bytes, size_t n, FrameFault &) override
    {
        size_ += n;
        if (carried_ > 0) {
            const size_t take = T42_PACKET - carried_ < n ? T42_PACKET - carried_ : n;
            memcpy(carry_ + carried_, bytes, take);
            carried_ += take;
            bytes += take;
            n -= take;
            if (carried_ < T42_PACKET) return true;
            packet(carry_);
            carried_ = 0;
        }
        for (; n >= T42_PACKET; bytes += T42_PACKET, n -= T42_PACKET) packet(bytes);
        memcpy(carry_, bytes, n);
        carried_ = n;
        return true;
    }

    bool finish(FrameFault &fault) override
    {
        if (size_ == 0) return frame_fault(fault, "byte 0", TR("het bestand is leeg"));
        if (carried_ != 0) {
            return frame_fault(fault, "byte " + std::to_string(size_ - carried_),
                               formatted(TR("afgekapt: het laatste pakket heeft %zu van de 42 bytes"), (size_t)carried_));
        }
        if (!any_header_) return frame_fault(fault, "byte 0", TR("geen kopregel (pakket met rij 0): geen pagina te vinden"));
        if (pages_.empty()) return frame_fault(fault, "byte 0", TR("geen pagina met een nummer van alleen cijfers"));
        for (const std::unique_ptr<Page> &p : pages_) sink_.frame(grid_to_stream(p->grid), p->title, grid_last_row(p->grid));
        return true;
    }

private:
    FrameSink &sink_;
    std::vector<std::unique_ptr<Page>> pages_;   // in the order they first came
    std::unordered_map<uint32_t, Page *> page_at_;   // magazine, page and subcode to the page
    Page *current_[9];                           // per magazine: the page its rows go to
    bool any_header_ = false;
    uint8_t carry_[T42_PACKET];                  // a packet split between two blocks
    size_t carried_ = 0;
    uint64_t size_ = 0;

    void packet(const uint8_t *p)
    {
        Address a;
        if (!address_of(p, a)) return;
        if (a.row != 0) {
            Page *page = current_[a.magazine];
            if (a.row < GRID_MAX_ROWS && page != nullptr) take_characters(&page->grid.at(a.row, 0), p + 2, GRID_COLUMNS);
            return;
        }
        Header h;
        current_[a.magazine] = nullptr;
        if (!header_of(p, h)) return;
        any_header_ = true;
        if (!is_shown_page(h.page)) return;
        const uint32_t key = ((uint32_t)a.magazine << 8 | (uint32_t)h.page) << 14 | (uint32_t)h.subcode;
        Page *&page = page_at_[key];
        if (page == nullptr) {
            pages_.push_back(std::make_unique<Page>());
            page = pages_.back().get();
            char title[32];
            snprintf(title, sizeof title, "P%d%02X", a.magazine, h.page);
            page->title = title;
            if (h.subcode != 0) {
                snprintf(title, sizeof title, "/%04X", h.subcode);
                page->title += title;
            }
        } else if (h.erase) {
            page->grid = FrameGrid();
        }
        current_[a.magazine] = page;
        // The first eight columns are the decoder's own (the page number it looks for).
        take_characters(&page->grid.at(0, 8), p + 10, GRID_COLUMNS - 8);
    }
};

}  // namespace

int hamming84_decode(uint8_t byte) { return TABLES.hamming[byte]; }

uint8_t hamming84_encode(int nibble) { return HAMMING84[nibble & 15]; }

bool looks_like_t42(std::string_view prefix, uint64_t file_size)
{
    if (prefix.empty() || (file_size != ~(uint64_t)0 && file_size % T42_PACKET != 0)) return false;
    const uint8_t *b = (const uint8_t *)prefix.data();
    const size_t packets = prefix.size() / T42_PACKET;
    if (packets == 0) return false;
    size_t broken = 0;
    bool header = false;
    for (size_t i = 0; i < packets; ++i) {
        Address a;
        Header h;
        if (!address_of(b + i * T42_PACKET, a)) {
            if (i == 0) return false;
            ++broken;
        } else if (a.row == 0 && header_of(b + i * T42_PACKET, h)) {
            header = true;
        }
    }
    // A broadcast recording has the odd damaged packet, a file of another kind nearly all.
    return header && broken * 10 <= packets;
}

std::unique_ptr<FrameReader> t42_reader(FrameSink &sink) { return std::make_unique<T42Reader>(sink); }
