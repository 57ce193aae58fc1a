// Holds the screens that KEYRUN.COM saved under DOSBox against a golden file of the virtual
// PC (tests/screens/), screen by screen, in the golden file's own dump format.
//
//   dos_screen_compare keys <golden>          prints the golden run's keys as hex words
//   dos_screen_compare compare <golden> <dir> compares, exit status 0 when all agree
//   dos_screen_compare user <golden> <file>   writes the golden run's user screen (the
//                                             screen after the run) as a KEYRUN screen file
//   dos_screen_compare log <golden> <dir>     writes the golden run's log into <dir> under
//                                             the run's name for it (none if the run had none)
//
// Glyphs and attributes are compared cell by cell, the cursor and mode through the dump's
// header. The one exception is the clock: where the golden screen shows hh:mm:ss, the DOS
// screen must show a time of that shape there, and its digits are not compared.
#include <stdint.h>
#include <stdio.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pc/virtual/cp437.h"
#include "pc/virtual/screen_text.h"
#include "tests/replay/golden_log.h"

namespace {

struct DosScreen {
    unsigned mode = 0, columns = 0, rows = 0, cur_row = 0, cur_col = 0, start = 0, end = 0;
    std::vector<uint16_t> cells;
};

bool read_file(const std::string &path, std::string &out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

bool load_dos_screen(const std::string &path, DosScreen &s)
{
    std::string b;
    if (!read_file(path, b) || b.size() < 8) return false;
    const unsigned char *u = (const unsigned char *)b.data();
    s.mode = u[0];
    s.columns = u[1];
    s.rows = u[2];
    s.cur_row = u[3];
    s.cur_col = u[4];
    s.start = u[5];
    s.end = u[6];
    if (b.size() != 8 + (size_t)s.rows * s.columns * 2) return false;
    for (size_t i = 0; i < (size_t)s.rows * s.columns; ++i) {
        s.cells.push_back((uint16_t)(u[8 + 2 * i] | (u[9 + 2 * i] << 8)));
    }
    return true;
}

// The same text as the virtual PC's vpc_screen_dump().
std::string dump(const DosScreen &s)
{
    ScreenTextCursor cursor = {(int)s.cur_row, (int)s.cur_col, (uint8_t)s.start, (uint8_t)s.end};
    return screen_text(s.cells.data(), (int)s.rows, (int)s.columns, s.mode, cursor);
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

struct Golden {
    std::string keys_line;
    int exit_code = -1;
    std::vector<std::string> screens;   // the dumps of the screens waited on
    std::string after;                  // the dump of the screen after the run
    std::string out;                    // standard output, byte for byte
};

// The golden file's escaped bytes: "\\n" ends a line (the line break after it only lays
// the text out), "\\\\" is a backslash, "\\xNN" any other byte.
std::string unescape(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') continue;
        if (text[i] != '\\' || i + 1 >= text.size()) {
            out += text[i];
        } else if (text[i + 1] == 'n') {
            out += '\n';
            ++i;
        } else if (text[i + 1] == '\\') {
            out += '\\';
            ++i;
        } else if (text[i + 1] == 'x' && i + 3 < text.size()) {
            out += (char)std::stoi(text.substr(i + 2, 2), nullptr, 16);
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool parse_golden(const std::string &path, Golden &g)
{
    std::string text;
    if (!read_file(path, text)) return false;
    std::vector<std::string> lines = lines_of(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string &l = lines[i];
        if (l.rfind("keys:", 0) == 0) g.keys_line = l.substr(5);
        if (l.rfind("exit code: ", 0) == 0) g.exit_code = std::stoi(l.substr(11));
        if (l.rfind("--- standard output", 0) == 0) {
            std::string escaped;
            for (size_t j = i + 1; j < lines.size() && lines[j].rfind("--- ", 0) != 0; ++j) {
                escaped += lines[j] + "\n";
            }
            g.out = unescape(escaped);
        }
        bool waiting = l.rfind("--- screen ", 0) == 0 && l.find("waiting for a key") != std::string::npos;
        bool after = l == "--- screen after the run";
        if (waiting || after) {
            // The title, two ruler lines, then the dump up to the next section.
            std::string d;
            size_t j = i + 3;
            for (; j < lines.size() && lines[j].rfind("--- ", 0) != 0; ++j) d += lines[j] + "\n";
            if (waiting) g.screens.push_back(d);
            else g.after = d;
            i = j - 1;
        }
    }
    return true;
}

uint16_t key_word(const std::string &name)
{
    if (name == "F3") return 0x3D00;
    if (name == "F7") return 0x4100;
    if (name == "F8") return 0x4200;
    if (name == "PgUp") return 0x4900;
    if (name == "PgDn") return 0x5100;
    if (name == "grey-PgUp") return 0x49E0;
    if (name == "grey-PgDn") return 0x51E0;
    if (name == "Enter") return 0x1C0D;
    if (name == "Esc") return 0x011B;
    return (uint16_t)std::stoul(name, nullptr, 16);
}

// Code points of a UTF-8 line.
std::vector<char32_t> decode(const std::string &s)
{
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = (unsigned char)s[i];
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | ((unsigned char)s[i + k] & 0x3F);
        out.push_back(cp);
        i += n;
    }
    return out;
}

bool is_time(const std::vector<char32_t> &g, size_t at)
{
    if (at + 8 > g.size()) return false;
    for (size_t k = 0; k < 8; ++k) {
        char32_t c = g[at + k];
        bool ok = (k == 2 || k == 5) ? c == ':' : (c >= '0' && c <= '9');
        if (!ok) return false;
    }
    return true;
}

// Where the golden screen shows the clock, the DOS screen's time takes the golden digits,
// provided it shows a time there too.
void adopt_clock(const std::string &golden_dump, DosScreen &s)
{
    std::vector<std::string> lines = lines_of(golden_dump);
    if (lines.size() < 3 || s.columns < 10) return;
    std::vector<char32_t> row0 = decode(lines[2]);
    size_t col = s.columns - 10, at = 3 + col;   // after the "00 " label
    if (!is_time(row0, at)) return;
    std::vector<char32_t> mine;
    for (size_t k = 0; k < 8; ++k) mine.push_back((char32_t)(s.cells[col + k] & 0xFF));
    if (!is_time(mine, 0)) return;
    for (size_t k = 0; k < 8; ++k) {
        s.cells[col + k] = (uint16_t)((s.cells[col + k] & 0xFF00u) | (uint8_t)row0[at + k]);
    }
}

void first_difference(const std::string &want, const std::string &got)
{
    std::vector<std::string> a = lines_of(want), b = lines_of(got);
    for (size_t i = 0; i < a.size() || i < b.size(); ++i) {
        std::string la = i < a.size() ? a[i] : "(none)", lb = i < b.size() ? b[i] : "(none)";
        if (la != lb) {
            fprintf(stderr, "  first difference at dump line %zu:\n  virtual PC: %s\n  DOSBox:     %s\n",
                    i + 1, la.c_str(), lb.c_str());
            return;
        }
    }
}

int compare(const std::string &golden_path, const std::string &dir)
{
    Golden g;
    if (!parse_golden(golden_path, g)) {
        fprintf(stderr, "cannot read golden file %s\n", golden_path.c_str());
        return 1;
    }
    int failures = 0;
    std::string result;
    if (!read_file(dir + "/RESULT.TXT", result)) {
        fprintf(stderr, "KEYRUN left no RESULT.TXT: the run did not finish\n");
        return 1;
    }
    fprintf(stderr, "KEYRUN: %s", result.c_str());
    int started = 0, code = -1, screens = 0, used = 0, count = 0;
    char state[16] = "";
    if (sscanf(result.c_str(), "started %d exit %d screens %d keys-used %d of %d %15s", &started,
               &code, &screens, &used, &count, state) != 6) {
        fprintf(stderr, "RESULT.TXT does not parse\n");
        return 1;
    }
    if (!started || code != g.exit_code) {
        fprintf(stderr, "exit code %d, the golden run's is %d\n", code, g.exit_code);
        ++failures;
    }
    if (std::string(state) != "complete" || used != count) {
        fprintf(stderr, "the program did not end with the last key of the script\n");
        ++failures;
    }
    if ((size_t)screens != g.screens.size()) {
        fprintf(stderr, "%d screens waited on, the golden run has %zu\n", screens, g.screens.size());
        ++failures;
    }
    for (size_t i = 0; i < g.screens.size() && i < (size_t)screens; ++i) {
        char name[32];
        snprintf(name, sizeof name, "/S%02zu.BIN", i + 1);
        DosScreen s;
        if (!load_dos_screen(dir + name, s)) {
            fprintf(stderr, "cannot read %s\n", name + 1);
            ++failures;
            continue;
        }
        adopt_clock(g.screens[i], s);
        std::string mine = dump(s);
        if (mine != g.screens[i]) {
            fprintf(stderr, "screen %zu differs from the virtual PC's\n", i + 1);
            first_difference(g.screens[i], mine);
            ++failures;
        }
    }
    // The user's DOS screen, cursor and mode come back as they were before the run.
    DosScreen before, after;
    if (!load_dos_screen(dir + "/BEFORE.BIN", before) || !load_dos_screen(dir + "/AFTER.BIN", after)) {
        fprintf(stderr, "cannot read BEFORE.BIN / AFTER.BIN\n");
        ++failures;
    } else {
        // After F3 the user's screen is back; a refused start leaves the cleared screen.
        if (g.exit_code == 0 && dump(before) != dump(after)) {
            fprintf(stderr, "the screen after the run is not the user's screen from before it\n");
            first_difference(dump(before), dump(after));
            ++failures;
        }
        if (dump(after) != g.after) {
            fprintf(stderr, "the screen after the run differs from the virtual PC's\n");
            first_difference(g.after, dump(after));
            ++failures;
        }
    }
    // Standard output, as a DOS text stream writes it: "\n" as CR LF.
    std::string want_out, got_out;
    for (char c : g.out) {
        if (c == '\n') want_out += '\r';
        want_out += c;
    }
    read_file(dir + "/OUT.TXT", got_out);
    if (got_out != want_out) {
        fprintf(stderr, "standard output differs: %zu bytes, the virtual PC's %zu (CR LF for LF)\n",
                got_out.size(), want_out.size());
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}

// A dump back into cells: the glyphs through code page 437, the letters through the legend.
bool undump(const std::string &d, DosScreen &s)
{
    std::vector<std::string> lines = lines_of(d);
    if (lines.size() < 2) return false;
    char shown[16] = "";
    if (sscanf(lines[0].c_str(), "mode %u %ux%u cursor %u,%u %15s (%u-%u)", &s.mode, &s.columns,
               &s.rows, &s.cur_row, &s.cur_col, shown, &s.start, &s.end) != 8) {
        return false;
    }
    int attr_of[128];
    for (int &a : attr_of) a = -1;
    std::istringstream legend(lines[1].substr(11));
    std::string entry;
    while (legend >> entry) {
        if (entry.size() == 4 && entry[1] == '=') attr_of[(unsigned char)entry[0] & 0x7F] = std::stoi(entry.substr(2), nullptr, 16);
    }
    int code_of_cp[0x2600];
    for (int &c : code_of_cp) c = -1;
    for (int c = 255; c >= 0; --c) {
        char32_t cp = cp437_to_unicode((uint8_t)c);
        if (cp < 0x2600) code_of_cp[cp] = c;
    }
    code_of_cp[0x2400] = 0x00;
    if (lines.size() < 2 + 2 * (size_t)s.rows) return false;
    for (unsigned r = 0; r < s.rows; ++r) {
        std::vector<char32_t> glyphs = decode(lines[2 + 2 * r]);
        const std::string &attrs = lines[3 + 2 * r];
        if (glyphs.size() != 3 + s.columns || attrs.size() != 3 + s.columns) return false;
        for (unsigned c = 0; c < s.columns; ++c) {
            char32_t cp = glyphs[3 + c];
            int code = cp == 0x237D ? 0xFF : cp < 0x2600 ? code_of_cp[cp] : -1;
            int attr = attr_of[(unsigned char)attrs[3 + c] & 0x7F];
            if (code < 0 || attr < 0) return false;
            s.cells.push_back((uint16_t)(code | (attr << 8)));
        }
    }
    return true;
}

int write_user_screen(const std::string &golden_path, const std::string &out_path)
{
    Golden g;
    DosScreen s;
    if (!parse_golden(golden_path, g) || !undump(g.after, s)) {
        fprintf(stderr, "no screen after the run in %s\n", golden_path.c_str());
        return 1;
    }
    std::string b;
    const unsigned header[7] = {s.mode, s.columns, s.rows, s.cur_row, s.cur_col, s.start, s.end};
    for (unsigned v : header) b += (char)v;
    b += '\0';
    for (uint16_t cell : s.cells) {
        b += (char)(cell & 0xFF);
        b += (char)(cell >> 8);
    }
    std::ofstream out(out_path, std::ios::binary);
    out << b;
    return out ? 0 : 1;
}

int write_log(const std::string &golden_path, const std::string &dir)
{
    std::string text;
    GoldenLog log;
    if (!read_file(golden_path, text) || !golden_log_of(text, log)) {
        fprintf(stderr, "no log line that parses in %s\n", golden_path.c_str());
        return 1;
    }
    if (!log.present) return 0;
    std::ofstream out(dir + "/" + log.name, std::ios::binary);
    out << log.bytes;
    return out ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::string(argv[1]) == "user") return write_user_screen(argv[2], argv[3]);
    if (argc == 4 && std::string(argv[1]) == "log") return write_log(argv[2], argv[3]);
    if (argc == 3 && std::string(argv[1]) == "keys") {
        Golden g;
        if (!parse_golden(argv[2], g)) {
            fprintf(stderr, "cannot read golden file %s\n", argv[2]);
            return 1;
        }
        std::istringstream in(g.keys_line);
        std::string name;
        while (in >> name) {
            if (name == "(none)") break;
            printf("%04X\n", key_word(name));
        }
        return 0;
    }
    if (argc == 4 && std::string(argv[1]) == "compare") return compare(argv[2], argv[3]);
    if (argc == 3 && std::string(argv[1]) == "dump") {
        DosScreen s;
        if (!load_dos_screen(argv[2], s)) return 1;
        fputs(dump(s).c_str(), stdout);
        return 0;
    }
    fprintf(stderr, "usage: dos_screen_compare keys <golden> | compare <golden> <dir> | user <golden> <file> |"
                    " log <golden> <dir> | dump <file>\n");
    return 2;
}
