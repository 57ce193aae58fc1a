#include "display/frame.h"

#include "common/shown_text.h"
#include "console/screen.h"

int16_t page_column = 20;

namespace {

const char BANNER_TEXT[] = " KZ " PAGINO_VERSION "  VideoTex ";
// Both notices start with two blanks; in the centred frame the first lies under the right bar.
const char NOTICE_SHORT[] = TR_MARK("  Logboek");
const char NOTICE_LONG[] = TR_MARK("  Logboek tonen");
const char STATUS_TEXT[] = TR_MARK(" F3=Einde  F7/PgUp=Terug  F8/PgDn=Verder");
const char LEFT_BAR[] = "\xDD";
const char RIGHT_BAR[] = "\xDE";

const char *status_text = STATUS_TEXT;
const char *notice_short = NOTICE_SHORT;
const char *notice_long = NOTICE_LONG;

enum Layout { CENTRED, NARROW, WIDE };
Layout layout = CENTRED;

const int16_t BAR_ATTRIBUTE = 4;
const int16_t PAGE_ATTRIBUTE = 7;
const int16_t STATUS_ROW = 24;
const int16_t PAGE_ROWS = 24;
const int16_t PAGE_COLUMNS = 40;

bool plain_screen()
{
    return screen_is_small() == 1 || screen_is_mono() == 1;
}

}  // namespace

int16_t banner_attribute()
{
    return plain_screen() ? 0x0F : 0x1F;
}

int16_t background_attribute()
{
    return plain_screen() ? 0x07 : 0x71;
}

int16_t status_attribute()
{
    return plain_screen() ? 0x70 : 0x30;
}

void frame_use_texts(const char *status, const char *short_notice, const char *long_notice)
{
    status_text = status;
    notice_short = short_notice;
    notice_long = long_notice;
}

void draw_status_line()
{
    put_text(STATUS_ROW, 0, screen_columns(), status_attribute(), TR(status_text));
}

void draw_frame_centred()
{
    page_column = 20;
    layout = CENTRED;
    screen_clear_with(background_attribute());
    put_text(0, 0, 19, banner_attribute(), BANNER_TEXT);
    put_text(0, 60, (int16_t)(screen_columns() - 60), banner_attribute(), TR(notice_short));
    for (int16_t row = 0; row < PAGE_ROWS; ++row) {
        put_text(row, (int16_t)(page_column - 1), 1, BAR_ATTRIBUTE, LEFT_BAR);
        put_text(row, page_column, PAGE_COLUMNS, PAGE_ATTRIBUTE, "");
        put_text(row, (int16_t)(page_column + PAGE_COLUMNS), 1, BAR_ATTRIBUTE, RIGHT_BAR);
    }
    draw_status_line();
    screen_push();
}

void draw_frame_narrow()
{
    page_column = 0;
    layout = NARROW;
    screen_clear_with(background_attribute());
    for (int16_t row = 0; row < PAGE_ROWS; ++row) {
        put_text(row, 0, PAGE_COLUMNS, PAGE_ATTRIBUTE, "");
    }
    draw_status_line();
    // The banner lies over page row 0 and stays out of the blank frame.
    screen_push();
    put_text(0, 0, 20, banner_attribute(), BANNER_TEXT);
    put_text(0, 20, 20, banner_attribute(), TR(notice_long));
}

void draw_frame_wide()
{
    layout = WIDE;
    screen_clear_with(background_attribute());
    draw_status_line();
    for (int16_t row = 0; row < PAGE_ROWS; ++row) {
        put_text(row, 0, 2 * PAGE_COLUMNS, PAGE_ATTRIBUTE, "");
    }
    screen_push();
    put_text(0, 0, screen_columns(), banner_attribute(), BANNER_TEXT);
    put_text(0, 60, 19, banner_attribute(), TR(notice_long));
}

void renew_frame_texts()
{
    // The blank frame kept for a form feed holds the status line, and the centred notice.
    screen_pop();
    if (layout == CENTRED) {
        put_text(0, 60, (int16_t)(screen_columns() - 60), banner_attribute(), TR(notice_short));
        put_text(0, (int16_t)(page_column + PAGE_COLUMNS), 1, BAR_ATTRIBUTE, RIGHT_BAR);
    }
    draw_status_line();
    screen_push();
    if (layout == NARROW) put_text(0, 20, 20, banner_attribute(), TR(notice_long));
    if (layout == WIDE) put_text(0, 60, 19, banner_attribute(), TR(notice_long));
}

void frame_show_notice(const char *notice)
{
    notice_short = notice;
    if (layout != CENTRED) return;
    put_text(0, 60, 10, banner_attribute(), TR(notice_short));
    put_text(0, (int16_t)(page_column + PAGE_COLUMNS), 1, BAR_ATTRIBUTE, RIGHT_BAR);
}

bool frame_show_aside(const char *const lines[ASIDE_LINES])
{
    const int16_t column = (int16_t)(page_column + PAGE_COLUMNS + 1);
    if (layout != CENTRED || screen_columns() < column + ASIDE_WIDTH) return false;
    for (int16_t i = 0; i < ASIDE_LINES; ++i) {
        put_text((int16_t)(PAGE_ROWS - ASIDE_LINES + i), column, ASIDE_WIDTH, background_attribute(),
                 lines[i] != nullptr ? lines[i] : "");
    }
    return true;
}

void restore_blank_frame()
{
    screen_pop();
    screen_push();
}
