/*
 * Turns the text to dial into a host, a port and a flag for hosts that are already addresses, or
 * into a message for the user. The text is trimmed, then takes one of three paths: an address in
 * brackets, a bare one with several colons, or a host with at most one colon. Each path fills in
 * the host and may set a port aside, which is checked last, once the host has passed. The helpers
 * keep no state.
 */
#include "pc/far_ends/tcp_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include "common/shown_text.h"

namespace {

const char DEFAULT_PORT[] = "23";

// A message in the user's language, the text given where its %s stands.
std::string told(const char *format, const std::string &given)
{
    // Only the first %s is replaced, so a message with two of them is filled by nesting calls, the
    // inner one first.
    std::string text = format;
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, given);
    return text;
}

std::string trimmed(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t"), e = s.find_last_not_of(" \t");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

bool only_of(const std::string &s, const char *allowed)
{
    return !s.empty() && s.find_first_not_of(allowed) == std::string::npos;
}

bool ipv6(const std::string &s)
{
    struct in6_addr a;
    return inet_pton(AF_INET6, s.c_str(), &a) == 1;
}

// Four decimal numbers 0-255 without leading zeros: the one form that reads the same
// everywhere (inet_aton would take 010 as octal, 1.2 as 1.0.0.2).
bool dotted_quad(const std::string &s)
{
    size_t from = 0;
    for (int part = 0; part < 4; ++part) {
        const size_t dot = s.find('.', from);
        // The first three numbers need a dot after them and the fourth must not have one: "1.2"
        // stops at its second number, "1.2.3.4.5" at its fourth.
        if ((part < 3) != (dot != std::string::npos)) return false;
        const std::string n = s.substr(from, dot == std::string::npos ? std::string::npos : dot - from);
        // At most three digits get past this test, so stoi below can neither overflow nor throw.
        if (n.empty() || n.size() > 3 || (n.size() > 1 && n[0] == '0') || !only_of(n, "0123456789")) return false;
        if (std::stoi(n) > 255) return false;
        from = dot + 1;
    }
    return true;
}

bool port_number(const std::string &s)
{
    // Five digits at most keep stol in range. Leading zeros pass, so "0080" counts as 80.
    if (!only_of(s, "0123456789") || s.size() > 5) return false;
    const long n = std::stol(s);
    return n >= 1 && n <= 65535;
}

}  // namespace

bool parse_tcp_address(const std::string &text, TcpAddress &address, std::string &error)
{
    const std::string n = trimmed(text);
    // After a failure this may still hold a host, so the result counts only when true is returned.
    address = TcpAddress();
    address.port = DEFAULT_PORT;
    std::string port;
    bool has_port = false;
    if (n.empty()) {
        error = told(TR("Geen host in het nummer \"%s\""), n);
        return false;
    }
    if (n[0] == '[') {
        const size_t close = n.find(']');
        if (close == std::string::npos) {
            error = told(TR("Geen ] in het adres \"%s\""), text);
            return false;
        }
        address.host = n.substr(1, close - 1);
        if (!ipv6(address.host)) {
            error = told(TR("Geen IPv6-adres tussen [ en ] in \"%s\""), text);
            return false;
        }
        if (close + 1 < n.size()) {
            if (n[close + 1] != ':') {
                error = told(TR("Na ] mag alleen :poort komen in \"%s\""), text);
                return false;
            }
            port = n.substr(close + 2);
            has_port = true;
        }
        address.numeric = true;
    } else if (n.find(':') != n.rfind(':')) {
        // More than one colon: an IPv6 address without a port, never cut into host and port.
        if (!ipv6(n)) {
            error = told(TR("Geen geldig adres \"%s\" (wel: host:poort, [IPv6-adres]:poort, een hostnaam of een IPv4-adres als 192.0.2.1)"), text);
            return false;
        }
        address.host = n;
        address.numeric = true;
    } else {
        const size_t colon = n.find(':');
        address.host = n.substr(0, colon);
        if (colon != std::string::npos) {
            port = n.substr(colon + 1);
            has_port = true;
        }
        const std::string &h = address.host;
        if (h.empty()) {
            error = told(TR("Geen host in het nummer \"%s\""), n);
            return false;
        }
        if (!only_of(h, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_")) {
            error = told(TR("Geen geldig adres \"%s\" (wel: host:poort, [IPv6-adres]:poort, een hostnaam of een IPv4-adres als 192.0.2.1)"), text);
            return false;
        }
        if (only_of(h, "0123456789")) {
            error = told(TR("\"%s\" is een telefoonnummer, geen adres: een echte modem belt het met --line APPARAAT"), text);
            return false;
        }
        struct in_addr a;
        // inet_aton also takes forms with letters, such as 0x7f.1, so whatever it would read as an
        // address has to pass dotted_quad and is not left to be looked up as a name.
        if (only_of(h, "0123456789.") || inet_aton(h.c_str(), &a) != 0) {
            if (!dotted_quad(h)) {
                error = told(TR("Geen geldig IPv4-adres \"%s\": geef vier getallen van 0 tot 255, zoals 192.0.2.1"), text);
                return false;
            }
            address.numeric = true;
        }
    }
    if (has_port) {
        if (!port_number(port)) {
            // In the last branch port holds nothing but digits, so it cannot bring in a %s that
            // the outer call would fill by mistake.
            if (port.empty()) error = told(TR("Geen poort na de : in \"%s\""), text);
            else if (!only_of(port, "0123456789")) error = told(TR("Onbekende poort: %s"), port);
            else error = told(told(TR("Poort %s bestaat niet (een poort is 1 tot 65535) in \"%s\""), port).c_str(), text);
            return false;
        }
        // Written anew without leading zeros: "0023" becomes "23".
        address.port = std::to_string(std::stol(port));
    }
    return true;
}
