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

void draw_single_width(const PageUpdate &update)
{
    if (update.count < 0) {
        restore_blank_frame();
    } else if (update.count > 0) {
        uint8_t chars[PAGE_COLUMNS];
        uint8_t attrs[PAGE_COLUMNS];
        copy_row(update.row, chars, attrs);
        const bool mono = screen_is_mono() == 1;
        for (int16_t c = update.first_col; c < update.first_col + update.count; ++c) {
            const int16_t s = (int16_t)(page_column + c);
            if (!mono) {
                put_cell(update.row, s, attrs[c], glyph_table[chars[c]]);
            } else if (attrs[c] == 0) {
                // Concealed text must stay hidden when every cell is drawn in one attribute.
                put_cell(update.row, s, MONO_ATTRIBUTE, BLANK);
            } else {
                put_cell(update.row, s, MONO_ATTRIBUTE, glyph_table[chars[c]]);
            }
        }
    }
    if (update.cursor_row < 0) {
        cursor_hide();
    } else {
        set_cursor(update.cursor_row, (int16_t)(update.cursor_col + page_column));
        cursor_show();
    }
}

void draw_double_width(const PageUpdate &update)
{
    if (update.count < 0) {
        restore_blank_frame();
    } else if (update.count > 0) {
        uint8_t chars[PAGE_COLUMNS];
        uint8_t attrs[PAGE_COLUMNS];
        copy_row(update.row, chars, attrs);
        const bool mono = screen_is_mono() == 1;
        for (int16_t c = update.first_col; c < update.first_col + update.count; ++c) {
            const int16_t left = (int16_t)(2 * c);
            const int16_t right = (int16_t)(left + 1);
            const uint8_t k = chars[c];
            if (!mono) {
                put_cell(update.row, left, attrs[c], wide_left_table[k]);
                put_cell(update.row, right, attrs[c], wide_right_table[k]);
            } else if (attrs[c] == 0) {
                put_cell(update.row, left, MONO_ATTRIBUTE, BLANK);
                put_cell(update.row, right, MONO_ATTRIBUTE, BLANK);
            } else {
                put_cell(update.row, left, MONO_ATTRIBUTE, wide_left_table[k]);
                put_cell(update.row, right, MONO_ATTRIBUTE, wide_right_table[k]);
            }
        }
    }
    if (update.cursor_row < 0) {
        cursor_hide();
    } else {
        set_cursor(update.cursor_row, (int16_t)(2 * update.cursor_col));
        cursor_show();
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
    if (display.display_mode == 2) {
        draw_double_width(update);
    } else {
        draw_single_width(update);
    }
    if (update.page_flag != display.last_page_flag) {
        display.last_page_flag = update.page_flag;
        draw_status_line();
    }
    return 0;
}

int16_t display_shutdown()
{
    screen_pop();
    return 0;
}
