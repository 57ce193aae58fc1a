#include "pc/picture/line_follower.h"

#include <string.h>

#include "pc/picture/live_page.h"
#include "pc/virtual/vpc.h"

namespace {

// The modem's words are not the service's: the page is built from the line that follows
// CONNECT, while the carrier holds.
struct LineFollower {
    bool connected = false;
    bool connect_seen = false;   // CONNECT read, its line not yet ended
    char last[8] = {0};          // the last characters before the connection, to find CONNECT
};

LineFollower line;

void on_taken(uint8_t byte, bool carrier)
{
    const uint8_t seven = (uint8_t)(byte & 0x7F);
    // The carrier gone, the modem speaks again (NO CARRIER): a call after it is a new one.
    if (line.connected && !carrier) line = LineFollower();
    if (!line.connected) {
        if (line.connect_seen && (seven == '\r' || seven == '\n')) {
            line.connected = true;
            return;
        }
        memmove(line.last, line.last + 1, sizeof line.last - 2);
        line.last[sizeof line.last - 2] = (char)seven;
        if (memcmp(line.last + sizeof line.last - 1 - 7, "CONNECT", 7) == 0) line.connect_seen = true;
        return;
    }
    vt_feed(live_page(), seven);
    live_page_changed();
}

}  // namespace

void follow_line(int port)
{
    line = LineFollower();
    vt_clear(live_page());
    live_page_changed();
    vpc_tap_received(port, on_taken);
}
