#include "tests/frames/frame_fixtures.h"

TestGrid &TestGrid::put(int row, int column, const std::string &bytes)
{
    for (size_t i = 0; i < bytes.size(); ++i) cells[(size_t)(row * 40 + column) + i] = (uint8_t)bytes[i];
    return *this;
}

std::string TestGrid::rows(int count) const
{
    return std::string(cells.begin(), cells.begin() + count * 40);
}

TestGrid sample_grid()
{
    TestGrid g;
    g.put(0, 0, "\x01" "Rood" "\x07" "wit");
    g.put(1, 0, "\x8d\x83" "DUBBEL");            // 8-bit attributes: double height, yellow
    g.put(2, 0, "\x0d\x03" "DUBBEL");
    g.put(5, 3, "\x11\x7f\x23\x35" "\x1d" "x");  // mosaics, new background
    g.put(10, 39, "Z");                          // the last column
    g.put(11, 0, "\x18" "geheim" "\x1b" "[");     // conceal, and the ESC code 0x1B
    g.put(23, 0, "\x06" "onderste rij");
    g.put(24, 0, "\x02" "rij 24 valt weg");
    return g;
}

TestGrid other_grid()
{
    TestGrid g;
    g.put(0, 10, "\x05" "tweede");
    g.put(12, 0, "\x16\x7f\x7f\x7f");
    return g;
}

std::string expected_stream(const TestGrid &grid)
{
    std::string s = "\x0C";
    for (int i = 0; i < 24 * 40; ++i) {
        uint8_t b = grid.cells[(size_t)i];
        if ((b & 0x7F) < 0x20) {
            s += '\x1B';
            s += (char)((b & 0x1F) + 0x40);
        } else {
            s += (char)(b & 0x7F);
        }
    }
    return s;
}

std::string ep1_file(const TestGrid &grid, const std::string &enhancement)
{
    std::string f = "\xFE\x01\x09";
    f += enhancement.empty() ? '\x00' : '\xCA';
    f += (char)(enhancement.size() & 0xFF);
    f += (char)(enhancement.size() >> 8);
    f += enhancement;
    f += grid.rows(25);
    f += std::string(2, '\0');
    return f;
}

std::string epx_file(const std::vector<TestGrid> &grids)
{
    std::string f = "JWC";
    f += (char)grids.size();
    f += std::string(4, '\0');
    for (const TestGrid &g : grids) f += ep1_file(g);
    return f;
}

std::string tti_page(const std::string &page_number, const TestGrid &grid, int first_row)
{
    std::string f = "DE,proefpagina\r\nPN," + page_number + "\r\nSC,0000\r\nPS,8000\r\nCT,8,T\r\n";
    for (int r = first_row; r < 25; ++r) {
        std::string text;
        bool blank = true;
        for (int c = 0; c < 40; ++c) {
            uint8_t b = grid.cells[(size_t)(r * 40 + c)];
            if (b != ' ') blank = false;
            if ((b & 0x7F) < 0x20) {
                text += '\x1B';
                text += (char)((b & 0x1F) + 0x40);
            } else {
                text += (char)b;
            }
        }
        if (!blank) f += "OL," + std::to_string(r) + "," + text + "\r\n";
    }
    return f + "FL,100,200,300,400,100,100\r\n";
}

std::string edittf_hash(const TestGrid &grid, int rows, char charset)
{
    static const char DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::vector<int> bits;
    for (int i = 0; i < rows * 40; ++i) {
        for (int b = 6; b >= 0; --b) bits.push_back((grid.cells[(size_t)i] >> b) & 1);
    }
    while (bits.size() % 6 != 0) bits.push_back(0);
    std::string hash = std::string(1, charset) + ":";
    for (size_t i = 0; i < bits.size(); i += 6) {
        int v = 0;
        for (int k = 0; k < 6; ++k) v = v << 1 | bits[i + (size_t)k];
        hash += DIGITS[v];
    }
    return hash;
}

uint8_t odd_parity(uint8_t seven_bits)
{
    int ones = 0;
    for (int b = 0; b < 7; ++b) ones += (seven_bits >> b) & 1;
    return (uint8_t)(seven_bits | (ones % 2 == 0 ? 0x80 : 0));
}

// Hamming 8/4 as teletext sends it: bits P1 D1 P2 D2 P3 D3 P4 D4 from the least significant.
uint8_t hamming(int nibble)
{
    int d1 = nibble & 1, d2 = nibble >> 1 & 1, d3 = nibble >> 2 & 1, d4 = nibble >> 3 & 1;
    int p1 = 1 ^ d1 ^ d3 ^ d4, p2 = 1 ^ d1 ^ d2 ^ d4, p3 = 1 ^ d1 ^ d2 ^ d3;
    int p4 = 1 ^ p1 ^ d1 ^ p2 ^ d2 ^ p3 ^ d3 ^ d4;
    return (uint8_t)(p1 | d1 << 1 | p2 << 2 | d2 << 3 | p3 << 4 | d3 << 5 | p4 << 6 | d4 << 7);
}

namespace {

std::string address(int magazine, int row)
{
    std::string a;
    a += (char)hamming((magazine & 7) | (row & 1) << 3);
    a += (char)hamming(row >> 1);
    return a;
}

}  // namespace

std::string t42_header(int magazine, int page, int subcode, bool erase, const std::string &text32)
{
    std::string p = address(magazine, 0);
    p += (char)hamming(page & 15);
    p += (char)hamming(page >> 4);
    p += (char)hamming(subcode & 15);
    p += (char)hamming((subcode >> 4 & 7) | (erase ? 8 : 0));
    p += (char)hamming(subcode >> 8 & 15);
    p += (char)hamming(subcode >> 12 & 3);
    p += (char)hamming(0);
    p += (char)hamming(0);
    for (int i = 0; i < 32; ++i) p += (char)odd_parity(i < (int)text32.size() ? (uint8_t)(text32[(size_t)i] & 0x7F) : ' ');
    return p;
}

std::string t42_row(int magazine, int row, const std::string &text40)
{
    std::string p = address(magazine, row);
    for (int i = 0; i < 40; ++i) p += (char)odd_parity(i < (int)text40.size() ? (uint8_t)(text40[(size_t)i] & 0x7F) : ' ');
    return p;
}

std::string t42_page(int magazine, int page, int subcode, const TestGrid &grid)
{
    std::string header32(grid.cells.begin() + 8, grid.cells.begin() + 40);
    std::string f = t42_header(magazine, page, subcode, false, header32);
    for (int r = 1; r < 25; ++r) {
        std::string row(grid.cells.begin() + r * 40, grid.cells.begin() + r * 40 + 40);
        if (row != std::string(40, ' ')) f += t42_row(magazine, r, row);
    }
    return f;
}
