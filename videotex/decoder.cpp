#include "videotex/decoder.h"

namespace {

constexpr uint8_t ESC = 0x1B;
constexpr uint8_t TAB = 0x09;
constexpr uint8_t FORM_FEED = 0x0C;
constexpr uint8_t SPACE = 0x20;

inline int16_t cell_index(const PageStore &s)
{
    return static_cast<int16_t>(s.cur_row * PAGE_COLUMNS + s.cur_col);
}

inline void store_char(PageStore &s, uint8_t byte)
{
    if (byte == TAB) {
        ++s.cur_col;
        return;
    }
    const int16_t i = cell_index(s);
    uint8_t code = byte;
    if (s.mosaic[i]) {
        // Sextant characters become mosaic codes; capitals and the rest stay characters.
        if (byte >= 0x20 && byte <= 0x3F) {
            code = static_cast<uint8_t>(byte + 0x60);
        } else if (byte >= 0x60 && byte <= 0x7F) {
            code = static_cast<uint8_t>(byte + 0x40);
        }
    }
    s.chars[i] = code;
    s.span_row = s.cur_row;
    s.span_first_col = s.cur_col;
    s.span_count = 1;
    ++s.cur_col;
}

void escape_code(PageStore &s, uint8_t code)
{
    switch (code) {
    case '>':
        fill_conceal();
        s.page_flag = 1;
        break;
    case 'A': fill_alpha_colour(4); break;
    case 'B': fill_alpha_colour(2); break;
    case 'C': fill_alpha_colour(14); break;
    case 'D': fill_alpha_colour(1); break;
    case 'E': fill_alpha_colour(5); break;
    case 'F': fill_alpha_colour(3); break;
    case 'G': fill_alpha_colour(7); break;
    case 'H': fill_flash(); break;
    case 'I': fill_steady(); break;
    case 'L': s.double_row = -1; break;
    case 'M': s.double_row = static_cast<int16_t>(s.cur_row + 1); break;
    case 'Q': fill_mosaic_colour(4); break;
    case 'R': fill_mosaic_colour(2); break;
    case 'S': fill_mosaic_colour(14); break;
    case 'T': fill_mosaic_colour(1); break;
    case 'U': fill_mosaic_colour(5); break;
    case 'V': fill_mosaic_colour(3); break;
    case 'W': fill_mosaic_colour(7); break;
    case 'X': fill_conceal(); break;
    case '\\': fill_black_background(); break;
    case ']': fill_new_background(); break;
    default: break;
    }
    // Every escape code takes up one cell, shown as a space.
    s.chars[cell_index(s)] = SPACE;
    ++s.cur_col;
}

void control_code(PageStore &s, uint8_t byte)
{
    switch (byte) {
    case 0x00:
    case 0x05:
    case ESC:
        break;
    case 0x08: --s.cur_col; break;
    case 0x0A: ++s.cur_row; break;
    case 0x0B: --s.cur_row; break;
    case FORM_FEED: clear_page(); break;
    case 0x0D:
    case 0x18:
        s.cur_col = 0;
        break;
    case 0x11: s.cursor_on = 1; break;
    case 0x14: s.cursor_on = 0; break;
    case 0x1E:
        s.cur_row = 0;
        s.cur_col = 0;
        break;
    default: store_char(s, byte); break;
    }
}

// The row below a double-height mark repeats the mosaic of the row above; text there
// is drawn by the upper row alone.
void copy_double_height(PageStore &s)
{
    const int16_t to = static_cast<int16_t>(s.cur_row * PAGE_COLUMNS);
    const int16_t from = static_cast<int16_t>(to - PAGE_COLUMNS);
    for (int16_t c = 0; c < PAGE_COLUMNS; ++c) {
        const uint8_t kind = s.mosaic[from + c];
        s.chars[to + c] = kind ? s.chars[from + c] : SPACE;
        s.attrs[to + c] = s.attrs[from + c];
        s.mosaic[to + c] = kind;
    }
    s.double_row = -1;
    s.span_row = s.cur_row;
    s.span_first_col = 0;
    s.span_count = PAGE_COLUMNS;
}

}  // namespace

int16_t decode_byte(int16_t byte, PageUpdate &update)
{
    PageStore &s = page_store();
    const uint8_t b = static_cast<uint8_t>(byte);

    s.span_row = 0;
    s.span_first_col = 0;
    s.span_count = 0;

    if (s.prev_byte == ESC) {
        escape_code(s, b);
    } else if (b >= 0x20) {
        store_char(s, b);
    } else {
        control_code(s, b);
    }
    s.prev_byte = b;

    if (s.cur_col < 0) {
        --s.cur_row;
        s.cur_col = PAGE_COLUMNS - 1;
    }
    if (s.cur_col > PAGE_COLUMNS - 1) {
        ++s.cur_row;
        s.cur_col = 0;
    }
    if (s.cur_row < 0) {
        s.cur_row = PAGE_ROWS - 1;
    }
    if (s.cur_row > PAGE_ROWS - 1) {
        s.cur_row = 0;
    }

    if (s.double_row == s.cur_row) {
        copy_double_height(s);
    }

    update.page_flag = s.page_flag;
    update.row = s.span_row;
    update.first_col = s.span_first_col;
    update.count = s.span_count;
    if (s.cursor_on) {
        update.cursor_row = s.cur_row;
        update.cursor_col = s.cur_col;
    } else {
        update.cursor_row = -1;
        update.cursor_col = 0;
    }
    return 0;
}

int16_t is_page_break(int16_t byte)
{
    return static_cast<uint8_t>(byte) == FORM_FEED ? 1 : 0;
}

void write_char(uint8_t byte)
{
    store_char(page_store(), byte);
}
