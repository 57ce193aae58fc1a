// `pagino --export DIR logfile [/S0|/S1|/S2]`: every page of a log, as PAGINO shows it, into
// DIR as PNG, animated GIF (pages that flash), text and one HTML file.
#ifndef PC_EXPORT_EXPORT_FRONT_H
#define PC_EXPORT_EXPORT_FRONT_H

#include "pc/host/command_line.h"

// Runs the export with PAGINO's command line (argv[0] the program); the exit status.
// option: "--export DIR" as the front's option parsing took it off the command line.
// shown_name: what index.html calls the log; dated_path: the file whose modification time the
// clock shows; both the log itself when null.
int export_run(const FrontOption &option, int argc, char **argv, const char *shown_name = nullptr,
               const char *dated_path = nullptr);

#endif
