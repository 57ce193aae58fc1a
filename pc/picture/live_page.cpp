#include "pc/picture/live_page.h"

namespace {

struct Live {
    VtPage page;
    unsigned long version = 1;
    VtScreen screen;
    unsigned long drawn_version = 0;
};

Live &live()
{
    static Live *l = [] {
        Live *made = new Live;
        vt_clear(made->page);
        return made;
    }();
    return *l;
}

}  // namespace

VtPage &live_page() { return live().page; }

void live_page_changed() { ++live().version; }

unsigned long live_page_version() { return live().version; }

const VtScreen &live_screen()
{
    Live &l = live();
    if (l.drawn_version != l.version) {
        vt_draw(l.page, l.screen);
        l.drawn_version = l.version;
    }
    return l.screen;
}

bool live_terminal_cell(int row, int col, bool flash_visible, bool revealed, bool unicode, VtTerminalCell &out)
{
    return vt_terminal_cell(live_screen(), row, col, flash_visible, revealed, unicode, out);
}

bool live_page_flashes() { return live_screen().flashes; }
