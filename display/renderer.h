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

#endif
