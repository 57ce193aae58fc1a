// A far end for the modem's telephone line that follows a script on the machine's time:
// it answers a dial after a delay, hands over bytes at given times after the connection,
// may close at a given time, and keeps everything it was sent. For tests.
#ifndef PC_VIRTUAL_SCRIPTED_REMOTE_H
#define PC_VIRTUAL_SCRIPTED_REMOTE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "pc/virtual/vpc.h"

class VpcScriptedRemote : public VpcRemote {
public:
    // What a dial comes to, and after how long of machine time.
    explicit VpcScriptedRemote(State answer = State::connected, int64_t answer_after_us = 2000000);

    // Bytes that the far end has ready `after_us` past the moment the call connects.
    void add_bytes(int64_t after_us, const std::string &bytes);
    // The far end closes `after_us` past the connection; bytes due later never come.
    void close_at(int64_t after_us);

    const std::string &sent() const { return sent_; }           // what reached the far end
    const std::string &handed_over() const { return handed_; }  // what receive() gave the modem
    const std::string &number() const { return number_; }       // the last number dialled
    int dials() const { return dials_; }
    int hangups() const { return hangups_; }
    bool connected_ever() const { return connect_time_ >= 0; }
    int64_t connect_time() const { return connect_time_; }      // machine time, -1: never

    void dial(const std::string &number) override;
    State state() override;
    size_t receive(uint8_t *buf, size_t max) override;
    void send(const uint8_t *buf, size_t n) override;
    void hangup() override;

private:
    struct Chunk {
        int64_t after_us;
        std::string bytes;
    };
    bool closed(int64_t now) const;

    State answer_;
    int64_t answer_after_us_;
    std::vector<Chunk> chunks_;   // in the order given; each waits for the one before
    size_t chunk_ = 0, offset_ = 0;
    int64_t close_after_us_ = -1;
    bool dialled_ = false, hung_up_ = false;
    int64_t dial_time_ = 0, connect_time_ = -1;
    std::string number_, sent_, handed_;
    int dials_ = 0, hangups_ = 0;
};

#endif
