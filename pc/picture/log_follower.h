// The Videotex page of the log PAGINO replays, kept in step with the program's reads of it
// (the virtual PC's read tap): each byte the program takes reaches the page as it takes it,
// the page starts clean where the program goes back to a page's start, and a form feed ends
// a page without clearing it, so that the page the program waits on stays shown.
#ifndef PC_PICTURE_LOG_FOLLOWER_H
#define PC_PICTURE_LOG_FOLLOWER_H

#include <stdint.h>

#include <array>
#include <map>
#include <string>

#include "pc/picture/videotex_page.h"

// A frame's 25th row, by the offset in the log where its page's bytes begin (after the
// form feed).
typedef std::map<long, std::array<uint8_t, VT_COLUMNS>> LastRows;

// Follows the file the program opens by `name` from now on.
void follow_log(const std::string &name, const LastRows &last_rows = LastRows());
// The page is live_page().
bool following_log();
// The file followed holds the log from offset `base` on (a part of it): its offsets count
// from there. Nothing changes when no log is followed.
void follow_log_from(long base);

#endif
