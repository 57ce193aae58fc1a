#include "pc/frames/t42_reader.h"

#include <stdio.h>
#include <string.h>

#include <map>

#include "common/shown_text.h"
#include "pc/frames/frame_grid.h"
#include "pc/texts/formatted.h"

namespace {

const uint8_t HAMMING84[16] = {0x15, 0x02, 0x49, 0x5E, 0x64, 0x73, 0x38, 0x2F,
                               0xD0, 0xC7, 0x8C, 0x9B, 0xA1, 0xB6, 0xFD, 0xEA};

int bits_set(unsigned v)
{
    int n = 0;
    for (; v != 0; v &= v - 1) ++n;
    return n;
}

// Odd parity, as teletext sends its characters; a byte that fails it shows as a space.
uint8_t character(uint8_t byte) { return bits_set(byte) % 2 == 1 ? (uint8_t)(byte & 0x7F) : 0x20; }

struct Address {
    int magazine;   // 1..8
    int row;        // 0..31
};

bool address_of(const uint8_t *packet, Address &a)
{
    const int low = hamming84_decode(packet[0]), high = hamming84_decode(packet[1]);
    if (low < 0 || high < 0) return false;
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
        n[i] = hamming84_decode(packet[2 + i]);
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

}  // namespace

int hamming84_decode(uint8_t byte)
{
    int best = -1;
    for (int v = 0; v < 16; ++v) {
        int distance = bits_set((unsigned)(byte ^ HAMMING84[v]));
        if (distance == 0) return v;
        if (distance == 1) best = v;
    }
    return best;
}

uint8_t hamming84_encode(int nibble) { return HAMMING84[nibble & 15]; }

bool looks_like_t42(const std::string &bytes)
{
    if (bytes.empty() || bytes.size() % T42_PACKET != 0) return false;
    const uint8_t *b = (const uint8_t *)bytes.data();
    const size_t packets = bytes.size() / T42_PACKET;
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

bool read_t42(const std::string &bytes, FrameList &frames, FrameFault &fault)
{
    if (bytes.empty()) return frame_fault(fault, "byte 0", TR("het bestand is leeg"));
    if (bytes.size() % T42_PACKET != 0) {
        const size_t last = bytes.size() / T42_PACKET * T42_PACKET;
        return frame_fault(fault, "byte " + std::to_string(last),
                           formatted(TR("afgekapt: het laatste pakket heeft %zu van de 42 bytes"), bytes.size() - last));
    }
    const uint8_t *b = (const uint8_t *)bytes.data();
    std::vector<Page> pages;
    std::map<long, size_t> page_at;   // magazine, page and subcode to the index in `pages`
    long current[9];                  // per magazine: the page its rows go to, -1 for none
    for (long &c : current) c = -1;
    bool any_header = false;
    for (size_t offset = 0; offset < bytes.size(); offset += T42_PACKET) {
        const uint8_t *packet = b + offset;
        Address a;
        if (!address_of(packet, a)) continue;
        if (a.row == 0) {
            Header h;
            current[a.magazine] = -1;
            if (!header_of(packet, h)) continue;
            any_header = true;
            if (!is_shown_page(h.page)) continue;
            const long key = ((long)a.magazine << 8 | h.page) << 14 | h.subcode;
            auto found = page_at.find(key);
            if (found == page_at.end()) {
                found = page_at.emplace(key, pages.size()).first;
                pages.emplace_back();
                char title[32];
                snprintf(title, sizeof title, "P%d%02X", a.magazine, h.page);
                pages.back().title = title;
                if (h.subcode != 0) {
                    snprintf(title, sizeof title, "/%04X", h.subcode);
                    pages.back().title += title;
                }
            } else if (h.erase) {
                pages[found->second].grid = FrameGrid();
            }
            current[a.magazine] = key;
            FrameGrid &grid = pages[found->second].grid;
            // The first eight columns are the decoder's own (the page number it looks for).
            for (int c = 8; c < GRID_COLUMNS; ++c) grid.at(0, c) = character(packet[2 + c]);
        } else if (a.row < GRID_MAX_ROWS && current[a.magazine] >= 0) {
            FrameGrid &grid = pages[page_at[current[a.magazine]]].grid;
            for (int c = 0; c < GRID_COLUMNS; ++c) grid.at(a.row, c) = character(packet[2 + c]);
        }
    }
    if (!any_header) return frame_fault(fault, "byte 0", TR("geen kopregel (pakket met rij 0): geen pagina te vinden"));
    if (pages.empty()) return frame_fault(fault, "byte 0", TR("geen pagina met een nummer van alleen cijfers"));
    for (const Page &p : pages) frames.push_back({grid_to_stream(p.grid), p.title});
    return true;
}
