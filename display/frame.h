// The fixed parts of the replay screen: background, page area and bars, banner and notice,
// status line; each layout is saved as the blank frame that a page clear brings back.
#ifndef DISPLAY_FRAME_H
#define DISPLAY_FRAME_H

#include <stdint.h>

// The version the banner shows.
#define PAGINO_VERSION "1.9d"

// Screen column of page column 0 in display modes 0 and 1.
extern int16_t page_column;

// The status line's text and the two notices beside the banner, for a program other than
// the replay (each at most 40, 9 and 15 characters); until then the replay's own.
void frame_use_texts(const char *status, const char *notice_short, const char *notice_long);

void draw_frame_centred();
void draw_frame_narrow();
void draw_frame_wide();
// The texts of frame_use_texts in the frame on the screen, while no page is drawn in it.
void renew_frame_texts();
// A new short notice beside the banner while a page is shown: drawn at once where it lies
// outside the page (the centred frame), up to the clock; the other layouts' banner is the
// page's first row, which it leaves alone.
void frame_show_notice(const char *notice);
// Lines in the centred frame beside the page's last rows, right of it (a program's state,
// for a window that shows no status line); a null line is blank. Other layouts have no room:
// false, nothing drawn.
const int16_t ASIDE_LINES = 3;
const int16_t ASIDE_WIDTH = 18;
bool frame_show_aside(const char *const lines[ASIDE_LINES]);
void restore_blank_frame();
void draw_status_line();
int16_t banner_attribute();
int16_t background_attribute();
int16_t status_attribute();

#endif
