// PAGINO on Linux: the replay program on a virtual PC shown in the user's terminal.
#include <stdio.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "pc/export/export_front.h"
#include "pc/host/runtime.h"
#include "replay/replay_driver.h"

namespace {

// The program reads every argument that begins with "/" as an option, as on DOS, where no
// path does. An absolute Linux path to an existing log is handed over relative to the
// working directory instead, so that it is opened and not refused as an option.
std::string dos_safe_log_path(const char *argument)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (argument[0] != '/' || !fs::is_regular_file(argument, error)) return argument;
    fs::path relative = fs::relative(argument, fs::current_path(error), error);
    if (error || relative.empty() || relative.native()[0] == '/') return argument;
    return relative.native();
}

}  // namespace

int main(int argc, char **argv)
{
    ExportOption export_option = export_take_option(argc, argv);
    std::string log_path;
    if (argc > 1) {
        log_path = dos_safe_log_path(argv[1]);
        argv[1] = &log_path[0];
    }
    if (export_option.requested) return export_run(export_option, argc, argv);
    // What the program writes to standard output while its screen is shown waits until the
    // terminal is given back, so it is not lost in the alternate screen.
    static char out_buffer[1 << 16];
    setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
    vpc_boot(host_pagino_machine());
    host_start(HostConfig());
    int code = pagino_main(argc, argv);
    host_stop();
    return code;
}
