#include "pc/virtual/scripted_remote.h"

VpcScriptedRemote::VpcScriptedRemote(State answer, int64_t answer_after_us)
    : answer_(answer), answer_after_us_(answer_after_us)
{
}

void VpcScriptedRemote::add_bytes(int64_t after_us, const std::string &bytes)
{
    chunks_.push_back(Chunk{after_us, bytes});
}

void VpcScriptedRemote::close_at(int64_t after_us) { close_after_us_ = after_us; }

bool VpcScriptedRemote::closed(int64_t now) const
{
    return hung_up_ || (close_after_us_ >= 0 && now - connect_time_ >= close_after_us_);
}

void VpcScriptedRemote::dial(const std::string &number)
{
    number_ = number;
    ++dials_;
    dialled_ = true;
    hung_up_ = false;
    dial_time_ = vpc_now_us();
}

VpcRemote::State VpcScriptedRemote::state()
{
    if (!dialled_) return State::no_carrier;
    const int64_t now = vpc_now_us();
    if (connect_time_ < 0) {
        if (hung_up_) return State::no_carrier;
        if (now - dial_time_ < answer_after_us_) return State::dialling;
        if (answer_ != State::connected) return answer_;
        connect_time_ = dial_time_ + answer_after_us_;
    }
    return closed(now) ? State::no_carrier : State::connected;
}

size_t VpcScriptedRemote::receive(uint8_t *buf, size_t max)
{
    if (connect_time_ < 0 || hung_up_) return 0;
    const int64_t now = vpc_now_us();
    size_t n = 0;
    while (n < max && chunk_ < chunks_.size()) {
        const Chunk &c = chunks_[chunk_];
        if (now - connect_time_ < c.after_us) break;
        if (close_after_us_ >= 0 && c.after_us >= close_after_us_) break;
        if (offset_ >= c.bytes.size()) {
            ++chunk_;
            offset_ = 0;
            continue;
        }
        buf[n++] = (uint8_t)c.bytes[offset_++];
    }
    handed_.append((const char *)buf, n);
    return n;
}

void VpcScriptedRemote::send(const uint8_t *buf, size_t n)
{
    if (connect_time_ >= 0 && !hung_up_) sent_.append((const char *)buf, n);
}

void VpcScriptedRemote::hangup()
{
    ++hangups_;
    hung_up_ = true;
}
