// A modem of the tests' own on a UART's outside line (vpc_set_serial_line), for what the
// virtual PC's Hayes model does not do: answer a dial with words of another modem's, lose
// the carrier without a word, pay no heed to DTR. It answers every command at once, on
// machine time, and keeps what it heard.
#ifndef TESTS_TERMINAL_TEST_MODEM_H
#define TESTS_TERMINAL_TEST_MODEM_H

#include <stdint.h>

#include <string>

#include "pc/virtual/vpc.h"

class TestModem : public VpcSerialLine {
public:
    struct Script {
        std::string dial_answer = "\r\nCONNECT 1200\r\n";   // its word answer to ATD
        std::string far_bytes;                              // the far end's, after CONNECT
        // The far end hangs up once its bytes are handed over: DCD goes, and the modem
        // says NO CARRIER or nothing at all.
        bool far_hangs_up = false;
        bool says_no_carrier = true;
        bool honours_dtr = true;   // false: as &D0, DTR off does not end the call
        uint32_t loses = 0;        // characters its own buffer loses once the call is up
    };
    explicit TestModem(const Script &script) : script_(script) {}

    void format(int32_t bit_rate, uint8_t lcr) override;
    void outputs(bool dtr, bool rts) override;
    void transmit(uint8_t byte) override;
    bool receive(uint8_t &byte) override;
    uint8_t status_lines() override;
    uint32_t bytes_lost() override { return carrier_ ? script_.loses : 0; }

    bool carrier() const { return carrier_; }
    const std::string &heard() const { return heard_; }          // every byte the UART sent
    const std::string &far_heard() const { return far_heard_; }  // what reached the far end
    const std::string &number() const { return number_; }
    int hangups() const { return hangups_; }
    int64_t dial_time() const { return dial_time_; }             // machine time, -1: never
    int64_t connect_time() const { return connect_time_; }
    bool idle() const { return out_.empty(); }                   // nothing left to hand over

private:
    void command(const std::string &line);
    void end_call(bool words);

    Script script_;
    std::string out_, line_, heard_, far_heard_, number_;
    bool carrier_ = false, online_ = false, dtr_ = false, far_sent_all_ = false;
    int pluses_ = 0, hangups_ = 0;
    int64_t dial_time_ = -1, connect_time_ = -1;
};

#endif
