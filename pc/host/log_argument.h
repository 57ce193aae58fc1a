// PAGINO's log argument on Linux, before the program sees it: the log must be a file the
// program can seek in, and an absolute path must not be read as an option.
#ifndef PC_HOST_LOG_ARGUMENT_H
#define PC_HOST_LOG_ARGUMENT_H

// check_log_argument's result when the program may run.
constexpr int LOG_ARGUMENT_ACCEPTED = -1;

// Refuses a log that is not a regular file or is too large for the page index, with the
// program's own message on standard output, and returns the exit status; opens nothing that
// can block. An accepted absolute path is rewritten in argv relative to the working
// directory, so that the program opens it instead of refusing it as an option.
int check_log_argument(int argc, char **argv);

#endif
