// `pagino --export DIR logfile [/S0|/S1|/S2]`: every page of a log, as PAGINO shows it, into
// DIR as PNG, animated GIF (pages that flash), text and one HTML file.
#ifndef PC_EXPORT_EXPORT_FRONT_H
#define PC_EXPORT_EXPORT_FRONT_H

#include <string>
#include <vector>

#include "pc/picture/log_follower.h"
#include "pc/picture/picture_choice.h"

// A log made of other files (--frames): what index.html calls it, the file whose
// modification time the clock shows, and what each page is called (empty: nothing).
struct ExportSource {
    std::string shown_name;
    std::string dated_path;
    std::vector<std::string> page_titles;
    LastRows last_rows;   // the frames' 25th rows, for the Videotex picture
};

// Runs the export with PAGINO's command line (argv[0] the program); the exit status.
// directory: DIR of "--export DIR" as the entry point took it off the command line (null:
// none was given); reveal: --reveal was given, concealed text is shown. source: null for a
// log given as it is. picture: which picture of each page the files show.
int export_run(const std::string *directory, bool reveal, int argc, char **argv, const ExportSource *source = nullptr,
               Picture picture = Picture::pc);

#endif
