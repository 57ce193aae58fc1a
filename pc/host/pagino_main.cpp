// PAGINO on Linux: the replay program on a virtual PC shown in the user's terminal, or run
// headless to export its pages (--export DIR).
#include <stdio.h>

#include "pc/export/export_front.h"
#include "pc/host/command_line.h"
#include "pc/host/concealed_cells.h"
#include "pc/host/log_argument.h"
#include "pc/host/log_read_error.h"
#include "pc/host/runtime.h"
#include "replay/replay_driver.h"

int main(int argc, char **argv)
{
    FrontCommandLine front = take_front_options(FrontProgram::pagino, argc, argv);
    if (front.answered) return front.exit_status;
    const int refused = check_log_argument(argc, argv);
    if (refused != LOG_ARGUMENT_ACCEPTED) return refused;
    const FrontOption *exporting = front.find("--export");
    const bool reveal = front.find("--reveal") != nullptr;
    if (exporting != nullptr) return export_run(*exporting, reveal, argc, argv);
    // What the program writes to standard output while its screen is shown waits until the
    // terminal is given back, so it is not lost in the alternate screen.
    static char out_buffer[1 << 16];
    setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
    vpc_boot(host_pagino_machine());
    HostConfig config;
    config.reveal = reveal_concealed_cells;
    config.revealed = reveal;
    host_start(config);
    int code = pagino_main(argc, argv);
    host_stop();
    // PAGINO took a failed read for the end of the log; the user is told once the terminal
    // is given back.
    const VpcReadError read_error = vpc_read_error();
    if (code == 0 && read_error.error != 0) {
        fflush(stdout);
        fprintf(stderr, "%s\n",
                log_read_error_message(argv[1], log_page_at(argv[1], read_error.offset), read_error.error).c_str());
        return 1;
    }
    return code;
}
