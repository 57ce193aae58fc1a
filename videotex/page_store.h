// The one decoded Videotex page: 24 rows of 40 cells (character, attribute, cell kind), the
// cursor, the double-height mark, the page flag, and the change report of the last byte.
#ifndef VIDEOTEX_PAGE_STORE_H
#define VIDEOTEX_PAGE_STORE_H

#include <stdint.h>

enum : int16_t { PAGE_ROWS = 24, PAGE_COLUMNS = 40 };

// What one decoded byte changed; count -1: page cleared, 0: nothing to draw, 1..40: a span.
struct PageUpdate {
    int16_t page_flag;
    int16_t row;
    int16_t first_col;
    int16_t count;
    int16_t cursor_row;   // -1: cursor off
    int16_t cursor_col;
};

struct PageStore {
    uint8_t attrs[PAGE_ROWS * PAGE_COLUMNS];
    uint8_t chars[PAGE_ROWS * PAGE_COLUMNS];
    uint8_t mosaic[PAGE_ROWS * PAGE_COLUMNS];
    int16_t cur_row;
    int16_t cur_col;
    int16_t cursor_on;
    int16_t span_row;
    int16_t span_first_col;
    int16_t span_count;
    int16_t double_row;
    int16_t page_flag;
    uint8_t prev_byte;
};

// The store itself, for the stream decoder, which keeps all its state there.
PageStore &page_store();

int16_t clear_page();
int16_t copy_row(int16_t row, uint8_t *chars, uint8_t *attrs);

// Serial attribute fills from the cursor to the end of its row; called by decode_byte only.
void fill_conceal();
void fill_new_background();
void fill_black_background();
void fill_flash();
void fill_steady();
void fill_alpha_colour(int16_t colour);
void fill_mosaic_colour(int16_t colour);

#endif
