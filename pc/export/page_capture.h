// PAGINO run headless on the virtual PC: from the first page, F8 at every wait until F8 is
// refused, the screen of each page taken at its wait.
#ifndef PC_EXPORT_PAGE_CAPTURE_H
#define PC_EXPORT_PAGE_CAPTURE_H

#include <string>
#include <vector>

#include "pc/export/captured_screen.h"
#include "pc/virtual/vpc.h"
#include "replay/replay_driver.h"

// PAGINO's page index holds this many pages: F8 on the last one is refused.
constexpr size_t CAPTURE_MAX_PAGES = REPLAY_PAGE_INDEX_SIZE;

struct PageCapture {
    int setup_error = 0;                  // errno when the run could not be started
    int exit_code = -1;
    std::string out;                      // what the program wrote to standard output
    std::vector<CapturedScreen> pages;
    bool later_failed = false;            // a run for the pages past the first run's failed
};

// args: PAGINO's own command line (log file and /S options). The machine's clock shows
// `clock_seconds` (seconds since midnight) at every wait. reveal: concealed text is shown.
// first_wait: the number of waits before the first, as a longer run would have had them.
PageCapture capture_pages(const VpcMachine &machine, const std::vector<std::string> &args,
                          double clock_seconds, bool reveal = false, int first_wait = 0);

// Every page of the log, also past the CAPTURE_MAX_PAGES that one run of PAGINO reaches:
// the pages after those come from further runs, each on the part of the log that begins one
// page before the first it is to capture, so that each page is reached by F8 from the page
// before it, as in one long run. Those runs are made first, each in a process of its own
// that starts as the program does; the run on the whole log comes last, in this process.
// args[0] is the log, opened as PAGINO opens it.
PageCapture capture_all_pages(const VpcMachine &machine, const std::vector<std::string> &args, double clock_seconds,
                              bool reveal = false);

// The machine the export runs on: PAGINO's own (an 80 x 25 colour VGA), on virtual time.
VpcMachine export_machine();

#endif
