/*
 * Splits a host's byte stream into data and telnet commands with a small state machine, answering
 * option requests along the way. The state outlives a call to receive, so a command or a CR NUL
 * cut in two by the network is still read whole; an object therefore serves one connection, with
 * the bytes given in order. The opening request sets a flag that the option handling reads later,
 * while escaping needs no state.
 */
#include "pc/far_ends/telnet_client.h"

namespace {

constexpr uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250, SE = 240;
constexpr uint8_t OPT_SGA = 3;

void say(std::string &reply, uint8_t verb, uint8_t opt)
{
    reply += (char)IAC;
    reply += (char)verb;
    reply += (char)opt;
}

}  // namespace

std::string TelnetClient::opening()
{
    // Remembered so that the host's WILL is taken as the answer to this request and not met with a
    // second DO.
    asked_host_sga_ = true;
    std::string s;
    say(s, DO, OPT_SGA);
    return s;
}

// Answers only what changes an option's state, so that two sides never loop.
void TelnetClient::option(uint8_t verb, uint8_t opt, std::string &reply)
{
    const bool sga = opt == OPT_SGA;
    switch (verb) {
    case WILL:
        if (!sga) {
            say(reply, DONT, opt);
        } else if (!host_sga_) {
            host_sga_ = true;
            if (!asked_host_sga_) say(reply, DO, opt);
            asked_host_sga_ = false;
        }
        break;
    case WONT:
        if (sga && host_sga_) {
            host_sga_ = false;
            say(reply, DONT, opt);
        }
        // A refusal settles the request, so a later WILL gets its DO.
        if (sga) asked_host_sga_ = false;
        break;
    case DO:
        if (!sga) {
            say(reply, WONT, opt);
        } else if (!own_sga_) {
            own_sga_ = true;
            say(reply, WILL, opt);
        }
        break;
    case DONT:
        if (sga && own_sga_) {
            own_sga_ = false;
            say(reply, WONT, opt);
        }
        break;
    }
}

void TelnetClient::receive(const uint8_t *bytes, size_t n, std::string &data, std::string &reply)
{
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = bytes[i];
        switch (in_) {
        case In::data:
            if (b == IAC) {
                in_ = In::iac;
                break;
            }
            // The CR goes out at once and only a NUL straight after it is dropped: 0D 00 41 gives
            // 0D 41.
            if (!(after_cr_ && b == 0)) data += (char)b;
            after_cr_ = b == '\r';
            break;
        case In::iac:
            in_ = In::data;
            if (b == IAC) {
                data += (char)IAC;
                after_cr_ = false;
            } else if (b >= WILL) {
                // The four verbs are 251 to 254 and 255 was taken above, so just these get here;
                // the option byte follows.
                verb_ = b;
                in_ = In::option;
            } else if (b == SB) {
                in_ = In::sb;
            }
            // Any other command (NOP, GA, DM, ...) carries nothing for the screen.
            break;
        case In::option:
            option(verb_, b, reply);
            in_ = In::data;
            break;
        case In::sb:
            if (b == IAC) in_ = In::sb_iac;
            break;
        case In::sb_iac:
            // Only IAC SE ends the block; a doubled IAC inside it leads back to skipping.
            in_ = b == SE ? In::data : In::sb;
            break;
        }
    }
}

std::string TelnetClient::escape(const uint8_t *bytes, size_t n)
{
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        out += (char)bytes[i];
        if (bytes[i] == IAC) out += (char)IAC;
    }
    return out;
}
