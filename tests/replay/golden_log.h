// The log of a golden run, kept in its golden file so that every machine that repeats the
// run (the virtual PC, a real terminal, DOSBox) reads the very same bytes. One header line:
//
//   log KZ.LOG (34 bytes): weg\x0CPagina een
//   log: none                                  (the run had no log file)
//
// Printable ASCII stands for itself, "\\" for a backslash and "\xNN" for any other byte; a
// space at the very end is written "\x20" too, so that no editor can strip it. The line
// comes before the first "--- " section, where lines of the program's output cannot be
// taken for it.
#ifndef TESTS_REPLAY_GOLDEN_LOG_H
#define TESTS_REPLAY_GOLDEN_LOG_H

#include <stdio.h>
#include <stdlib.h>

#include <string>

inline std::string golden_log_line(bool present, const std::string &name, const std::string &bytes)
{
    if (!present) return "log: none\n";
    std::string line = "log " + name + " (" + std::to_string(bytes.size()) + " bytes): ";
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char c = (unsigned char)bytes[i];
        if (c == '\\') {
            line += "\\\\";
        } else if (c >= 0x20 && c < 0x7F && !(c == ' ' && i + 1 == bytes.size())) {
            line += (char)c;
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            line += hex;
        }
    }
    return line + "\n";
}

struct GoldenLog {
    bool present = false;
    std::string name;
    std::string bytes;
};

namespace golden_log_detail {

inline int hex_digit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

inline bool parse_line(const std::string &line, GoldenLog &log)
{
    if (line == "log: none") {
        log = GoldenLog();
        return true;
    }
    size_t open = line.find(" (", 4), close = line.find(" bytes): ", 4);
    if (line.compare(0, 4, "log ") != 0 || open == std::string::npos || close == std::string::npos ||
        close < open || open == 4) {
        return false;
    }
    log.present = true;
    log.name = line.substr(4, open - 4);
    char *end = nullptr;
    const std::string count = line.substr(open + 2, close - open - 2);
    const unsigned long long size = strtoull(count.c_str(), &end, 10);
    if (count.empty() || *end != '\0') return false;
    log.bytes.clear();
    for (size_t i = close + 9; i < line.size(); ++i) {
        if (line[i] != '\\') {
            log.bytes += line[i];
        } else if (i + 1 < line.size() && line[i + 1] == '\\') {
            log.bytes += '\\';
            ++i;
        } else if (i + 3 < line.size() && line[i + 1] == 'x' && hex_digit(line[i + 2]) >= 0 &&
                   hex_digit(line[i + 3]) >= 0) {
            log.bytes += (char)(hex_digit(line[i + 2]) * 16 + hex_digit(line[i + 3]));
            i += 3;
        } else {
            return false;
        }
    }
    return log.bytes.size() == size;
}

}  // namespace golden_log_detail

// Finds the log line in a golden file's text; false when there is none or it does not parse.
inline bool golden_log_of(const std::string &golden, GoldenLog &log)
{
    size_t pos = 0;
    while (pos < golden.size()) {
        size_t end = golden.find('\n', pos);
        if (end == std::string::npos) end = golden.size();
        const std::string line = golden.substr(pos, end - pos);
        if (line.compare(0, 4, "--- ") == 0) return false;
        if (line.compare(0, 4, "log ") == 0 || line.compare(0, 4, "log:") == 0) {
            return golden_log_detail::parse_line(line, log);
        }
        pos = end + 1;
    }
    return false;
}

#endif
