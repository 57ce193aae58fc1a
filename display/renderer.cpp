#include "display/renderer.h"

#include "console/clock.h"
#include "console/screen.h"
#include "display/frame.h"
#include "display/glyphs.h"

namespace {

const int16_t MONO_ATTRIBUTE = 7;
const uint8_t BLANK = 0x20;

struct DisplayState {
    int16_t display_mode;
    int16_t last_page_flag;
};

DisplayState display = {0, 0};

void single_width_setup(int16_t requested_width)
{
    if (requested_width >= 80) {
        display.display_mode = 0;
        use_80_column_mode();
    } else {
        display.display_mode = 1;
        use_40_column_mode();
    }
    if (screen_columns() < 80) {
        draw_frame_narrow();
    } else {
        // Registered before the layout is drawn; its result is of no use here.
        clock_start(0, (int16_t)(screen_columns() - 10));
        draw_frame_centred();
    }
    build_glyph_table();
}

void double_width_setup()
{
    use_80_column_mode();
    display.display_mode = 2;
    build_glyph_table();
    build_wide_glyph_tables();
    draw_frame_wide();
}

// One screen cell of a page cell. In monochrome every cell is drawn in one attribute, so
// concealed text (black on black) must be blanked to stay hidden.
void draw_glyph(int16_t row, int16_t column, bool mono, uint8_t attribute, uint8_t glyph)
{
    if (!mono) {
        put_cell(row, column, attribute, glyph);
    } else {
        put_cell(row, column, MONO_ATTRIBUTE, attribute == 0 ? BLANK : glyph);
    }
}

void place_cursor(const PageUpdate &update, int16_t screen_column)
{
    if (update.cursor_row < 0) {
        cursor_hide();
    } else {
        set_cursor(update.cursor_row, screen_column);
        cursor_show();
    }
}

// The changed cells of one row. Display modes 0 and 1: a page cell is one screen cell, from
// page_column on; display mode 2: two screen cells, left half first.
void draw_span(const PageUpdate &update)
{
    uint8_t chars[PAGE_COLUMNS];
    uint8_t attrs[PAGE_COLUMNS];
    copy_row(update.row, chars, attrs);
    const bool mono = screen_is_mono() == 1;
    for (int16_t c = update.first_col; c < update.first_col + update.count; ++c) {
        const uint8_t k = chars[c];
        if (display.display_mode == 2) {
            draw_glyph(update.row, (int16_t)(2 * c), mono, attrs[c], wide_left_table[k]);
            draw_glyph(update.row, (int16_t)(2 * c + 1), mono, attrs[c], wide_right_table[k]);
        } else {
            draw_glyph(update.row, (int16_t)(page_column + c), mono, attrs[c], glyph_table[k]);
        }
    }
}

}  // namespace

int16_t set_display_mode(int16_t mode)
{
    switch (mode) {
    case 0:
        single_width_setup(80);
        break;
    case 1:
        single_width_setup(40);
        break;
    case 2:
        double_width_setup();
        break;
    default:
        return -1;
    }
    return 0;
}

int16_t render_update(const PageUpdate &update)
{
    if (update.count < 0) {
        restore_blank_frame();
    } else if (update.count > 0) {
        draw_span(update);
    }
    if (update.page_flag != display.last_page_flag) {
        display.last_page_flag = update.page_flag;
        draw_status_line();
    }
    // Last, as drawing the status line moves the hardware cursor too.
    place_cursor(update, display.display_mode == 2 ? (int16_t)(2 * update.cursor_col)
                                                   : (int16_t)(update.cursor_col + page_column));
    return 0;
}

int16_t current_display_mode()
{
    return display.display_mode;
}

int16_t display_shutdown()
{
    screen_pop();
    return 0;
}

void shown_cell(int16_t row, int16_t col, ShownCell &cell)
{
    const PageStore &page = page_store();
    const int16_t i = (int16_t)(row * PAGE_COLUMNS + col);
    const uint8_t k = page.chars[i];
    cell.attribute = page.attrs[i];
    cell.mosaic = page.mosaic[i];
    cell.glyph = glyph_table[k];
    cell.screen_row = row;
    if (display.display_mode == 2) {
        cell.screen_col = (int16_t)(2 * col);
        cell.halves = 2;
        cell.wide_glyph[0] = wide_left_table[k];
        cell.wide_glyph[1] = wide_right_table[k];
    } else {
        cell.screen_col = (int16_t)(page_column + col);
        cell.halves = 1;
        cell.wide_glyph[0] = cell.wide_glyph[1] = cell.glyph;
    }
}
