// Running a program's main inside the virtual PC: its exit() comes back here, its standard
// output and standard error are captured byte for byte, the files it left open are closed
// (as DOS closes a program's handles), a directory cannot be opened as a file (as on DOS),
// and the screen is captured at every wait for a key.
#include <setjmp.h>
#include <stdio.h>
#include <stdlib.h>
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
int __real_fclose(FILE *stream);
int __wrap_fclose(FILE *stream);
}

namespace {

bool active = false;
jmp_buf run_jump;
int exit_code = 0;
bool script_ran_out = false;
std::vector<FILE *> open_files;
VpcRunResult *result = nullptr;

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

// A file the program closes itself is no longer the run's to close.
extern "C" int __wrap_fclose(FILE *stream)
{
    open_files.erase(std::remove(open_files.begin(), open_files.end(), stream), open_files.end());
    return __real_fclose(stream);
}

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
    std::vector<FILE *> left = open_files;
    open_files.clear();
    for (FILE *f : left) __real_fclose(f);
    run.out = read_all(out);
    run.err = read_all(err);
    fclose(out);
    fclose(err);
    return run;
}
