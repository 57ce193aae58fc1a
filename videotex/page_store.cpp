#include "videotex/page_store.h"

#include <string.h>

namespace {

// Planes stay zero until the replay driver's first clear_page; no mark is pending yet.
PageStore store = {
    {0}, {0}, {0},
    0,      // cur_row
    0,      // cur_col
    0,      // cursor_on
    0,      // span_row
    0,      // span_first_col
    0,      // span_count
    -1,     // double_row
    0,      // page_flag
    0,      // prev_byte
};

// Every fill covers the cursor cell to the end of its row and reports exactly that span.
inline int16_t span_start()
{
    return static_cast<int16_t>(store.cur_row * PAGE_COLUMNS + store.cur_col);
}

inline int16_t span_end()
{
    return static_cast<int16_t>((store.cur_row + 1) * PAGE_COLUMNS);
}

inline void report_fill()
{
    store.span_row = store.cur_row;
    store.span_first_col = store.cur_col;
    store.span_count = static_cast<int16_t>(PAGE_COLUMNS - store.cur_col);
}

void fill_colour(int16_t colour, uint8_t kind)
{
    const int16_t end = span_end();
    for (int16_t i = span_start(); i < end; ++i) {
        store.attrs[i] = static_cast<uint8_t>((store.attrs[i] & 0x70) | colour);
        store.chars[i] = 0x20;
        store.mosaic[i] = kind;
    }
    report_fill();
}

}  // namespace

PageStore &page_store()
{
    return store;
}

int16_t clear_page()
{
    memset(store.chars, 0x20, sizeof store.chars);
    memset(store.mosaic, 0, sizeof store.mosaic);
    memset(store.attrs, 7, sizeof store.attrs);
    store.span_count = -1;
    store.cur_row = 0;
    store.cur_col = 0;
    store.cursor_on = 0;
    store.span_row = 0;
    store.span_first_col = 0;
    store.page_flag = 0;
    return 0;
}

int16_t copy_row(int16_t row, uint8_t *chars, uint8_t *attrs)
{
    if (row < 0 || row >= PAGE_ROWS) {
        // Not asked for by the renderer; a blank row keeps its buffers defined.
        memset(chars, 0x20, PAGE_COLUMNS);
        memset(attrs, 7, PAGE_COLUMNS);
        return 0;
    }
    const int16_t first = static_cast<int16_t>(row * PAGE_COLUMNS);
    memcpy(chars, store.chars + first, PAGE_COLUMNS);
    memcpy(attrs, store.attrs + first, PAGE_COLUMNS);
    return 0;
}

void fill_conceal()
{
    const int16_t end = span_end();
    for (int16_t i = span_start(); i < end; ++i) {
        store.attrs[i] = 0;
        store.chars[i] = 0x20;
    }
    report_fill();
}

void fill_new_background()
{
    const int16_t start = span_start();
    const int16_t end = span_end();
    const uint8_t background = static_cast<uint8_t>((store.attrs[start] & 7) << 4);
    for (int16_t i = start; i < end; ++i) {
        store.attrs[i] = static_cast<uint8_t>((store.attrs[i] & 0x8F) + background);
        store.chars[i] = 0x20;
    }
    report_fill();
}

void fill_black_background()
{
    const int16_t end = span_end();
    for (int16_t i = span_start(); i < end; ++i) {
        store.attrs[i] = static_cast<uint8_t>(store.attrs[i] & 0x8F);
        store.chars[i] = 0x20;
    }
    report_fill();
}

void fill_flash()
{
    const int16_t end = span_end();
    for (int16_t i = span_start(); i < end; ++i) {
        store.attrs[i] = static_cast<uint8_t>(store.attrs[i] | 0x80);
        store.chars[i] = 0x20;
    }
    report_fill();
}

void fill_steady()
{
    const int16_t end = span_end();
    for (int16_t i = span_start(); i < end; ++i) {
        store.attrs[i] = static_cast<uint8_t>(store.attrs[i] & 0x7F);
        store.chars[i] = 0x20;
    }
    report_fill();
}

void fill_alpha_colour(int16_t colour)
{
    fill_colour(colour, 0);
}

void fill_mosaic_colour(int16_t colour)
{
    fill_colour(colour, 1);
}
