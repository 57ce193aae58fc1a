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
};

// args: PAGINO's own command line (log file and /S options). The machine's clock shows
// `clock_seconds` (seconds since midnight) at every wait. reveal: concealed text is shown.
PageCapture capture_pages(const VpcMachine &machine, const std::vector<std::string> &args,
                          double clock_seconds, bool reveal = false);

// The machine the export runs on: PAGINO's own (an 80 x 25 colour VGA), on virtual time.
VpcMachine export_machine();

#endif
