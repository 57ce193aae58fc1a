#include "tests/replay/pagino_run.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "replay/replay_driver.h"
#include "tests/replay/golden_log.h"

// A read error in the middle of the log: the test executable links with --wrap for these
// four, so the driver's calls come here. Only the log of the run is touched.
extern "C" {
int __real_fgetc(FILE *stream);
int __real_ferror(FILE *stream);
void __real_rewind(FILE *stream);
void __real_clearerr(FILE *stream);
int __wrap_fgetc(FILE *stream);
int __wrap_ferror(FILE *stream);
void __wrap_rewind(FILE *stream);
void __wrap_clearerr(FILE *stream);
}

namespace {

struct ReadFault {
    bool armed;
    dev_t device;
    ino_t inode;
    long offset;
    bool error_set;
};
ReadFault fault = {false, 0, 0, -1, false};

bool is_faulty_stream(FILE *stream)
{
    if (!fault.armed || stream == nullptr) return false;
    struct stat st;
    if (fstat(fileno(stream), &st) != 0) return false;
    return st.st_dev == fault.device && st.st_ino == fault.inode;
}

}  // namespace

extern "C" int __wrap_fgetc(FILE *stream)
{
    if (is_faulty_stream(stream) && ftell(stream) == fault.offset) {
        fault.error_set = true;
        return EOF;
    }
    return __real_fgetc(stream);
}

extern "C" int __wrap_ferror(FILE *stream)
{
    if (is_faulty_stream(stream) && fault.error_set) return 1;
    return __real_ferror(stream);
}

extern "C" void __wrap_rewind(FILE *stream)
{
    if (is_faulty_stream(stream)) fault.error_set = false;
    __real_rewind(stream);
}

extern "C" void __wrap_clearerr(FILE *stream)
{
    if (is_faulty_stream(stream)) fault.error_set = false;
    __real_clearerr(stream);
}

RunDirectory::RunDirectory()
{
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) != nullptr) previous_ = cwd;
    char tmpl[] = "/tmp/pagino-run-XXXXXX";
    const char *made = mkdtemp(tmpl);
    if (made == nullptr) abort();
    path_ = made;
    chmod(path_.c_str(), 0755);
    if (chdir(path_.c_str()) != 0) abort();
}

RunDirectory::~RunDirectory()
{
    if (!previous_.empty() && chdir(previous_.c_str()) != 0) return;
    std::string command = "rm -rf '" + path_ + "'";
    if (system(command.c_str()) != 0) return;
}

void RunDirectory::write(const std::string &name, const std::string &bytes) const
{
    std::ofstream out(path_ + "/" + name, std::ios::binary);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

namespace {

PaginoResult run_here(const PaginoRun &run)
{
    char cwd[4096];
    std::string previous = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "";
    if (chdir(run.directory.c_str()) != 0) abort();
    if (run.scherm != nullptr) {
        setenv("SCHERM", run.scherm, 1);
    } else {
        unsetenv("SCHERM");
    }
    fault = ReadFault{false, 0, 0, -1, false};
    if (run.read_error_at >= 0) {
        struct stat st;
        if (stat(run.log_name.c_str(), &st) == 0) {
            fault = ReadFault{true, st.st_dev, st.st_ino, run.read_error_at, false};
        }
    }

    vpc_boot(run.machine);
    PaginoResult result;
    result.screen_before = vpc_screen_dump();
    for (uint16_t key : run.type_ahead) vpc_type_key(key);
    vpc_script_keys(run.keys);
    result.run = vpc_run_main(pagino_main, "PAGINO", run.args);
    result.screen_after = vpc_screen_dump();
    result.cursor_after = vpc_cursor();
    result.mode_after = vpc_video_mode();
    result.stats = vpc_stats();
    fault.armed = false;
    unsetenv("SCHERM");
    if (!previous.empty() && chdir(previous.c_str()) != 0) abort();
    return result;
}

std::string serialise(const PaginoResult &r)
{
    std::string out;
    const VpcCursor &c = r.cursor_after;
    char numbers[256];
    snprintf(numbers, sizeof numbers, "%d %d %d %d %u %u %u %llu %llu %llu", r.run.exit_code,
             r.run.finished ? 1 : 0, c.row, c.col, c.start_line, c.end_line, r.mode_after,
             (unsigned long long)r.stats.machine_calls, (unsigned long long)r.stats.video_writes_outside,
             (unsigned long long)r.stats.key_checks);
    put_field(out, numbers);
    put_field(out, r.run.out);
    put_field(out, r.run.err);
    put_field(out, r.screen_before);
    put_field(out, r.screen_after);
    put_field(out, std::to_string(r.run.screens.size()));
    for (const std::string &screen : r.run.screens) put_field(out, screen);
    return out;
}

bool deserialise(const std::string &in, PaginoResult &r)
{
    size_t pos = 0;
    std::string numbers, count;
    if (!get_field(in, pos, numbers)) return false;
    int finished = 0;
    unsigned start = 0, end = 0, mode = 0;
    unsigned long long calls = 0, outside = 0, checks = 0;
    if (sscanf(numbers.c_str(), "%d %d %d %d %u %u %u %llu %llu %llu", &r.run.exit_code, &finished,
               &r.cursor_after.row, &r.cursor_after.col, &start, &end, &mode, &calls, &outside, &checks) != 10) {
        return false;
    }
    r.run.finished = finished != 0;
    r.cursor_after.start_line = (uint8_t)start;
    r.cursor_after.end_line = (uint8_t)end;
    r.mode_after = (uint8_t)mode;
    r.stats.machine_calls = calls;
    r.stats.video_writes_outside = outside;
    r.stats.key_checks = checks;
    if (!get_field(in, pos, r.run.out) || !get_field(in, pos, r.run.err) ||
        !get_field(in, pos, r.screen_before) || !get_field(in, pos, r.screen_after) ||
        !get_field(in, pos, count)) {
        return false;
    }
    size_t screens = (size_t)strtoull(count.c_str(), nullptr, 10);
    r.run.screens.resize(screens);
    for (std::string &screen : r.run.screens) {
        if (!get_field(in, pos, screen)) return false;
    }
    return pos == in.size();
}

}  // namespace


void put_field(std::string &out, const std::string &field)
{
    out += std::to_string(field.size()) + ":" + field;
}

bool get_field(const std::string &in, size_t &pos, std::string &field)
{
    size_t colon = in.find(':', pos);
    if (colon == std::string::npos) return false;
    size_t length = (size_t)strtoull(in.c_str() + pos, nullptr, 10);
    if (colon + 1 + length > in.size()) return false;
    field = in.substr(colon + 1, length);
    pos = colon + 1 + length;
    return true;
}

bool bytes_from_child(const std::function<std::string()> &work, std::string &bytes)
{
    int fds[2];
    if (pipe(fds) != 0) abort();
    fflush(stdout);
    fflush(stderr);
    pid_t child = fork();
    if (child < 0) abort();
    if (child == 0) {
        close(fds[0]);
        const std::string out = work();
        size_t done = 0;
        while (done < out.size()) {
            ssize_t n = write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0) _exit(2);
            done += (size_t)n;
        }
        _exit(0);
    }
    close(fds[1]);
    bytes.clear();
    char buf[65536];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) bytes.append(buf, (size_t)n);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

PaginoResult run_pagino(const PaginoRun &run)
{
    if (run.directory.empty()) {
        RunDirectory dir;
        if (run.write_log) dir.write(run.log_name, run.log);
        for (const std::string &d : run.directories) mkdir((dir.path() + "/" + d).c_str(), 0755);
        PaginoRun here = run;
        here.directory = dir.path();
        return run_pagino(here);
    }
    std::string bytes;
    PaginoResult result;
    if (!bytes_from_child([&] { return serialise(run_here(run)); }, bytes) || !deserialise(bytes, result)) {
        result.run.exit_code = -2;
        result.run.out = "(the run's process failed)";
    }
    return result;
}

std::string escaped(const std::string &bytes)
{
    std::string out;
    for (unsigned char c : bytes) {
        if (c == '\n') {
            out += "\\n\n";
        } else if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7F) {
            out += (char)c;
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out;
}

std::string key_name(uint16_t key)
{
    switch (key) {
    case VPC_KEY_F3: return "F3";
    case VPC_KEY_F7: return "F7";
    case VPC_KEY_F8: return "F8";
    case VPC_KEY_PGUP: return "PgUp";
    case VPC_KEY_PGDN: return "PgDn";
    case VPC_KEY_GREY_PGUP: return "grey-PgUp";
    case VPC_KEY_GREY_PGDN: return "grey-PgDn";
    case VPC_KEY_ENTER: return "Enter";
    case VPC_KEY_ESC: return "Esc";
    default: break;
    }
    char hex[8];
    snprintf(hex, sizeof hex, "%04X", key);
    return hex;
}

static std::string key_list(const std::vector<uint16_t> &keys)
{
    std::string s;
    for (uint16_t k : keys) s += " " + key_name(k);
    return s.empty() ? " (none)" : s;
}

// Two lines of column numbers to read the dump against, in step with its "NN " row labels.
static std::string ruler(const std::string &dump)
{
    int columns = 80;
    unsigned mode = 0;
    int rows = 0;
    sscanf(dump.c_str(), "mode %u %dx%d", &mode, &columns, &rows);
    std::string tens = "   ", units = "   ";
    for (int c = 0; c < columns; ++c) {
        tens += c % 10 == 0 ? (char)('0' + c / 10 % 10) : ' ';
        units += (char)('0' + c % 10);
    }
    return tens + "\n" + units + "\n";
}

std::string screen_section(const std::string &title, const std::string &dump)
{
    return "--- " + title + "\n" + ruler(dump) + dump;
}

std::string describe_run(const PaginoRun &run, const PaginoResult &result, size_t first_screen)
{
    std::ostringstream s;
    s << "command: PAGINO";
    for (const std::string &a : run.args) s << " " << a;
    s << "\n";
    if (run.scherm != nullptr) s << "SCHERM=" << run.scherm << "\n";
    s << "type-ahead:" << key_list(run.type_ahead) << "\n";
    s << "keys:" << key_list(run.keys) << "\n";
    // The log as run_pagino writes it; a run in an existing directory finds what is there.
    s << golden_log_line(run.write_log && run.directory.empty(), run.log_name, run.log);
    s << "exit code: " << result.run.exit_code << (result.run.finished ? "" : " (still waiting)") << "\n";
    s << "--- standard output (" << result.run.out.size() << " bytes)\n" << escaped(result.run.out);
    s << "--- standard error (" << result.run.err.size() << " bytes)\n" << escaped(result.run.err);
    const size_t total = result.run.screens.size();
    const size_t from = first_screen > 0 ? first_screen - 1 : 0;
    for (size_t i = from; i < total; ++i) {
        std::string title = "screen " + std::to_string(i + 1) + " of " + std::to_string(total) +
                            ", waiting for a key; then " +
                            (i < run.keys.size() ? key_name(run.keys[i]) : std::string("nothing"));
        s << screen_section(title, result.run.screens[i]);
    }
    s << screen_section("screen after the run", result.screen_after);
    return s.str();
}

namespace {

std::string golden_path(const std::string &name)
{
    const char *root = getenv("KZ_SOURCE_DIR");
    return std::string(root != nullptr ? root : KZ_SOURCE_DIR_DEFAULT) + "/tests/screens/" + name + ".txt";
}

}  // namespace

std::string golden_mismatch(const std::string &name, const std::string &text)
{
    const std::string path = golden_path(name);
    const char *update = getenv("KZ_UPDATE_GOLDEN");
    if (update != nullptr && strcmp(update, "1") == 0) {
        std::ofstream out(path, std::ios::binary);
        out << text;
        return out ? "" : "cannot write " + path;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return "no golden file " + path + " (KZ_UPDATE_GOLDEN=1 writes it)";
    std::stringstream buf;
    buf << in.rdbuf();
    const std::string golden = buf.str();
    if (golden == text) return "";
    // Name the first line that differs.
    std::istringstream a(golden), b(text);
    std::string la, lb;
    int line = 0;
    for (;;) {
        ++line;
        bool ga = (bool)std::getline(a, la), gb = (bool)std::getline(b, lb);
        if (!ga && !gb) break;
        if (!ga || !gb || la != lb) {
            return path + " differs at line " + std::to_string(line) + ":\n  golden: " + (ga ? la : "(end)") +
                   "\n  now:    " + (gb ? lb : "(end)");
        }
    }
    return path + " differs";
}

std::string golden_log_mismatch(const std::string &name, const PaginoRun &run)
{
    const std::string path = golden_path(name);
    std::ifstream in(path, std::ios::binary);
    std::stringstream buf;
    buf << in.rdbuf();
    GoldenLog log;
    if (!in || !golden_log_of(buf.str(), log)) return "no log line that parses in " + path;
    const bool written = run.write_log && run.directory.empty();
    if (log.present != written) return path + (written ? " records no log" : " records a log the run did not write");
    if (!written) return "";
    if (log.name != run.log_name) return path + " names the log " + log.name + ", the run " + run.log_name;
    if (log.bytes != run.log) {
        size_t at = 0;
        while (at < log.bytes.size() && at < run.log.size() && log.bytes[at] == run.log[at]) ++at;
        return path + " gives back " + std::to_string(log.bytes.size()) + " bytes of log, the run has " +
               std::to_string(run.log.size()) + "; they part at byte " + std::to_string(at);
    }
    return "";
}

namespace {

// The line of a dump that holds row `row`'s glyphs (attributes on the next line).
size_t row_line_start(const std::string &dump, int row)
{
    char label[8];
    snprintf(label, sizeof label, "\n%02d ", row);
    size_t p = dump.find(label);
    return p == std::string::npos ? p : p + 1;
}

}  // namespace

std::string dump_glyph_row(const std::string &dump, int row)
{
    size_t p = row_line_start(dump, row);
    if (p == std::string::npos) return "";
    size_t e = dump.find('\n', p);
    return dump.substr(p + 3, e - p - 3);
}

std::string dump_attribute_row(const std::string &dump, int row)
{
    size_t p = row_line_start(dump, row);
    if (p == std::string::npos) return "";
    p = dump.find('\n', p) + 1;
    size_t e = dump.find('\n', p);
    return dump.substr(p + 3, e - p - 3);
}

char dump_attribute_letter(const std::string &dump, uint8_t attribute)
{
    char entry[8];
    snprintf(entry, sizeof entry, "=%02X", attribute);
    size_t p = dump.find(entry);
    size_t legend_end = dump.find('\n', dump.find('\n') + 1);
    if (p == std::string::npos || p > legend_end || p == 0) return '\0';
    return dump[p - 1];
}

std::string dump_text(const std::string &dump, int row, int col, int count)
{
    const std::string line = dump_glyph_row(dump, row);
    std::string columns;
    for (size_t i = 0; i < line.size(); ++i) {
        unsigned char b = (unsigned char)line[i];
        if ((b & 0xC0) == 0x80) continue;   // a UTF-8 continuation byte
        columns += b < 0x80 ? (char)b : '?';
    }
    if (col >= (int)columns.size()) return "";
    return columns.substr((size_t)col, (size_t)count);
}
