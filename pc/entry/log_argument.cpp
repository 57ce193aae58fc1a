#include "pc/entry/log_argument.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pc/entry/argument_rule.h"
#include "pc/texts/message_text.h"
#include "pc/virtual/vpc.h"

namespace {

// The page index holds 32-bit signed positions.
constexpr long long LARGEST_LOG = 0x7FFFFFFFLL;

// The program's own rule: only "/S..." is a known option. It refuses the first unknown one
// before it opens the log, so that order is kept here; the message is given here, where a
// name is shown safely on a terminal.
bool refuse_an_option(const std::vector<char *> &options)
{
    for (const char *o : options) {
        if (o[1] == 'S' || o[1] == 's') continue;
        printf("Onbekende optie %s\n", message_text(o, stdout).c_str());
        return true;
    }
    return false;
}

int refuse_log(const char *log, int err = 0)
{
    const char *cause = resource_shortage(err);
    if (cause != nullptr) {
        printf("Bestand %s kan niet geopend worden: %s\n", message_text(log, stdout).c_str(), cause);
    } else {
        print_unknown_file(log);
    }
    return 1;
}

enum class LogFault { none, not_a_file, too_large, cannot_open };

// A pipe without a writer, a terminal or a device would block or never end; opened without
// blocking, it is only looked at. fd: the log, open, when it is none of those.
LogFault log_fault(const char *log, int &fd)
{
    fd = open(log, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return resource_shortage(errno) != nullptr ? LogFault::cannot_open : LogFault::not_a_file;
    struct stat st;
    LogFault fault = LogFault::none;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        fault = LogFault::not_a_file;
    } else if (st.st_size > LARGEST_LOG) {
        fault = LogFault::too_large;
    }
    if (fault != LogFault::none) {
        close(fd);
        fd = -1;
    }
    return fault;
}

}  // namespace

int check_log_argument(int &argc, char **argv, std::string *given)
{
    if (argc < 2) return LOG_ARGUMENT_ACCEPTED;
    int log_at = -1;
    for (int i = 1; i < argc && log_at < 0; ++i) {
        if (!is_program_option(argv[i])) log_at = i;
    }
    std::vector<char *> options;
    for (int i = 1; i < argc; ++i) {
        if (i != log_at && is_program_option(argv[i])) options.push_back(argv[i]);
    }
    if (refuse_an_option(options)) return 1;
    // Only options: the first of them is the log as well, as on DOS, and names no file.
    if (log_at < 0) return refuse_log(argv[1]);

    const char *log = argv[log_at];
    if (given != nullptr) *given = log;
    int fd = -1;
    switch (log_fault(log, fd)) {
    case LogFault::not_a_file:
        return refuse_log(log);
    case LogFault::cannot_open:
        return refuse_log(log, errno);
    case LogFault::too_large:
        printf("Bestand %s is te groot: een logbestand moet kleiner zijn dan 2 GiB\n", message_text(log, stdout).c_str());
        return 1;
    case LogFault::none:
        break;
    }
    static std::string program_name;
    program_name = log;
    if (log[0] == '/') {
        program_name.erase(0, program_name.find_first_not_of('/'));
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        vpc_provide_file(program_name, fd);
    } else {
        close(fd);
    }
    argc = 1;
    argv[argc++] = &program_name[0];
    for (char *o : options) argv[argc++] = o;
    argv[argc] = nullptr;
    return LOG_ARGUMENT_ACCEPTED;
}
