// The client's side of telnet for a Videotex host that gives telnet callers full speed: it
// asks the host to suppress go-ahead and refuses every other option, takes the commands out
// of what the host sends (IAC IAC is one 0xFF; CR NUL is CR) and doubles 0xFF going out.
#ifndef PC_FAR_ENDS_TELNET_CLIENT_H
#define PC_FAR_ENDS_TELNET_CLIENT_H

#include <stddef.h>
#include <stdint.h>

#include <string>

class TelnetClient {
public:
    // What the client says first, as soon as the connection is up.
    std::string opening();
    // Bytes from the host: its data is appended to `data`, the client's answers to `reply`.
    void receive(const uint8_t *bytes, size_t n, std::string &data, std::string &reply);
    // Data toward the host, as it goes on the wire.
    static std::string escape(const uint8_t *bytes, size_t n);

private:
    void option(uint8_t verb, uint8_t opt, std::string &reply);

    enum class In { data, iac, option, sb, sb_iac };
    In in_ = In::data;
    uint8_t verb_ = 0;
    bool after_cr_ = false;
    // Suppress-go-ahead, the one option taken, in each direction.
    bool host_sga_ = false, own_sga_ = false;
    bool asked_host_sga_ = false;
};

#endif
