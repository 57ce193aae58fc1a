// Whole runs of PAGINO inside the virtual PC, and their golden screen files.
#ifndef TESTS_REPLAY_PAGINO_RUN_H
#define TESTS_REPLAY_PAGINO_RUN_H

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "pc/virtual/vpc.h"

// Videotex bytes, written so that a test's log reads like the stream it is.
namespace vtx {
inline std::string esc(char code) { return std::string("\x1B") + code; }
const std::string FF = "\x0C";
const std::string CRLF = "\r\n";
const std::string CURSOR_ON = "\x11";
const std::string CURSOR_OFF = "\x14";
}  // namespace vtx

struct PaginoRun {
    VpcMachine machine;
    std::vector<std::string> args;
    std::vector<uint16_t> keys;        // scripted, one per wait
    std::vector<uint16_t> type_ahead;  // in the BIOS buffer before the run starts
    const char *scherm = nullptr;      // SCHERM, or unset
    // The log written as `log_name` in the run's directory before the run; none when empty
    // and `write_log` is false.
    std::string log_name = "KZ.LOG";
    std::string log;
    bool write_log = true;
    // Run in this existing directory instead of a fresh one.
    std::string directory;
    // Directories made in the run's directory before the run.
    std::vector<std::string> directories;
    // Reading the byte at this offset of the log fails (-1: never).
    long read_error_at = -1;
};

struct PaginoResult {
    VpcRunResult run;
    std::string screen_before;   // the user's screen as the program found it
    std::string screen_after;    // the screen once the program has ended
    VpcCursor cursor_after;
    uint8_t mode_after;
    VpcStats stats;
};

// Every run happens in a fresh directory of its own, which is also the working directory.
class RunDirectory {
public:
    RunDirectory();
    ~RunDirectory();
    const std::string &path() const { return path_; }
    void write(const std::string &name, const std::string &bytes) const;
private:
    std::string path_;
    std::string previous_;
};

PaginoResult run_pagino(const PaginoRun &run);

// Runs `work` in a child process, so that the program's modules start from their initial
// state as at every start of the real program, and hands back the bytes it returned;
// false when the child failed.
bool bytes_from_child(const std::function<std::string()> &work, std::string &bytes);
// A field of such bytes, its length first, and reading one back at pos (false at a fault).
void put_field(std::string &out, const std::string &field);
bool get_field(const std::string &in, size_t &pos, std::string &field);

// The whole run as text: command line, keys, the log (tests/replay/golden_log.h), exit code,
// standard output and standard error (escaped byte for byte), then every captured screen
// and the screen after the run. With `first_screen` > 0 only the screens from that one
// (counted from 1) are kept.
std::string describe_run(const PaginoRun &run, const PaginoResult &result, size_t first_screen = 0);

// Pieces of the description, for other programs' whole runs: bytes escaped line by line, a
// key's name, and a screen dump under its title with a ruler of column numbers.
std::string escaped(const std::string &bytes);
std::string key_name(uint16_t key);
std::string screen_section(const std::string &title, const std::string &dump);

// Compares the text with tests/screens/<name>.txt; KZ_UPDATE_GOLDEN=1 rewrites the file.
// Returns an empty string when they agree, else what differs.
std::string golden_mismatch(const std::string &name, const std::string &text);

// Holds the log that tests/screens/<name>.txt records against the run's own, as the other
// machines that repeat the run read it back. Empty when they agree, else what differs.
std::string golden_log_mismatch(const std::string &name, const PaginoRun &run);

// The glyph line and the attribute letter line of one row of a screen dump, and the letter
// that the dump's legend gives an attribute ('\0' when it does not appear).
std::string dump_glyph_row(const std::string &dump, int row);
std::string dump_attribute_row(const std::string &dump, int row);
// Columns of a row's glyph line; a glyph outside ASCII comes out as '?'.
std::string dump_text(const std::string &dump, int row, int col, int count);
char dump_attribute_letter(const std::string &dump, uint8_t attribute);

#endif
