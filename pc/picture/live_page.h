// The one Videotex page a run shows, built up as its bytes come (from a log PAGINO reads,
// or from VERBINDO's line), and the terminal's view of it.
#ifndef PC_PICTURE_LIVE_PAGE_H
#define PC_PICTURE_LIVE_PAGE_H

#include "pc/picture/videotex_cells.h"
#include "pc/picture/videotex_page.h"

VtPage &live_page();
// Called after every change of live_page().
void live_page_changed();
// Counts the changes: a painter compares it to know when to draw.
unsigned long live_page_version();
// The page drawn by the level-1 rules, as it stands.
const VtScreen &live_screen();

// For the terminal (HostPicture): the page's cell at a screen cell of the program's layout;
// whether some cell flashes.
bool live_terminal_cell(int row, int col, bool flash_visible, bool revealed, bool unicode, VtTerminalCell &out);
bool live_page_flashes();

#endif
