#include "pc/entry/log_argument.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "pc/entry/argument_rule.h"
#include "pc/texts/message_text.h"
#include "pc/texts/catalogue.h"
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
        printf(TR("Onbekende optie %s\n"), message_text(o, stdout).c_str());
        return true;
    }
    return false;
}

int refuse_log(const char *log, int err = 0)
{
    const char *cause = resource_shortage(err);
    if (cause != nullptr) {
        printf(TR("Bestand %s kan niet geopend worden: %s\n"), message_text(log, stdout).c_str(), cause);
    } else {
        print_unknown_file(log);
    }
    return 1;
}

enum class LogFault { none, not_a_file, too_large, cannot_open };

// The pipe's bytes to their end, in a file in memory that the program can seek in; the
// pipe is closed. -1 with errno when memory or reading fails, or with EFBIG when the bytes
// are more than a log may hold.
int read_pipe(int pipe)
{
    fcntl(pipe, F_SETFL, fcntl(pipe, F_GETFL) & ~O_NONBLOCK);
    int copy = memfd_create("pagino-log", MFD_CLOEXEC);
    static char buffer[1 << 16];
    long long total = 0;
    while (copy >= 0) {
        const ssize_t n = read(pipe, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) break;
        total += n;
        bool written = n > 0 && total <= LARGEST_LOG;
        if (n > 0 && total > LARGEST_LOG) errno = EFBIG;
        for (ssize_t done = 0; written && done < n;) {
            const ssize_t w = write(copy, buffer + done, (size_t)(n - done));
            if (w < 0 && errno == EINTR) continue;
            written = w > 0;
            done += w > 0 ? w : 0;
        }
        if (!written) {
            const int error = errno;
            close(copy);
            copy = -1;
            errno = error;
        }
    }
    const int error = errno;
    close(pipe);
    errno = error;
    return copy;
}

// A pipe the shell made (|, <(...)) or a socket: what was handed to this program to read.
// A named pipe is anyone's to write, may never get a writer or never end, and stays refused.
bool is_handed_stream(int fd, const struct stat &st)
{
    if (S_ISSOCK(st.st_mode)) return true;
    struct statfs fs;
    return S_ISFIFO(st.st_mode) && fstatfs(fd, &fs) == 0 && fs.f_type == PIPEFS_MAGIC;
}

// A terminal, a device or a named pipe would block or never end, and is refused (opened
// without blocking, it is only looked at); a pipe or socket handed to the program is read to
// its end. fd: the log, open, when it is none of those; piped: it was a pipe, and fd is its
// copy.
LogFault log_fault(const char *log, int &fd, bool &piped)
{
    piped = false;
    if (strcmp(log, "-") == 0) {
        fd = fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
        if (fd < 0 && errno == EBADF) return LogFault::not_a_file;
    } else {
        fd = open(log, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    if (fd < 0) return resource_shortage(errno) != nullptr ? LogFault::cannot_open : LogFault::not_a_file;
    struct stat st;
    if (fstat(fd, &st) == 0 && is_handed_stream(fd, st)) {
        piped = true;
        fd = read_pipe(fd);
        if (fd < 0 && errno == EFBIG) return LogFault::too_large;
        if (fd < 0) return resource_shortage(errno) != nullptr ? LogFault::cannot_open : LogFault::not_a_file;
    }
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

int check_log_argument(int &argc, char **argv, LogArgument *facts)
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
    if (facts != nullptr) {
        facts->given = log;
        for (int i = 1; i < argc; ++i) {
            if (i != log_at && !is_program_option(argv[i])) facts->left_out.push_back(argv[i]);
        }
    }
    int fd = -1;
    bool piped = false;
    switch (log_fault(log, fd, piped)) {
    case LogFault::not_a_file:
        return refuse_log(log);
    case LogFault::cannot_open:
        return refuse_log(log, errno);
    case LogFault::too_large:
        printf(TR("Bestand %s is te groot: een logbestand moet kleiner zijn dan 2 GiB\n"), message_text(log, stdout).c_str());
        return 1;
    case LogFault::none:
        break;
    }
    if (facts != nullptr) facts->piped = piped;
    static std::string program_name;
    program_name = log;
    if (log[0] == '/' || piped || strcmp(log, "-") == 0) {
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
