#include "pc/export/page_capture.h"

#include <errno.h>
#include <fcntl.h>
#include <math.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "console/screen.h"
#include "pc/export/page_title.h"
#include "pc/picture/concealed_cells.h"
#include "pc/picture/live_page.h"
#include "pc/picture/log_follower.h"
#include "replay/replay_driver.h"

namespace {

// The program's idle work takes turns, one function at each empty poll of the keyboard:
// after this many polls every function has run several times (the clock among them).
constexpr int POLLS_BEFORE_CAPTURE = 16;

struct CaptureState {
    PageCapture *capture = nullptr;
    double clock_seconds = 0;
    bool reveal = false;
    int polls = 0;              // empty polls so far in this wait
    int waits = 0;
    size_t bells_before = 0;    // bells the run had written when F8 was typed
    bool done = false;
};

CaptureState state;

CapturedScreen screen_now()
{
    CapturedScreen s;
    s.rows = vpc_rows();
    s.columns = vpc_columns();
    s.mono = screen_is_mono() != 0;
    s.cells.resize((size_t)(s.rows * s.columns));
    for (int r = 0; r < s.rows; ++r)
        for (int c = 0; c < s.columns; ++c) s.cells[(size_t)(r * s.columns + c)] = vpc_cell(r, c);
    if (state.reveal) reveal_concealed_cells(s.cells.data(), s.rows, s.columns);
    s.first_line = page_first_line(state.reveal, s.mono);
    if (following_log()) {
        auto page = std::make_shared<VtScreen>(live_screen());
        if (state.reveal) {
            for (int r = 0; r < page->rows; ++r)
                for (VtCell &cell : page->cells[r]) cell.concealed = false;
        }
        s.videotex = page;
    }
    return s;
}

// Every key check of PAGINO is a wait at the end of a page. Its first empty poll sets the
// clock, which the idle work then draws; a few polls later the screen is complete.
void on_key_check()
{
    if (state.done || !vpc_keyboard_buffer_empty()) return;
    if (state.polls == 0) {
        // Two points in the same second, one wait after the other: the tick count changes
        // at every wait, so the clock is drawn again after each page clear.
        double fraction = state.waits % 2 == 0 ? 0.25 : 0.75;
        vpc_set_time_of_day(state.clock_seconds + fraction);
    }
    if (++state.polls < POLLS_BEFORE_CAPTURE) return;
    state.polls = 0;
    ++state.waits;
    // PAGINO answers a refused F8 with its bell on standard error and shows the page again.
    size_t bells = vpc_run_bells();
    if (!state.capture->pages.empty() && bells > state.bells_before) {
        state.done = true;
        vpc_type_key(VPC_KEY_F3);
        return;
    }
    state.capture->pages.push_back(screen_now());
    if (state.capture->pages.size() >= CAPTURE_MAX_PAGES) {
        state.done = true;
        vpc_type_key(VPC_KEY_F3);
        return;
    }
    state.bells_before = bells;
    vpc_type_key(VPC_KEY_F8);
}

}  // namespace

VpcMachine export_machine()
{
    // The PC PAGINO runs on in a terminal (an 80x25 colour screen, the description's
    // defaults), on virtual time; the clock is set at each wait.
    VpcMachine m;
    m.real_time = false;
    return m;
}

PageCapture capture_pages(const VpcMachine &machine, const std::vector<std::string> &args,
                          double clock_seconds, bool reveal, int first_wait)
{
    PageCapture capture;
    state = CaptureState();
    state.waits = first_wait;
    state.capture = &capture;
    state.clock_seconds = floor(clock_seconds);
    state.reveal = reveal;
    VpcMachine m = machine;
    m.start_time_of_day = state.clock_seconds;
    vpc_boot(m);
    VpcHostHooks hooks = {on_key_check, nullptr};
    vpc_set_host_hooks(hooks);
    VpcRunResult run = vpc_run_main(pagino_main, "PAGINO", args);
    VpcHostHooks none = {nullptr, nullptr};
    vpc_set_host_hooks(none);
    state = CaptureState();
    capture.setup_error = run.setup_error;
    capture.exit_code = run.exit_code;
    capture.out = run.out;
    return capture;
}

namespace {

// A page after the first run's: the view starts one page before it.
constexpr size_t LATER_RUN_PAGES = CAPTURE_MAX_PAGES - 1;

// Where the pages of the log begin: page p at the form feed of index p (from 0). Kept for
// the pages where a later run's part of the log begins and ends; `pages` counts them all.
struct PageStarts {
    std::vector<std::pair<size_t, off_t>> kept;   // page, offset of its form feed
    size_t pages = 0;
    off_t size = 0;
};

bool is_run_edge(size_t page) { return page >= CAPTURE_MAX_PAGES - 1 && (page % LATER_RUN_PAGES <= 1); }

bool page_starts(int fd, PageStarts &starts)
{
    char buffer[65536];
    off_t at = 0;
    for (;;) {
        const ssize_t n = pread(fd, buffer, sizeof buffer, at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        for (const char *p = buffer, *end = buffer + n; (p = (const char *)memchr(p, '\x0C', (size_t)(end - p))) != nullptr; ++p) {
            if (is_run_edge(starts.pages)) starts.kept.push_back({starts.pages, at + (p - buffer)});
            ++starts.pages;
        }
        at += n;
    }
    starts.size = at;
    return true;
}

off_t start_of(const PageStarts &starts, size_t page)
{
    for (const auto &k : starts.kept) {
        if (k.first == page) return k.second;
    }
    return starts.size;
}

bool write_all(int fd, const void *bytes, size_t n)
{
    const char *p = (const char *)bytes;
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= (size_t)w;
    }
    return true;
}

bool read_all(int fd, void *bytes, size_t n)
{
    char *p = (char *)bytes;
    while (n > 0) {
        const ssize_t r = read(fd, p, n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= (size_t)r;
    }
    return true;
}

// The screens of a later run, through a pipe: rows, columns, mono, the length of the first
// line, the cells, the first line.
bool send_screen(int fd, const CapturedScreen &s)
{
    const int32_t head[5] = {s.rows, s.columns, s.mono ? 1 : 0, (int32_t)s.first_line.size(), s.videotex ? 1 : 0};
    return write_all(fd, head, sizeof head) && write_all(fd, s.cells.data(), s.cells.size() * sizeof s.cells[0]) &&
           write_all(fd, s.first_line.data(), s.first_line.size()) &&
           (!s.videotex || write_all(fd, s.videotex.get(), sizeof(VtScreen)));
}

bool receive_screen(int fd, CapturedScreen &s)
{
    int32_t head[5];
    if (!read_all(fd, head, sizeof head) || head[0] < 0 || head[1] < 0 || head[0] > 100 || head[1] > 200 || head[3] < 0) return false;
    s.rows = head[0];
    s.columns = head[1];
    s.mono = head[2] != 0;
    s.cells.resize((size_t)(s.rows * s.columns));
    s.first_line.resize((size_t)head[3]);
    if (!read_all(fd, s.cells.data(), s.cells.size() * sizeof s.cells[0]) || !read_all(fd, &s.first_line[0], s.first_line.size())) {
        return false;
    }
    s.videotex.reset();
    if (head[4] == 0) return true;
    // The same program on both sides of the pipe: the screen goes as it lies in memory.
    auto page = std::make_shared<VtScreen>();
    if (!read_all(fd, page.get(), sizeof(VtScreen))) return false;
    s.videotex = page;
    return true;
}

// In the child: the part of the log from `from` to `to` in memory, PAGINO run on it, and its
// screens but the first (the page before) sent back.
[[noreturn]] void later_run(int log, off_t from, off_t to, const VpcMachine &machine, const std::vector<std::string> &args,
                            double clock_seconds, bool reveal, int first_wait, int out)
{
    const int part = memfd_create("pagino-export-part", MFD_CLOEXEC);
    if (part < 0) _exit(2);
    char buffer[65536];
    for (off_t at = from; at < to;) {
        const ssize_t n = pread(log, buffer, (size_t)std::min<off_t>((off_t)sizeof buffer, to - at), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || !write_all(part, buffer, (size_t)n)) _exit(3);
        at += n;
    }
    // PAGINO opens the part under the log's own name; the Videotex picture counts its
    // offsets from the log's start.
    vpc_provide_file(args[0], part);
    follow_log_from(from);
    PageCapture capture = capture_pages(machine, args, clock_seconds, reveal, first_wait);
    if (capture.setup_error != 0 || capture.exit_code != 0 || vpc_read_error().error != 0) _exit(4);
    for (size_t i = 1; i < capture.pages.size(); ++i) {
        if (!send_screen(out, capture.pages[i])) _exit(5);
    }
    _exit(0);
}

// The pages from `first` on, from a run in a child process; false when it failed.
bool capture_later(int log, const PageStarts &starts, size_t first, const VpcMachine &machine, const std::vector<std::string> &args,
                   double clock_seconds, bool reveal, std::vector<CapturedScreen> &pages)
{
    const off_t from = start_of(starts, first - 1), to = start_of(starts, first - 1 + CAPTURE_MAX_PAGES);
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0) return false;
    fflush(stdout);
    fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        close(channel[0]);
        close(channel[1]);
        return false;
    }
    if (child == 0) {
        close(channel[0]);
        later_run(log, from, to, machine, args, clock_seconds, reveal, (int)first - 1, channel[1]);
    }
    close(channel[1]);
    CapturedScreen screen;
    while (receive_screen(channel[0], screen)) pages.push_back(screen);
    close(channel[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

PageCapture capture_all_pages(const VpcMachine &machine, const std::vector<std::string> &args, double clock_seconds, bool reveal)
{
    PageStarts starts;
    int log = args.empty() ? -1 : vpc_provided_file(args[0]);
    const bool opened_here = log < 0 && !args.empty();
    if (opened_here) log = open(args[0].c_str(), O_RDONLY | O_CLOEXEC);
    std::vector<CapturedScreen> later;
    bool later_ok = true;
    if (log >= 0 && page_starts(log, starts)) {
        for (size_t first = CAPTURE_MAX_PAGES; later_ok && first < starts.pages; first += LATER_RUN_PAGES) {
            later_ok = capture_later(log, starts, first, machine, args, clock_seconds, reveal, later);
        }
    }
    if (opened_here && log >= 0) close(log);
    PageCapture capture = capture_pages(machine, args, clock_seconds, reveal);
    if (capture.pages.size() == CAPTURE_MAX_PAGES) {
        capture.pages.insert(capture.pages.end(), later.begin(), later.end());
        if (!later_ok) capture.later_failed = true;
    }
    return capture;
}
