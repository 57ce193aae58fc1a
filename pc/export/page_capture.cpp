#include "pc/export/page_capture.h"

#include <math.h>

#include "console/screen.h"
#include "pc/export/page_title.h"
#include "pc/picture/concealed_cells.h"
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
                          double clock_seconds, bool reveal)
{
    PageCapture capture;
    state = CaptureState();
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
