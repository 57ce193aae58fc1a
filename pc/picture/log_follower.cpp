#include "pc/picture/log_follower.h"

#include "pc/picture/live_page.h"
#include "pc/virtual/vpc.h"

namespace {

struct Follower {
    bool active = false;
    bool started = false;      // bytes before the first form feed are no page's
    bool page_ended = false;   // a form feed was read; the program waits on the page
    LastRows last_rows;
    long base = 0;
};

Follower follower;

void start_page(long offset)
{
    VtPage &page = live_page();
    vt_clear(page);
    const auto row = follower.last_rows.find(follower.base + offset);
    if (row != follower.last_rows.end()) vt_set_last_row(page, row->second.data());
    follower.started = true;
    follower.page_ended = false;
    live_page_changed();
}

void on_byte(long offset, uint8_t value)
{
    if (value == 0x0C) {
        // The program stops at every form feed, whatever came before it, and decodes none.
        follower.page_ended = true;
        return;
    }
    if (follower.page_ended) start_page(offset);
    if (!follower.started) return;
    vt_feed(live_page(), value);
    live_page_changed();
}

void on_moved(long offset) { start_page(offset); }

}  // namespace

void follow_log(const std::string &name, const LastRows &last_rows)
{
    follower = Follower();
    follower.active = true;
    follower.last_rows = last_rows;
    vt_clear(live_page());
    live_page_changed();
    vpc_tap_reads(name, VpcReadTap{on_byte, on_moved});
}

bool following_log() { return follower.active; }

void follow_log_from(long base)
{
    if (follower.active) follower.base = base;
}
