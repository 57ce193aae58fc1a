// PAGINO's arguments on Linux, before the program sees them: which one is the log, and
// whether the program may open it. The log must be a file the program can seek in, and a
// path must not be read as an option.
#ifndef PC_ENTRY_LOG_ARGUMENT_H
#define PC_ENTRY_LOG_ARGUMENT_H

#include <string>
#include <vector>

// check_log_argument's result when the program may run.
constexpr int LOG_ARGUMENT_ACCEPTED = -1;

// Options and paths are told apart by the entry points' one rule (is_program_option). The log is the
// first argument that is not an option, and the options before it count as if they came
// after it; without one, the first argument is the log, as on DOS. argc and argv are left
// with the log first and the options after it in their order (other arguments, which the
// program would ignore or take for options, are left out).
// An option the program does not know, and a log that is neither a regular file nor a pipe or is too
// large for the page index, are refused here with the program's own message on standard
// output (a name in it as message_text shows it), and the exit status is returned; nothing
// that can block is opened. A log beginning with "/" is opened here as given and handed to the
// program under its name without the leading "/" (vpc_provide_file), so that the program
// neither takes it for an option nor looks for it anywhere else.
// A log that comes through a pipe ("-" is standard input; /dev/stdin, a process
// substitution or a socket likewise; a named pipe is refused as before) is read to its end
// into memory first, since the program seeks in its log, and handed to the program as that
// copy under the name given.
struct LogArgument {
    std::string given;                   // the log as the user named it
    bool piped = false;                  // read from a pipe: the copy is the log
    std::vector<std::string> left_out;   // neither the log nor an option, in their order
};
int check_log_argument(int &argc, char **argv, LogArgument *log = nullptr);

#endif
