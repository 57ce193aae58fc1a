/*
 * Keeps one call's state and a queue of text, out_, that answers, far-end bytes and result words
 * all join and receive() empties a byte at a time. Bytes from the UART build a command line until
 * data mode is on, then go to the far end.
 */
#include "tests/terminal/test_modem.h"

#include <ctype.h>

void TestModem::format(int32_t bit_rate, uint8_t lcr)
{
    (void)bit_rate;
    (void)lcr;
}

void TestModem::outputs(bool dtr, bool rts)
{
    (void)rts;
    // A call ends on DTR going from on to off, so the old state is compared before it is
    // overwritten.
    if (dtr_ && !dtr && carrier_ && script_.honours_dtr) end_call(false);
    dtr_ = dtr;
}

void TestModem::transmit(uint8_t byte)
{
    heard_ += (char)byte;
    if (online_) {
        // The escape reaches the far end as any data does; three of it end data mode.
        far_heard_ += (char)byte;
        // Another byte in between starts the count again: "++a+" stays in data mode. The carrier
        // outlives the escape, so ATH still finds a call to end.
        pluses_ = byte == '+' ? pluses_ + 1 : 0;
        if (pluses_ == 3) {
            pluses_ = 0;
            online_ = false;
            out_ += "\r\nOK\r\n";
        }
        return;
    }
    if (byte == '\r') {
        command(line_);
        line_.clear();
    } else if (byte != '\n') {
        line_ += (char)toupper(byte);
    }
}

void TestModem::command(const std::string &line)
{
    if (line.compare(0, 2, "AT") != 0) return;
    if (line.compare(0, 3, "ATD") == 0) {
        number_ = line.substr(line.compare(0, 4, "ATDT") == 0 ? 4 : 3);
        dial_time_ = vpc_now_us();
        out_ += script_.dial_answer;
        if (script_.dial_answer.compare(0, 9, "\r\nCONNECT") == 0) {
            carrier_ = online_ = true;
            connect_time_ = dial_time_;
            out_ += script_.far_bytes;
        }
        return;
    }
    if (line.compare(0, 3, "ATH") == 0 && carrier_) end_call(false);
    out_ += "\r\nOK\r\n";
}

void TestModem::end_call(bool words)
{
    carrier_ = online_ = false;
    ++hangups_;
    if (words) out_ += "\r\nNO CARRIER\r\n";
}

bool TestModem::receive(uint8_t &byte)
{
    // Waits for an empty queue, so the far end's last bytes leave before the carrier drops.
    if (out_.empty() && online_ && script_.far_hangs_up) end_call(script_.says_no_carrier);
    if (out_.empty()) return false;
    byte = (uint8_t)out_[0];
    out_.erase(0, 1);
    return true;
}

uint8_t TestModem::status_lines() { return (uint8_t)(0x30 | (carrier_ ? 0x80 : 0)); }
