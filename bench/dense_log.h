// A log of dense pages for the benchmarks: every row full of text and mosaic runs in
// changing colours and backgrounds.
#ifndef BENCH_DENSE_LOG_H
#define BENCH_DENSE_LOG_H

#include <string>

#include "videotex/page_store.h"

// One page: 24 rows that fill the page exactly (so each wraps onto the next), each with
// text and mosaic runs in changing colours and backgrounds, about 1.1 KB in all.
inline std::string dense_page(int seed)
{
    static const char ALPHA[] = "ABCDEFG";
    static const char MOSAIC[] = "QRSTUVW";
    std::string p = "\x0c";
    for (int row = 0; row < PAGE_ROWS; ++row) {
        int cells = 0;
        for (int run = 0; run < 4; ++run) {
            int k = (seed + row + run) % 7;
            p += '\x1b';
            p += run % 2 == 0 ? ALPHA[k] : MOSAIC[k];
            ++cells;
            if (run == 2) {
                p += "\x1b]";
                ++cells;
            }
            int length = run == 3 ? PAGE_COLUMNS - cells : 8;
            for (int i = 0; i < length; ++i) {
                p += run % 2 == 0 ? (char)('a' + (seed + row + i) % 26) : (char)(0x20 + (seed * 7 + row * 3 + i) % 32);
            }
            cells += length;
        }
    }
    return p;
}

inline std::string large_log(int pages)
{
    std::string log = "kop van de opname\r\n";
    for (int n = 0; n < pages; ++n) log += dense_page(n);
    return log;
}

#endif
