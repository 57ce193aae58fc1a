// VERBINDO on Linux: the terminal program on a virtual PC shown in the user's terminal, with
// a 16550A on COM1 (IRQ 4) and a Hayes modem behind it whose ATDT opens a TCP connection to
// host:poort (--telnet: speaking telnet), or with a real serial device as COM1's line
// instead (--line DEVICE), a real modem behind it.
#include <signal.h>
#include <sys/stat.h>
#include <stdio.h>
#include <string.h>

#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "console/screen.h"
#include "pc/entry/argument_rule.h"
#include "pc/entry/command_line.h"
#include "pc/entry/picture_option.h"
#include "pc/entry/services.h"
#include "pc/far_ends/serial_device.h"
#include "pc/far_ends/tcp_address.h"
#include "pc/far_ends/tcp_remote.h"
#include "pc/host/runtime.h"
#include "pc/picture/concealed_cells.h"
#include "pc/picture/line_follower.h"
#include "pc/picture/live_page.h"
#include "pc/texts/catalogue.h"
#include "pc/texts/error_text.h"
#include "pc/texts/message_text.h"
#include "terminal/terminal_driver.h"

namespace {

std::shared_ptr<TcpRemote> remote;
std::shared_ptr<SerialDevice> device;

struct pollfd far_end_descriptor()
{
    if (remote) return remote->wait_for();
    if (device) return device->wait_for();
    struct pollfd p = {-1, 0, 0};
    return p;
}

// The program's own usage text names DOS's forms (a telephone number); here the line is TCP.
const char LINUX_USAGE[] = TR_MARK(
    "VERBINDO : VideoTex terminal\n"
    "==========\n\n"
    "     Aanroep: verbindo host:poort [logbestand] {opties}\n"
    "              verbindo --telnet host:poort [logbestand] {opties}\n"
    "              verbindo --line APPARAAT nummer [logbestand] {opties}\n"
    "\n"
    "     Bijv.  : verbindo 127.0.0.1:5000 KZ.LOG\n"
    "              verbindo --telnet [::1]:6502 SESSIE.LOG /B9600\n"
    "\n"
    "     opties : /Bsnelheid  1200 (standaard), 2400, 4800, 9600, 19200, 38400,\n"
    "                          57600 of 115200 bit/s\n"
    "              /S0  scherm met 80 pos., waarvan 40 in gebruik\n"
    "              /S1  scherm met 40 pos., met brede letters en figuren\n"
    "              /S2  scherm met 80 pos., met alleen brede figuren\n"
    "              (meer in verbindo --help)\n");

bool program_draws_mono() { return screen_is_mono() != 0; }

void before_signal_end(int sig)
{
    verbindo_flush_log();
    fflush(stdout);
    const char *name = sig == SIGINT ? "SIGINT" : sig == SIGTERM ? "SIGTERM" : sig == SIGHUP ? "SIGHUP" : nullptr;
    if (name != nullptr) fprintf(stderr, TR("verbindo: afgebroken door %s\n"), name);
    else fprintf(stderr, TR("verbindo: afgebroken door signaal %d\n"), sig);
}

// The program refuses a log that exists or cannot be made, naming it; handed over relative
// to the working directory it would name it so, not as the user did. Where the program would
// come to that refusal (the number before the log, every other option its own), it is made
// here with the program's message and exit status: -1 where the program is to go on.
int refused_as_given(int argc, char **argv, int log)
{
    int plain = 0;
    for (int i = 1; i < argc; ++i) {
        if (i == log) continue;
        if (argv[i][0] != '/') {
            if (i < log) ++plain;
        } else if (verbindo_takes_option(argv[i]) == 0) {
            return -1;
        }
    }
    if (plain != 1) return -1;
    namespace fs = std::filesystem;
    const char *given = argv[log];
    struct stat st;
    std::error_code error;
    if (lstat(given, &st) == 0) {
        verbindo_refuse_log(message_text(given, stdout).c_str(), 1);
        return 1;
    }
    fs::path parent = fs::path(given).parent_path();
    if (parent.empty()) parent = ".";
    if (!fs::is_directory(parent, error)) {
        verbindo_refuse_log(message_text(given, stdout).c_str(), 0);
        return 1;
    }
    return -1;
}

// The program reads every argument that begins with "/" as an option, as on DOS, where no
// path does; a log path from the root (by the entry points' one rule) is handed over relative
// to the working directory instead. -1, or the exit status of a log refused.
int paths_from_root_made_relative(int argc, char **argv)
{
    static std::string relative_path;
    for (int i = 2; i < argc; ++i) {
        const char *a = argv[i];
        if (a[0] != '/' || is_program_option(a)) continue;
        const int refused = refused_as_given(argc, argv, i);
        if (refused >= 0) return refused;
        if (path_relative_to_here(a, relative_path)) argv[i] = &relative_path[0];
        return -1;   // one log
    }
    return -1;
}

// Taken by the program for one of its options (the rest it sees as its number and its log).
bool read_as_option(const char *a) { return a[0] == '/' && is_program_option(a); }

// Where the program would see its number and its log (the first and second argument it does
// not take for an option); -1 for none.
int plain_argument(int argc, char **argv, int which)
{
    for (int i = 1; i < argc; ++i) {
        if (read_as_option(argv[i])) continue;
        if (which-- == 0) return i;
    }
    return -1;
}

// Every argument one of the program's options: it would show its usage text.
bool only_program_options(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (verbindo_takes_option(argv[i]) == 0) return false;
    }
    return true;
}

// Every argument the program takes for an option is one of its own: it would go on to dial.
bool options_all_known(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        if (read_as_option(argv[i]) && verbindo_takes_option(argv[i]) == 0) return false;
    }
    return true;
}

// The number is refused here, before anything is dialled, when no modem could call it: an
// address that does not read as one for TCP, control characters for a real modem. -1, or
// the exit status.
int refused_number(const char *number, bool real_modem)
{
    std::string error;
    if (real_modem) {
        if (without_controls(number) == number) return -1;
        const char *format = TR("Het nummer \"%s\" bevat tekens die geen modem kiest");
        std::string text(strlen(format) + strlen(number) + 1, '\0');
        text.resize((size_t)snprintf(&text[0], text.size(), format, number));
        error = text;
    } else {
        TcpAddress address;
        if (parse_tcp_address(number, address, error)) return -1;
    }
    fprintf(stderr, "verbindo: %s\n", message_text(error, stderr).c_str());
    return 1;
}

void tell_problems(const std::vector<std::string> &problems)
{
    for (const std::string &p : problems) fprintf(stderr, "verbindo: %s\n", message_text(p, stderr).c_str());
}

// verbindo --diensten: every service of every file, where it is written.
int list_services()
{
    const std::vector<std::string> files = service_files();
    std::vector<std::string> problems, names;
    for (const std::string &file : files) {
        for (const Service &s : read_services(file, problems)) {
            std::string line = s.name + "  " + s.address;
            if (s.telnet) line += " --telnet";
            if (!s.speed.empty()) line += " " + s.speed;
            if (!s.screen.empty()) line += " " + s.screen;
            if (!s.log_off.empty()) line += " afmelden=" + s.log_off;
            line += "  (" + s.file + ":" + std::to_string(s.line) + ")";
            bool earlier = false;
            for (const std::string &n : names) earlier = earlier || n == s.name;
            if (earlier) line += TR("  niet gebruikt: de naam staat eerder");
            names.push_back(s.name);
            printf("%s\n", message_text(line, stdout).c_str());
        }
    }
    tell_problems(problems);
    if (names.empty()) {
        printf(TR("Geen diensten: zet ze in %s (of %s), een per regel: naam adres [opties]\n"),
               message_text(files.front(), stdout).c_str(), message_text(files.back(), stdout).c_str());
    }
    return 0;
}

// A number that names a service (no ":" or "[" in it) is replaced by the service's address;
// its options join the command line where the user gave none of their own. The arguments
// then live here.
bool use_service(int &argc, char **&argv, int number_at, bool &telnet)
{
    const std::string number = argv[number_at];
    if (number.find_first_of(":[") != std::string::npos) return false;
    Service service;
    std::vector<std::string> problems;
    const bool found = find_service(number, service, problems);
    tell_problems(problems);
    if (!found) return false;
    static std::vector<std::string> storage;
    static std::vector<char *> pointers;
    bool speed_given = false, screen_given = false;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        if (a[0] == '/' && (a[1] == 'B' || a[1] == 'b')) speed_given = true;
        if (a[0] == '/' && (a[1] == 'S' || a[1] == 's')) screen_given = true;
    }
    storage.assign(argv, argv + argc);
    storage[(size_t)number_at] = service.address;
    if (!service.speed.empty() && !speed_given) storage.push_back(service.speed);
    if (!service.screen.empty() && !screen_given) storage.push_back(service.screen);
    pointers.clear();
    for (std::string &a : storage) pointers.push_back(&a[0]);
    pointers.push_back(nullptr);
    argc = (int)storage.size();
    argv = pointers.data();
    telnet = telnet || service.telnet;
    static std::string log_off;
    log_off = service.log_off;
    verbindo_set_log_off(log_off.c_str());
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    texts_start();
    FrontCommandLine front = take_front_options(FrontProgram::verbindo, argc, argv);
    if (front.answered) return front.exit_status;
    Picture picture;
    if (!picture_option(front, "verbindo", picture)) return 1;
    const FrontOption *line = front.find("--line");
    if (line != nullptr && (!line->has_value || line->value.empty())) {
        fprintf(stderr, TR("verbindo: --line zonder apparaat (zie verbindo --help)\n"));
        return 1;
    }
    if (front.find("--diensten") != nullptr) return list_services();
    if (only_program_options(argc, argv)) {
        fputs(TR(LINUX_USAGE), stdout);
        return 1;
    }
    bool telnet = front.find("--telnet") != nullptr;
    const int number_at = plain_argument(argc, argv, 0);
    if (number_at > 0 && line == nullptr) (void)use_service(argc, argv, number_at, telnet);
    if (number_at > 0 && options_all_known(argc, argv)) {
        const int refused = refused_number(argv[number_at], line != nullptr);
        if (refused >= 0) return refused;
    }

    if (line != nullptr) {
        device = std::make_shared<SerialDevice>();
        std::string error;
        if (argc >= 2 && !device->open(line->value, error)) {
            printf("%s\n", message_text(error, stdout).c_str());
            return 2;
        }
        vpc_set_serial_line(1, device);
    } else {
        remote = std::make_shared<TcpRemote>(telnet);
        vpc_set_remote(1, remote);
    }
    int refused = paths_from_root_made_relative(argc, argv);
    if (refused >= 0) return refused;
    // A relative name is looked at as one from the root is: whatever is there already (a
    // FIFO, a dangling link, a directory) is refused before anything opens it.
    const int log_at = plain_argument(argc, argv, 1);
    if (log_at > 0 && argv[log_at][0] != '/') {
        refused = refused_as_given(argc, argv, log_at);
        if (refused >= 0) return refused;
    }

    // What the program writes to standard output while its screen is shown waits until the
    // terminal is given back, so it is not lost in the alternate screen.
    static char out_buffer[1 << 16];
    setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
    VpcMachine machine = host_pagino_machine();
    machine.com[0].kind = VpcUartKind::u16550a;
    machine.com[0].irq = 4;
    machine.com[0].line = VpcLineDevice::hayes_modem;
    vpc_boot(machine);
    HostConfig config;
    config.far_end_descriptor = far_end_descriptor;
    config.before_signal_end = before_signal_end;
    config.interrupt_ends = true;
    config.f3_drops_type_ahead = true;
    config.mono_screen = program_draws_mono;
    config.reveal = reveal_concealed_cells;
    if (picture == Picture::videotex) {
        follow_line(1);
        config.picture = {live_terminal_cell, live_page_version, live_page_flashes};
    }
    host_start(config);
    const int code = verbindo_main(argc, argv);
    host_stop();
    // Why a call never came about, beside the modem's own word for it.
    if (remote && !remote->failure().empty()) printf("%s\n", message_text(remote->failure(), stdout).c_str());
    // Why the log could not be written on, beside the program's word that it was not.
    if (code == 1 && vpc_write_error() != 0) printf(TR("Reden: %s\n"), error_text(vpc_write_error()).c_str());
    vpc_set_remote(1, nullptr);
    vpc_set_serial_line(1, nullptr);
    return code;
}
