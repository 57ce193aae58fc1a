// What the virtual modem dials on Linux, read strictly: host:poort, [IPv6-adres]:poort, a
// host name, a dotted IPv4 address or a bare IPv6 address (port 23 without one). Anything the
// C library would read another way (a string of digits as an octal address, 0x7f.1, a port
// past 65535 cut to 16 bits) is refused before a call is made.
#ifndef PC_FAR_ENDS_TCP_ADDRESS_H
#define PC_FAR_ENDS_TCP_ADDRESS_H

#include <string>

struct TcpAddress {
    std::string host;    // a name, or an address in its usual written form (no brackets)
    std::string port;    // decimal, 1 to 65535
    bool numeric = false;   // host is an IPv4 or IPv6 address: no name is looked up
};

// false with a Dutch message (the text given shown with its control characters as "?").
bool parse_tcp_address(const std::string &text, TcpAddress &address, std::string &error);

#endif
