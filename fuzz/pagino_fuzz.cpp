// Fuzzes the whole replay on the virtual PC: arbitrary log bytes and keys, on a machine and
// command line chosen by the first bytes of the input. Any broken invariant aborts, which
// libFuzzer reports as a finding.
//
// Input: byte 0 machine, byte 1 command line (bit 5: the second half of SCHERM_VALUES;
// bit 6: the rest is a frames file), byte 2 key count (low 4 bits) and, for a frames file,
// its format (high 4 bits: 0 told from the content, 1-8 named), then one byte per key (an
// index into KEYS), then the log file or the frames file. F3 always ends the key script.
//
// A frames file goes through the format detector and its reader first: it is refused with a
// place and a message, or its frames (each a stream that begins with a form feed and ends
// outside an escape) are replayed as the log.
//
// Checked for every input:
// - each PageUpdate handed to the renderer names a span inside one page row and a cursor
//   inside the page, and after drawing the hardware cursor lies inside the screen (unless
//   SCHERM asks for more columns or rows than there are);
// - the display pushes its blank frame and pops exactly as often as it pushes, never more,
//   so that at screen_close only the user's screen is left on the saved-screen stack;
// - no write lands outside the current mode's video memory;
// - the run ends by F3 with exit code 0, nothing on standard output, only bells on
//   standard error, and the user's screen, video mode and cursor as they were at boot.
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <sanitizer/common_interface_defs.h>

#include "common/idle.h"
#include "console/clock.h"
#include "console/screen.h"
#include "display/renderer.h"
#include "pc/frames/frame_format.h"
#include "pc/virtual/vpc.h"
#include "replay/replay_driver.h"
#include "videotex/page_store.h"

// The renderer and the saved-screen stack, as the other modules call them: the link wraps
// these symbols (fuzz/CMakeLists.txt), so every call from another module passes through here.
extern "C" {
int16_t __real__Z13render_updateRK10PageUpdate(const PageUpdate &update);
void __real__Z11screen_pushv();
void __real__Z10screen_popv();
void __real__Z12screen_closev();
}

namespace {

// The run captures standard error; reports go to the one the fuzzer was started with.
int report_fd = 2;

[[noreturn]] void finding(const char *what, const std::string &detail = std::string())
{
    dprintf(report_fd, "pagino_fuzz: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    dup2(report_fd, 2);
    abort();
}

std::string describe(const PageUpdate &u)
{
    char text[160];
    snprintf(text, sizeof text, "page_flag %d row %d first_col %d count %d cursor %d,%d", u.page_flag, u.row,
             u.first_col, u.count, u.cursor_row, u.cursor_col);
    return text;
}

bool in_run = false;
long frame_pushes = 0;      // pushes and pops made by the display, not by screen_open/close
long frame_pops = 0;
bool closed = false;

const uint16_t KEYS[16] = {
    VPC_KEY_F8, VPC_KEY_F8, VPC_KEY_PGDN, VPC_KEY_GREY_PGDN,
    VPC_KEY_F7, VPC_KEY_PGUP, VPC_KEY_GREY_PGUP, VPC_KEY_ENTER,
    VPC_KEY_ESC, 0x1E61 /* a */, VPC_KEY_F11, VPC_KEY_CTRL_BREAK,
    0x00E0 /* numeric-pad character 0xE0 */, VPC_KEY_F8, VPC_KEY_F7, VPC_KEY_PGDN,
};

// Kinds, sizes that fit any screen, values that do not parse, and (the last four) sizes
// larger than a screen can be. With those the layout lies partly off the screen, and only
// the cells are kept inside it: the hardware cursor may then stand outside.
const char *const SCHERM_VALUES[16] = {
    nullptr, "M", "C", "L", "l 16 40", "M,25,40", "C 16 40", "x",
    "C -1 -5", "m,00,00", "C,2", "M 2x 4y", "C,25,80", "M,50,80", "L 99 99", "C,16,90",
};
constexpr int FIRST_OVERSIZED_SCHERM = 12;
bool scherm_fits = true;

const char *const FIRST_OPTIONS[4] = {nullptr, "/S0", "/S1", "/S2"};
const char *const SECOND_OPTIONS[4] = {nullptr, "/s2", "/S", "/S12"};

const std::vector<std::string> USER_SCREEN = {
    "C:\\KZ>PAGINO DEMO.LOG",
    "",
    "\xC9\xCD\xCD\xCD\xCD\xBB  gebruikersscherm",
    "\xBA 1234 \xBA",
    "\xC8\xCD\xCD\xCD\xCD\xBC",
};

std::string log_path;

void write_log(const uint8_t *data, size_t size)
{
    int fd = open(log_path.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) finding("cannot rewrite the log file", log_path);
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n <= 0) finding("cannot write the log file", log_path);
        data += n;
        size -= (size_t)n;
    }
    close(fd);
}

struct BootedScreen {
    uint8_t mode;
    int rows, columns;
    std::vector<uint16_t> cells;
    VpcCursor cursor;
};

BootedScreen look_at_screen()
{
    BootedScreen s;
    s.mode = vpc_video_mode();
    s.rows = vpc_rows();
    s.columns = vpc_columns();
    for (int r = 0; r < s.rows; ++r) {
        for (int c = 0; c < s.columns; ++c) s.cells.push_back(vpc_cell(r, c));
    }
    s.cursor = vpc_cursor();
    return s;
}

// The modules keep their state from one run to the next, and a real program starts each
// run afresh: this brings back what a run can leave behind (the row count that a screen
// without the font service keeps, the mono flag, the clear attribute, the clock's last
// tick, the renderer's page flag, the page store's escape state and double-height mark),
// so that every input replays the same way whatever ran before it. The small-screen flag
// cannot be cleared by any operation; once set it changes only the frame's colours.
void start_as_a_fresh_program()
{
    VpcMachine plain;
    plain.start_time_of_day = 1.0;   // a tick count that no run sees at its first clock update
    vpc_boot(plain);
    setenv("SCHERM", "C", 1);
    screen_measure();
    screen_clear_with(0x73);
    clock_update();
    idle_unregister(clock_update);
    const PageUpdate nothing = {0, 0, 0, 0, -1, 0};
    render_update(nothing);
    page_store().prev_byte = 0;
    page_store().double_row = -1;
}

const FrameFormat NAMED_FORMATS[9] = {
    FrameFormat::unknown, FrameFormat::raw, FrameFormat::ep1, FrameFormat::epx, FrameFormat::tti,
    FrameFormat::edittf, FrameFormat::json, FrameFormat::t42, FrameFormat::vdt,
};

// The frames file as the --frames front reads it; false when it is refused (or its format
// cannot be told), which must come with a place and a message.
bool frames_to_log(const std::string &bytes, int format_choice, std::string &log)
{
    FrameFormat format = format_choice < 9 ? NAMED_FORMATS[format_choice] : FrameFormat::unknown;
    if (format == FrameFormat::unknown) format = detect_frame_format(bytes);
    if (format == FrameFormat::unknown) return false;
    FrameList frames;
    FrameFault fault;
    if (!read_frames(format, bytes, frames, fault)) {
        if (fault.place.empty() || fault.message.empty()) finding("a refused frames file without place or message");
        return false;
    }
    if (frames.empty()) finding("a frames file read without a frame", frame_format_name(format));
    for (const Frame &f : frames) {
        if (f.stream.empty() || f.stream[0] != '\x0C') finding("a frame that does not begin with a form feed");
        if (f.stream.size() > 1 && f.stream.back() == '\x1B') finding("a frame that ends inside an escape");
        log += f.stream;
    }
    return true;
}

}  // namespace

extern "C" int16_t __wrap__Z13render_updateRK10PageUpdate(const PageUpdate &u)
{
    if (in_run) {
        bool ok = (u.page_flag == 0 || u.page_flag == 1) && u.count >= -1 && u.count <= PAGE_COLUMNS;
        if (u.count > 0) {
            ok = ok && u.row >= 0 && u.row < PAGE_ROWS && u.first_col >= 0 &&
                 u.first_col + u.count <= PAGE_COLUMNS;
        } else {
            ok = ok && u.row == 0 && u.first_col == 0;
        }
        if (u.cursor_row < 0) {
            ok = ok && u.cursor_row == -1 && u.cursor_col == 0;
        } else {
            ok = ok && u.cursor_row < PAGE_ROWS && u.cursor_col >= 0 && u.cursor_col < PAGE_COLUMNS;
        }
        if (!ok) finding("update outside the page", describe(u));
    }
    int16_t result = __real__Z13render_updateRK10PageUpdate(u);
    if (in_run && scherm_fits) {
        VpcCursor c = vpc_cursor();
        if (c.row >= vpc_rows() || c.col >= vpc_columns()) {
            char where[96];
            snprintf(where, sizeof where, "cursor %d,%d on a %dx%d screen", c.row, c.col, vpc_columns(), vpc_rows());
            finding("hardware cursor outside the screen", where + (" after " + describe(u)));
        }
    }
    return result;
}

extern "C" void __wrap__Z11screen_pushv()
{
    if (in_run) ++frame_pushes;
    __real__Z11screen_pushv();
}

extern "C" void __wrap__Z10screen_popv()
{
    if (in_run) {
        ++frame_pops;
        if (frame_pops > frame_pushes) finding("the display popped the user's screen");
    }
    __real__Z10screen_popv();
}

extern "C" void __wrap__Z12screen_closev()
{
    if (in_run) {
        closed = true;
        if (frame_pushes == 0) finding("the display pushed no blank frame (or the wrap does not reach it)");
        if (frame_pops != frame_pushes) {
            finding("saved-screen stack not back to the user's screen at screen_close",
                    std::to_string(frame_pushes) + " pushes, " + std::to_string(frame_pops) + " pops");
        }
    }
    __real__Z12screen_closev();
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    report_fd = dup(2);
    __sanitizer_set_report_fd(reinterpret_cast<void *>((intptr_t)report_fd));
    // In the working directory: a name that began with "/" would be read as an option.
    char path[] = "pagino_fuzz_XXXXXX.log";
    int fd = mkstemps(path, 4);
    if (fd < 0) finding("cannot make the log file");
    close(fd);
    log_path = path;
    atexit([] { unlink(log_path.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3) return 0;
    const uint8_t machine_bits = data[0], option_bits = data[1];
    size_t key_count = data[2] & 0x0F;
    if (size < 3 + key_count) return 0;

    start_as_a_fresh_program();

    VpcMachine machine;
    static const uint8_t MODES[4] = {3, 1, 7, 3};
    machine.start_video_mode = MODES[machine_bits & 3];
    machine.text_rows = (machine_bits & 3) == 3 ? 50 : 25;
    machine.font_service = (machine_bits & 0x04) == 0;
    if ((machine_bits & 0x08) != 0) machine.equipment_word = 0x023D;
    if ((machine_bits & 0x80) != 0) {
        machine.cursor_start_line = 0x20;
        machine.cursor_end_line = 0x00;
    }
    machine.cursor_row = 1;
    machine.cursor_col = 0;
    machine.screen_text = USER_SCREEN;
    const int scherm_choice = ((machine_bits >> 4) & 7) | ((option_bits >> 2) & 8);
    const char *scherm = SCHERM_VALUES[scherm_choice];
    scherm_fits = scherm_choice < FIRST_OVERSIZED_SCHERM;
    if (scherm != nullptr) {
        setenv("SCHERM", scherm, 1);
    } else {
        unsetenv("SCHERM");
    }

    std::vector<std::string> args = {log_path};
    if (FIRST_OPTIONS[option_bits & 3] != nullptr) args.push_back(FIRST_OPTIONS[option_bits & 3]);
    if (SECOND_OPTIONS[(option_bits >> 2) & 3] != nullptr) args.push_back(SECOND_OPTIONS[(option_bits >> 2) & 3]);
    if ((option_bits & 0x10) != 0) args.push_back("NAAM");

    std::vector<uint16_t> keys;
    for (size_t i = 0; i < key_count; ++i) keys.push_back(KEYS[data[3 + i] & 0x0F]);
    keys.push_back(VPC_KEY_F3);

    const uint8_t *log = data + 3 + key_count;
    size_t log_size = size - 3 - key_count;
    std::string frames_log;
    if ((option_bits & 0x40) != 0) {
        if (!frames_to_log(std::string((const char *)log, log_size), data[2] >> 4, frames_log)) return 0;
        log = (const uint8_t *)frames_log.data();
        log_size = frames_log.size();
    }
    write_log(log, log_size);

    vpc_boot(machine);
    const BootedScreen booted = look_at_screen();
    vpc_script_keys(keys);

    frame_pushes = frame_pops = 0;
    closed = false;
    in_run = true;
    VpcRunResult run = vpc_run_main(pagino_main, "PAGINO", args);
    in_run = false;

    if (!run.finished) finding("the run did not end by F3");
    if (run.exit_code != 0) finding("exit code not 0", std::to_string(run.exit_code));
    if (!closed) finding("screen_close was not called");
    if (!run.out.empty()) finding("unexpected standard output", run.out);
    for (char c : run.err) {
        if (c != '\a') finding("standard error holds more than bells", run.err);
    }
    if (vpc_stats().video_writes_outside != 0) {
        finding("writes outside video memory", std::to_string(vpc_stats().video_writes_outside));
    }

    const BootedScreen after = look_at_screen();
    if (after.mode != booted.mode) finding("video mode not given back", std::to_string(after.mode));
    if (after.columns != booted.columns) finding("screen width not given back");
    // Setting the mode again brings the BIOS back to 25 rows; the rows both have must match.
    int rows = after.rows < booted.rows ? after.rows : booted.rows;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < booted.columns; ++c) {
            size_t i = (size_t)(r * booted.columns + c);
            if (after.cells[i] != booted.cells[i]) {
                char where[96];
                snprintf(where, sizeof where, "row %d column %d: %04X, was %04X", r, c, after.cells[i], booted.cells[i]);
                finding("user's screen not given back", where);
            }
        }
    }
    if (after.cursor.row != booted.cursor.row || after.cursor.col != booted.cursor.col ||
        after.cursor.start_line != booted.cursor.start_line || after.cursor.end_line != booted.cursor.end_line) {
        char where[96];
        snprintf(where, sizeof where, "%d,%d shape %d-%d, was %d,%d shape %d-%d", after.cursor.row, after.cursor.col,
                 after.cursor.start_line, after.cursor.end_line, booted.cursor.row, booted.cursor.col,
                 booted.cursor.start_line, booted.cursor.end_line);
        finding("cursor not given back", where);
    }
    return 0;
}
