// PAGINO on Linux: the replay program on a virtual PC shown in the user's terminal, or run
// headless to export its pages (--export DIR); frames of other formats become its log first
// (--frames).
#include <stdio.h>

#include <string>
#include <vector>

#include "console/screen.h"
#include "pc/export/export_front.h"
#include "pc/frames/frames_front.h"
#include "pc/entry/argument_rule.h"
#include "pc/entry/command_line.h"
#include "pc/picture/concealed_cells.h"
#include "pc/picture/live_page.h"
#include "pc/picture/log_follower.h"
#include "pc/entry/log_argument.h"
#include "pc/entry/picture_option.h"
#include "pc/texts/log_read_error.h"
#include "pc/texts/catalogue.h"
#include "pc/texts/message_text.h"
#include "pc/host/runtime.h"
#include "replay/replay_driver.h"

namespace {

bool program_draws_mono() { return screen_is_mono() != 0; }

std::string base_name(const std::string &path) { return path.substr(path.find_last_of('/') + 1); }

// A log without a form feed shows nothing; one the frame readers recognise is opened as
// --frames opens it, and the user is told. The command line is rewritten to the frames' log,
// or left as it is. The exit status when the frames cannot be read, else -1.
int open_as_frames(FramesRequest request, const LogArgument &log, int &argc, char **&argv, FramesLog &frames)
{
    // A log from standard input or a pipe is read as the front's copy of it.
    const int copy = vpc_provided_file(argv[1]);
    const std::string path =
        (log.piped || log.given == "-") && copy >= 0 ? "/proc/self/fd/" + std::to_string(copy) : log.given;
    const char *format = frames_in_log(path);
    if (format == nullptr) return -1;
    fprintf(stderr, TR("pagino: %s heeft geen paginascheiding (form feed) en is een %s: geopend als met --frames\n"),
            message_text(log.given, stderr).c_str(), TR(format));
    static std::vector<std::string> arguments;
    static std::vector<char *> kept;
    arguments.assign({argv[0], path});
    for (int i = 2; i < argc; ++i) arguments.push_back(argv[i]);
    kept.clear();
    for (std::string &a : arguments) kept.push_back(&a[0]);
    kept.push_back(nullptr);
    argc = (int)arguments.size();
    argv = kept.data();
    request.frames = true;
    request.format = nullptr;
    const int prepared = frames_prepare(request, argc, argv, frames);
    if (prepared != FRAMES_RUN_LOG) return prepared;
    frames.shown_name = base_name(log.given);
    const int refused = check_log_argument(argc, argv);
    return refused == LOG_ARGUMENT_ACCEPTED ? -1 : refused;
}

}  // namespace

int main(int argc, char **argv)
{
    texts_start();
    FrontCommandLine front = take_front_options(FrontProgram::pagino, argc, argv);
    if (front.answered) return front.exit_status;
    Picture picture;
    if (!picture_option(front, "pagino", picture)) return 1;
    const FrontOption *frames_option = front.find("--frames");
    const FrontOption *log_option = front.find("--log");
    const FrontOption *exporting = front.find("--export");
    if (exporting != nullptr && (!exporting->has_value || exporting->value.empty())) {
        fputs(TR("pagino: --export zonder map (zie pagino --help)\n"), stderr);
        return 1;
    }
    FramesRequest request;
    request.frames = frames_option != nullptr;
    request.format = frames_option != nullptr && frames_option->has_value ? &frames_option->value : nullptr;
    request.log = log_option != nullptr;
    request.log_path = log_option != nullptr && log_option->has_value ? &log_option->value : nullptr;
    request.exporting = exporting != nullptr;
    request.is_program_option = is_program_option;
    FramesLog frames;
    const int prepared = frames_prepare(request, argc, argv, frames);
    if (prepared != FRAMES_RUN_LOG) return prepared;
    LogArgument log;
    const int refused = check_log_argument(argc, argv, &log);
    if (refused != LOG_ARGUMENT_ACCEPTED) return refused;
    // PAGINO would ignore them; an export of them all is what the user may have meant.
    if (exporting != nullptr && !frames.active && !log.left_out.empty()) {
        std::string names;
        for (const std::string &n : log.left_out) names += (names.empty() ? "" : " ") + message_text(n, stderr);
        fprintf(stderr, TR("pagino: --export schrijft de pagina's van een enkel logbestand; te veel: %s (zie pagino --help)\n"),
                names.c_str());
        return 1;
    }
    if (!frames.active && argc >= 2) {
        const int status = open_as_frames(request, log, argc, argv, frames);
        if (status >= 0) return status;
    }
    const bool reveal = front.find("--reveal") != nullptr;
    int code;
    if (exporting != nullptr) {
        const std::string *directory = exporting->has_value ? &exporting->value : nullptr;
        if (frames.active) {
            const ExportSource source = {frames.shown_name, frames.dated_path, frames.page_titles, frames.last_rows};
            code = export_run(directory, reveal, argc, argv, &source, picture);
        } else {
            code = export_run(directory, reveal, argc, argv, nullptr, picture);
        }
    } else {
        // What the program writes to standard output while its screen is shown waits until
        // the terminal is given back, so it is not lost in the alternate screen.
        static char out_buffer[1 << 16];
        setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
        vpc_boot(host_pagino_machine());
        HostConfig config;
        config.interrupt_ends = true;
        config.mono_screen = program_draws_mono;
        config.reveal = reveal_concealed_cells;
        config.revealed = reveal;
        if (picture == Picture::videotex) {
            follow_log(argv[1], frames.last_rows);
            config.picture = {live_terminal_cell, live_page_version, live_page_flashes};
        }
        host_start(config);
        code = pagino_main(argc, argv);
        host_stop();
        // PAGINO took a failed read for the end of the log; the user is told once the
        // terminal is given back.
        const VpcReadError read_error = vpc_read_error();
        if (code == 0 && read_error.error != 0) {
            fflush(stdout);
            const std::string shown = frames.active ? frames.shown_name : log.given;
            fprintf(stderr, "%s\n",
                    log_read_error_message(shown.c_str(), log_page_at(argv[1], read_error.offset), read_error.error)
                        .c_str());
            return 1;
        }
    }
    return code;
}
