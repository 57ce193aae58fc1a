#include "pc/host/log_argument.h"

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace {

// The page index holds 32-bit signed positions.
constexpr long long LARGEST_LOG = 0x7FFFFFFFLL;

// A DOS option has no second "/"; a Linux path from the root has one.
bool is_path_from_root(const char *argument)
{
    return argument[0] == '/' && strchr(argument + 1, '/') != nullptr;
}

// The program's own rule: an argument beginning with "/" is an option, and only "/S..." is
// known. It refuses such an option before it opens the log, so that order is kept here.
bool program_refuses_option(const char *argument)
{
    return argument[0] == '/' && argument[1] != 'S' && argument[1] != 's';
}

// The program reads every argument that begins with "/" as an option, as on DOS, where no
// path does; relative to the working directory the path is opened instead.
void hand_over_relative(char **argv)
{
    namespace fs = std::filesystem;
    static std::string relative_path;
    std::error_code error;
    const fs::path relative = fs::relative(argv[1], fs::current_path(error), error);
    if (error || relative.empty() || relative.native()[0] == '/') return;
    relative_path = relative.native();
    argv[1] = &relative_path[0];
}

enum class LogFault { none, not_a_file, too_large };

// A pipe without a writer, a terminal or a device would block or never end; opened without
// blocking, it is only looked at.
LogFault log_fault(const char *log)
{
    const int fd = open(log, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return LogFault::not_a_file;
    struct stat st;
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    close(fd);
    if (!regular) return LogFault::not_a_file;
    return st.st_size > LARGEST_LOG ? LogFault::too_large : LogFault::none;
}

}  // namespace

int check_log_argument(int argc, char **argv)
{
    if (argc < 2) return LOG_ARGUMENT_ACCEPTED;
    const char *log = argv[1];
    const bool from_root = is_path_from_root(log);
    if (log[0] == '/' && !from_root) return LOG_ARGUMENT_ACCEPTED;
    bool option_refused = false;
    for (int i = 2; i < argc && !option_refused; ++i) option_refused = program_refuses_option(argv[i]);
    if (!option_refused) {
        switch (log_fault(log)) {
        case LogFault::not_a_file:
            printf("Onbekend bestand %s\n", log);
            return 1;
        case LogFault::too_large:
            printf("Bestand %s is te groot: een logbestand moet kleiner zijn dan 2 GiB\n", log);
            return 1;
        case LogFault::none:
            break;
        }
    }
    if (from_root) hand_over_relative(argv);
    return LOG_ARGUMENT_ACCEPTED;
}
