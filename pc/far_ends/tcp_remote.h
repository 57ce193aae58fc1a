// The far end of the virtual modem's telephone line on Linux: ATDT host:poort opens a TCP
// connection. Names are looked up beside the program and the connect does not block, so the
// terminal goes on while a call is set up; a refused or unknown host gives NO CARRIER, the
// far end closing ends the call, and a host that never answers is left to the modem's dial
// time-out. With telnet, the connection speaks telnet and only the host's data comes out.
#ifndef PC_FAR_ENDS_TCP_REMOTE_H
#define PC_FAR_ENDS_TCP_REMOTE_H

#include <poll.h>

#include <memory>
#include <string>

#include "pc/far_ends/telnet_client.h"
#include "pc/virtual/vpc.h"

struct TcpLookup;

class TcpRemote : public VpcRemote {
public:
    explicit TcpRemote(bool telnet);
    ~TcpRemote() override;
    void dial(const std::string &number) override;
    State state() override;
    size_t receive(uint8_t *buf, size_t max) override;
    void send(const uint8_t *buf, size_t n) override;
    void hangup() override;

    // What the host's sleep waits on for this call (fd -1: nothing): the look-up's end, the
    // connect's, bytes from the far end once none are read ahead, room for bytes toward it.
    struct pollfd wait_for() const;
    // Why the last call ended or never came about, in Dutch, for the user once the
    // terminal is given back; empty when it ended as calls do.
    const std::string &failure() const { return failure_; }
    // Far-end bytes are there that the modem has not yet taken (or the end of the call
    // behind them): the host must not sleep past the modem's next look.
    bool holds_bytes() const override { return state_ == State::connected && (!in_.empty() || far_end_closed_); }

private:
    void advance();
    void start_connect();
    void close_socket();
    void fail(const std::string &why);
    void connect_failed();
    void flush();
    void fill();

    const bool telnet_;
    State state_ = State::no_carrier;
    std::string host_, port_;
    std::shared_ptr<TcpLookup> lookup_;
    void *addresses_ = nullptr;   // struct addrinfo list from the look-up
    void *next_address_ = nullptr;
    int fd_ = -1;
    bool connecting_ = false;
    bool far_end_closed_ = false;
    int last_error_ = 0;
    std::string in_;     // far-end data not yet handed to the modem
    std::string out_;    // bytes for the far end the socket has not yet taken
    TelnetClient telnet_state_;
    std::string failure_;
};

#endif
