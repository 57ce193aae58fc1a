// Writes the seed corpus of pagino_fuzz into a directory: the pages of samples/demo.log one
// by one and whole, small logs made by hand for the corners of the format, and a small file
// of each frame format, each behind the three bytes (machine, command line, keys and frame
// format) that the fuzz target reads first.
// Usage: make_seeds <demo.log> <directory>
#include <stdio.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/frames/frame_fixtures.h"

namespace {

// Machine byte: bits 0-1 video mode, bit 2 no font service, bit 3 small-screen machine,
// bits 4-6 SCHERM value, bit 7 cursor hidden by its shape. Option byte: bits 0-1 /S0 /S1
// /S2, bits 2-3 a second option, bit 4 an extra argument.
struct Seed {
    unsigned char machine, options;
    std::vector<unsigned char> keys;   // indexes into the fuzz target's key table
    std::string log;
    unsigned char format = 0;   // for a frames file (option bit 6): 0 told, 1-8 named
};

enum : unsigned char { FRAMES = 0x40 };

enum : unsigned char { K_F8 = 0, K_PGDN = 2, K_F7 = 4, K_PGUP = 5, K_ENTER = 7, K_CTRL_BREAK = 11 };

bool write_seed(const std::string &dir, int number, const Seed &s)
{
    std::string bytes;
    bytes += (char)s.machine;
    bytes += (char)s.options;
    bytes += (char)(s.keys.size() | s.format << 4);
    for (unsigned char k : s.keys) bytes += (char)k;
    bytes += s.log;
    char name[32];
    snprintf(name, sizeof name, "/seed-%03d", number);
    std::ofstream out(dir + name, std::ios::binary);
    out.write(bytes.data(), (std::streamsize)bytes.size());
    return (bool)out;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: make_seeds <demo.log> <directory>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string demo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (demo.empty()) {
        fprintf(stderr, "make_seeds: %s is empty or missing\n", argv[1]);
        return 1;
    }

    std::vector<Seed> seeds;
    seeds.push_back({0x00, 0x01, {K_F8, K_F8, K_F8, K_F7, K_PGUP}, demo});
    seeds.push_back({0x21, 0x03, {K_F8, K_PGDN, K_F7}, demo});

    // Each page of the demo alone, on a different machine and layout each time.
    static const unsigned char MACHINES[] = {0x00, 0x01, 0x02, 0x03, 0x08, 0x10, 0x30, 0x44, 0x52, 0x80, 0x61};
    size_t start = demo.find('\x0c');
    int page = 0;
    while (start != std::string::npos) {
        size_t next = demo.find('\x0c', start + 1);
        std::string bytes = demo.substr(start, next == std::string::npos ? std::string::npos : next - start);
        Seed s = {MACHINES[page % sizeof MACHINES], (unsigned char)(page % 4), {K_ENTER}, bytes};
        seeds.push_back(s);
        start = next;
        ++page;
    }

    // The corners of the log format.
    seeds.push_back({0x00, 0x00, {}, ""});
    seeds.push_back({0x00, 0x00, {K_F8}, "no form feed at all"});
    seeds.push_back({0x00, 0x02, {K_F8, K_F8}, "\x0c\x0c"});
    seeds.push_back({0x00, 0x03, {K_F8, K_F7, K_F8}, "kop\x0cpagina 0\x0c"});
    seeds.push_back({0x01, 0x01, {K_F8, K_F7}, "\x0c" "A\x1b\x0c" "B"});
    seeds.push_back({0x00, 0x01, {K_F8, K_CTRL_BREAK}, "\x0c\x1e\x0b\x1bM\x1bQ\x7f\x7f\x7f\x0a\x08\x08\x11"});
    seeds.push_back({0x02, 0x02, {K_F8}, "\x0c\x1b\x1b\x1b" "A\x1b]\x1b>\x0c\x1bH\x1bI\x1bX\x1b\\"});
    seeds.push_back({0x08, 0x00, {K_F8}, std::string("\x0c\x11\x1e\x08", 4) + std::string(80, 'x') + "\x09\x09\x18\x14"});
    std::string every_byte = "\x0c";
    for (int b = 0; b < 256; ++b) {
        if (b != 0x0C) every_byte += (char)b;
    }
    seeds.push_back({0x00, 0x01, {}, every_byte});
    std::string mosaic_rows = "\x0c";
    for (int r = 0; r < 24; ++r) mosaic_rows += "\x1bM\x1bU !\"#$%&'()*+,-./0123456789:;<=>?`abcdefghijklmnopq\r\n";
    seeds.push_back({0x12, 0x03, {K_F8}, mosaic_rows});

    // A file of each frame format, told from its content and named (raw, ep1, epx, tti,
    // edittf, json, t42, vdt are 1 to 8).
    const TestGrid a = sample_grid(), b = other_grid();
    const std::vector<std::string> frames = {
        a.rows(25),
        ep1_file(a),
        epx_file({a, b}),
        tti_page("10001", a) + tti_page("10002", b),
        "https://edit.tf/#0:" + edittf_hash(a, 25).substr(2) + ":PS=8000\n" + edittf_hash(b, 24) + "\n",
        "[{\"pid\": {\"page-no\": 91, \"frame-id\": \"a\"}, \"content\": {\"type\": \"rawV\", \"data\": \"\\u001bAx\\r\\n\"}},"
        " {\"content\": {\"type\": \"rawT\", \"data\": \"\\u0001Rood\"}}, {\"content\": {\"type\": \"edit.tf\", \"data\": \"#0:" +
            edittf_hash(b, 24).substr(2) + "\"}}]",
        t42_page(1, 0x00, 0, a) + t42_page(2, 0x50, 3, b) + t42_header(1, 0x00, 0, true, "opnieuw"),
        "\x1b" "Avoor\x0c\x1b" "Bpagina\x1b",
    };
    for (size_t i = 0; i < frames.size(); ++i) {
        seeds.push_back({0x00, FRAMES, {K_F8, K_F8, K_F7}, frames[i], 0});
        seeds.push_back({0x10, (unsigned char)(FRAMES | 1), {K_F8}, frames[i], (unsigned char)(i + 1)});
    }

    int number = 0;
    for (const Seed &s : seeds) {
        if (!write_seed(argv[2], number++, s)) {
            fprintf(stderr, "make_seeds: cannot write into %s\n", argv[2]);
            return 1;
        }
    }
    return 0;
}
