// Running a program's main inside the virtual PC: its exit() comes back here, its standard
// output and standard error are captured byte for byte, the files it left open are closed
// (as DOS closes a program's handles), a directory cannot be opened as a file (as on DOS),
// a file the host opened is opened by the name it gave, and the screen is captured at every
// wait for a key.
#include <setjmp.h>
#include <stdio.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>

#include "pc/virtual/internal.h"

extern "C" {
[[noreturn]] void __real_exit(int code);
[[noreturn]] void __wrap_exit(int code);
FILE *__real_fopen(const char *path, const char *mode);
FILE *__wrap_fopen(const char *path, const char *mode);
}

namespace {

bool active = false;
jmp_buf run_jump;
int exit_code = 0;
bool script_ran_out = false;
std::vector<FILE *> open_files;
VpcRunResult *result = nullptr;
// A file the host opened for the program, and the name the program opens it by.
std::string provided_name;
int provided_fd = -1;

std::string read_all(FILE *f)
{
    std::string s;
    fflush(f);
    rewind(f);
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    return s;
}

}  // namespace

extern "C" void __wrap_exit(int code)
{
    if (active) {
        exit_code = code;
        longjmp(run_jump, 1);
    }
    __real_exit(code);
}

extern "C" FILE *__wrap_fopen(const char *path, const char *mode)
{
    if (path != nullptr && provided_fd >= 0 && path == provided_name && mode[0] == 'r' && strchr(mode, '+') == nullptr) {
        int fd = fcntl(provided_fd, F_DUPFD_CLOEXEC, 0);
        if (fd < 0 && errno == EMFILE) {
            // No descriptor to spare: the program gets the host's own.
            fd = provided_fd;
            provided_fd = -1;
        }
        FILE *f = fd >= 0 && lseek(fd, 0, SEEK_SET) == 0 ? fdopen(fd, mode) : nullptr;
        if (f == nullptr && fd >= 0) close(fd);
        if (active && f != nullptr) open_files.push_back(f);
        return f;
    }
    // DOS opens no directory as a file; Linux would, and every read would then fail.
    struct stat st;
    if (path != nullptr && stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return nullptr;
    }
    FILE *f = __real_fopen(path, mode);
    if (active && f != nullptr) open_files.push_back(f);
    return f;
}

void vpc_provide_file(const std::string &name, int fd)
{
    provided_name = name;
    provided_fd = fd;
}

int vpc_provided_file(const std::string &name) { return name == provided_name ? provided_fd : -1; }

namespace vpcx {

bool run_active() { return active; }

void run_capture_screen()
{
    if (result != nullptr) result->screens.push_back(vpc_screen_dump());
}

void run_script_exhausted()
{
    script_ran_out = true;
    longjmp(run_jump, 1);
}

}  // namespace vpcx

VpcRunResult vpc_run_main(VpcProgramMain program, const char *program_name,
                          const std::vector<std::string> &args)
{
    VpcRunResult run;
    std::vector<std::string> storage;
    storage.push_back(program_name);
    storage.insert(storage.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &s : storage) argv.push_back(&s[0]);
    argv.push_back(nullptr);

    fflush(stdout);
    fflush(stderr);
    FILE *out = tmpfile();
    FILE *err = tmpfile();
    int saved_out = dup(1), saved_err = dup(2);
    dup2(fileno(out), 1);
    dup2(fileno(err), 2);

    result = &run;
    script_ran_out = false;
    exit_code = 0;
    open_files.clear();
    active = true;
    if (setjmp(run_jump) == 0) {
        exit_code = program((int)storage.size(), argv.data());
    }
    active = false;
    result = nullptr;
    run.finished = !script_ran_out;
    run.exit_code = script_ran_out ? -1 : exit_code;

    fflush(stdout);
    fflush(stderr);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    close(saved_out);
    close(saved_err);
    for (FILE *f : open_files) fclose(f);
    open_files.clear();
    run.out = read_all(out);
    run.err = read_all(err);
    fclose(out);
    fclose(err);
    return run;
}
