// A Videotex service of our own for the tests and for trying a terminal by hand: it listens
// on 127.0.0.1 on a port the system chooses and plays pages to one caller at a time, raw and
// paced at a line's speed or as a telnet server, and records what it received and sent.
#ifndef TESTS_TESTHOST_VIDEOTEX_HOST_H
#define TESTS_TESTHOST_VIDEOTEX_HOST_H

#include <stdint.h>

#include <map>
#include <string>

struct TestHostConfig {
    // Pages by number; a caller gets the lowest-numbered one on connecting, the next one
    // after a lone send key (0x5F) and page nn after "*nn" and the send key.
    std::map<int, std::string> pages;
    // Sent whole on connecting, instead of a first page (a capture played as it was).
    std::string play;
    bool has_play = false;
    int bit_rate = 1200;        // bytes paced at 10 bits each; 0: as fast as TCP takes them
    bool telnet = false;        // negotiates, doubles 0xFF, puts a command inside each page
    bool parity = false;        // even parity in bit 7 of every data byte
    long cut_after = -1;        // >= 0: the connection is closed after that many data bytes
    bool refuse = false;        // nothing listens on the port given out
    bool never_accept = false;  // connections to the port are never answered
    int sessions = 1;           // ends after this many callers have gone
    double lifetime_s = 120;    // ends after this long at the latest
    std::string port_file;      // also writes the port there
    std::string received_file;  // every byte received, as received (telnet included)
    std::string sent_file;      // the data bytes sent, bit 7 cleared, telnet left out
};

// The pages of a log: the bytes from each form feed up to the next, numbered from 1; bytes
// before the first form feed are left out.
std::map<int, std::string> test_host_pages_of_log(const std::string &log);

// "\f", "\r", "\n", "\e", "\\" and "\xHH" in a scripted page.
std::string test_host_unescape(const std::string &text);

// Runs until the callers have been served or the lifetime is over; the port goes to
// `port_out` (a descriptor) as "port N\n" as soon as it is known. 0, or 2 with a message on
// standard error.
int test_host_run(const TestHostConfig &config, int port_out);

#endif
