// Whole sessions of VERBINDO inside the virtual PC, its modem's line reaching a scripted far
// end, on virtual time; described for golden files as PAGINO's runs are.
#ifndef TESTS_TERMINAL_VERBINDO_RUN_H
#define TESTS_TERMINAL_VERBINDO_RUN_H

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "pc/virtual/scripted_remote.h"
#include "pc/virtual/vpc.h"
#include "tests/terminal/test_modem.h"

// A key, handed over once its moment has come; the screen is captured just before.
struct SessionKey {
    enum When {
        after_start,     // `delay_us` after the program started
        after_connect,   // `delay_us` after the far end answered
        when_quiet,      // `delay_us` after everything the far end had was on the screen
        while_dialling   // `delay_us` after the number was dialled, before any answer
    };
    uint16_t key;
    When when;
    int64_t delay_us;
};

struct FarEndChunk {
    int64_t after_us;    // past the connection
    std::string bytes;
};

struct VerbindoRun {
    VpcMachine machine = default_machine();
    std::vector<std::string> args;
    // The far end on COM port `far_port` (0: none at all).
    int far_port = 1;
    VpcRemote::State answer = VpcRemote::State::connected;
    int64_t answer_after_us = 3000000;
    std::vector<FarEndChunk> far_bytes;
    int64_t close_after_us = -1;
    std::vector<SessionKey> keys;
    // The tests' own modem on COM1's line in place of the machine's (far_port 0), and the
    // line it is reached through (null: the modem is the line itself).
    std::shared_ptr<TestModem> modem;
    std::shared_ptr<VpcSerialLine> line;
    // A file of this name in the run's directory before the run (empty: none).
    std::string existing_file;
    bool directory_read_only = false;
    // The run is stopped when it has not ended this long after the last key.
    int64_t limit_us = 200000000;

    static VpcMachine default_machine();
};

struct VerbindoResult {
    VpcRunResult run;
    std::string screen_before, screen_after;
    bool log_exists = false;
    std::string log;             // the log file as the run left it
    std::string existing_after;  // the existing file after the run
    std::string far_sent, far_handed, far_number;
    int far_dials = 0, far_hangups = 0;
    std::string line_heard;      // every byte the modem on the far end's port heard
    bool fifo_at_keys = false;   // the far end's UART had its FIFO on at every key handed over
    bool restored = false;       // UARTs, vectors and mask as before the run
    std::string restore_report;  // what differs, when not
    int64_t dial_to_end_us = -1; // machine time from the dial to the program's end
    int midnight_flag = 0;       // the BIOS data area's, as the program left it
};

VerbindoResult run_verbindo(const VerbindoRun &run);

// The whole session as text (tests/replay/pagino_run.h's format): command line, far end,
// keys, exit code, output, every captured screen, the screen after the run and the log.
std::string describe_session(const VerbindoRun &run, const VerbindoResult &result);

// All of the far end's bytes, in order.
std::string far_end_bytes(const VerbindoRun &run);

#endif
