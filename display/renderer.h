// The three display modes and the page renderer: each PageUpdate drawn as it comes.
#ifndef DISPLAY_RENDERER_H
#define DISPLAY_RENDERER_H

#include <stdint.h>

#include "videotex/page_store.h"

int16_t set_display_mode(int16_t mode);
int16_t render_update(const PageUpdate &update);
// The mode set last: 0, 1 or 2.
int16_t current_display_mode();
int16_t display_shutdown();

// A cell of the page shown, as the renderer puts it on the screen: for a front that shows
// more of the page than the program does (concealed text revealed) or names the page.
struct ShownCell {
    uint8_t attribute;    // the page's own: black on black (flashing or not) is concealed
    uint8_t mosaic;       // nonzero: a mosaic cell
    uint8_t glyph;        // its code page 437 glyph in a single-width column
    int16_t screen_row;
    int16_t screen_col;   // the first screen cell it takes
    int16_t halves;       // 2 in display mode 2, where wide_glyph gives both halves
    uint8_t wide_glyph[2];
};
void shown_cell(int16_t row, int16_t col, ShownCell &cell);

#endif
