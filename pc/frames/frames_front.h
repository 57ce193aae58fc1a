// `pagino --frames FILE... [/S0|/S1|/S2]`: frames in the field's own formats, turned into one
// log (a form feed before each frame) that PAGINO then shows, exports (--export DIR) or that
// is written as a new file (--log OUT). --frames=FORMAT names the format instead of telling
// it from the content.
#ifndef PC_FRAMES_FRAMES_FRONT_H
#define PC_FRAMES_FRAMES_FRONT_H

#include <string>
#include <vector>

#include "pc/picture/log_follower.h"

// frames_prepare's result when PAGINO is to run on the rewritten command line.
constexpr int FRAMES_RUN_LOG = -1;

struct FramesLog {
    bool active = false;      // the command line was rewritten to the frames' log
    std::string shown_name;   // the frame files' names, for the export's title
    std::string dated_path;   // the first frame file, whose time the export's clock shows
    std::vector<std::string> page_titles;   // per page of the log: its frame's title
    LastRows last_rows;       // frames' 25th rows, by where their pages begin in the log
};

// The front's options as the entry point took them off the command line. A value is null
// where the option has none (the command line ended, or --frames without =FORMAT).
struct FramesRequest {
    bool frames = false;                       // --frames
    const std::string *format = nullptr;       // its FORMAT
    bool log = false;                          // --log
    const std::string *log_path = nullptr;     // its OUT
    bool exporting = false;                    // --export
    // The entry points' rule: which arguments are the program's options, not files.
    bool (*is_program_option)(const char *argument) = nullptr;
};

// With --frames (or --log): reads the files named in argv, writes --log OUT and returns 0,
// or rewrites argc/argv to PAGINO's own command line on the converted log (kept in memory)
// and returns FRAMES_RUN_LOG. A fault gets a message naming the file and the place, and
// returns 1. Without either option: FRAMES_RUN_LOG, nothing changed.
int frames_prepare(const FramesRequest &request, int &argc, char **&argv, FramesLog &log);

// For a log without a form feed that the frame readers recognise: its format's description
// ("TTI-pagina"), for PAGINO to open it as --frames does; nullptr for any other log.
const char *frames_in_log(const std::string &log_path);

#endif
