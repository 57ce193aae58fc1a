// The Videotex page of VERBINDO's session, kept in step with what the program takes from
// its UART (the virtual PC's receive tap): the service's bytes from the modem's CONNECT on,
// while the carrier holds, as a terminal on that line shows them.
#ifndef PC_PICTURE_LINE_FOLLOWER_H
#define PC_PICTURE_LINE_FOLLOWER_H

// Follows serial port `port` (1..4) from now on. The page is live_page().
void follow_line(int port);

#endif
