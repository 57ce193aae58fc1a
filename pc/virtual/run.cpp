// Running a program's main inside the virtual PC: its exit() comes back here, its standard
// output and standard error are captured byte for byte in memory (no file: a run works
// with every descriptor in use and without a writable /tmp), the files it left open are
// closed (as DOS closes a program's handles), a directory cannot be opened as a file (as on
// DOS), a file the host opened is opened by the name it gave, and the screen is captured at
// every wait for a key.
#include <fcntl.h>
#include <setjmp.h>
#include <stdio.h>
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
int __real_feof(FILE *f);
int __wrap_feof(FILE *f);
int __real_fclose(FILE *stream);
int __wrap_fclose(FILE *stream);
int __real_fputc(int c, FILE *stream);
int __wrap_fputc(int c, FILE *stream);
int __real_fflush(FILE *stream);
int __wrap_fflush(FILE *stream);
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

size_t bells = 0;
VpcReadError read_error = {0, 0};
// Files the program opened for writing, and the first of their writes that failed.
std::vector<FILE *> written_files;
int write_error = 0;

void note_write_error(FILE *f)
{
    const int saved = errno;
    if (write_error == 0 && std::find(written_files.begin(), written_files.end(), f) != written_files.end()) {
        write_error = saved != 0 ? saved : EIO;
    }
    errno = saved;
}

// Opening never waits (a FIFO without a writer would, before the program has drawn
// anything); reading then waits as it always does.
FILE *open_for_reading(const char *path, const char *mode)
{
    if (path == nullptr || mode == nullptr || mode[0] != 'r') return __real_fopen(path, mode);
    const int fd = open(path, (strchr(mode, '+') != nullptr ? O_RDWR : O_RDONLY) | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE *f = fdopen(fd, mode);
    if (f == nullptr) close(fd);
    return f;
}

// A file made for writing is a plain file of that name, never what a link names, and a FIFO
// or device there is refused at once instead of waiting for its other side.
FILE *open_for_writing(const char *path, const char *mode)
{
    int flags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (strchr(mode, '+') != nullptr ? O_RDWR : O_WRONLY);
    flags |= mode[0] == 'a' ? O_APPEND : O_TRUNC;
    const int fd = open(path, flags, 0666);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        close(fd);
        errno = error;
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE *f = fdopen(fd, mode);
    if (f == nullptr) close(fd);
    return f;
}

// The file whose reads are followed: the program reads it through an unbuffered stream of
// ours, so that each byte is seen when the program takes it, not when a buffer fills.
std::string tapped_name;
VpcReadTap tap = {nullptr, nullptr};

struct TappedFile {
    FILE *inner;
    long offset;
};

ssize_t tapped_read(void *cookie, char *buf, size_t size)
{
    TappedFile *t = static_cast<TappedFile *>(cookie);
    const size_t n = fread(buf, 1, size, t->inner);
    for (size_t i = 0; i < n; ++i) {
        if (tap.byte != nullptr) tap.byte(t->offset, (uint8_t)buf[i]);
        ++t->offset;
    }
    return n == 0 && ferror(t->inner) ? -1 : (ssize_t)n;
}

int tapped_seek(void *cookie, off64_t *position, int whence)
{
    TappedFile *t = static_cast<TappedFile *>(cookie);
    // ftell asks where the stream is: no move.
    const bool asks = whence == SEEK_CUR && *position == 0;
    if (fseek(t->inner, (long)*position, whence) != 0) return -1;
    t->offset = ftell(t->inner);
    *position = t->offset;
    if (!asks && tap.moved != nullptr) tap.moved(t->offset);
    return 0;
}

int tapped_close(void *cookie)
{
    TappedFile *t = static_cast<TappedFile *>(cookie);
    const int closed = __real_fclose(t->inner);
    delete t;
    return closed;
}

FILE *tapped_if_named(FILE *f, const char *path, const char *mode)
{
    if (f == nullptr || tapped_name.empty() || path != tapped_name || mode[0] != 'r') return f;
    TappedFile *t = new TappedFile{f, 0};
    cookie_io_functions_t io = {tapped_read, nullptr, tapped_seek, tapped_close};
    FILE *outer = fopencookie(t, "r", io);
    if (outer == nullptr) {
        delete t;
        return f;
    }
    setvbuf(outer, nullptr, _IONBF, 0);
    // The run closes what the program left open: our stream, which closes the file.
    std::replace(open_files.begin(), open_files.end(), f, outer);
    return outer;
}

struct Capture {
    std::string *bytes;
    bool count_bells;
};

ssize_t capture_write(void *cookie, const char *data, size_t size)
{
    Capture *c = static_cast<Capture *>(cookie);
    c->bytes->append(data, size);
    if (c->count_bells) bells += (size_t)std::count(data, data + size, '\a');
    return (ssize_t)size;
}

FILE *capture_stream(Capture &capture)
{
    cookie_io_functions_t io = {nullptr, capture_write, nullptr, nullptr};
    return fopencookie(&capture, "w", io);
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

namespace {

FILE *open_for_program(const char *path, const char *mode)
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
    const bool writing = path != nullptr && mode != nullptr && (mode[0] == 'w' || mode[0] == 'a');
    FILE *f = writing ? open_for_writing(path, mode) : open_for_reading(path, mode);
    if (active && f != nullptr) open_files.push_back(f);
    if (writing && f != nullptr) written_files.push_back(f);
    return f;
}

}  // namespace

extern "C" FILE *__wrap_fopen(const char *path, const char *mode)
{
    return tapped_if_named(open_for_program(path, mode), path, mode);
}

void vpc_tap_reads(const std::string &name, const VpcReadTap &followed)
{
    tapped_name = name;
    tap = followed;
}

extern "C" int __wrap_fputc(int c, FILE *f)
{
    const int r = __real_fputc(c, f);
    if (r == EOF) note_write_error(f);
    return r;
}

extern "C" int __wrap_fflush(FILE *f)
{
    const int r = __real_fflush(f);
    if (r != 0) note_write_error(f);
    return r;
}

int vpc_write_error() { return write_error; }

void vpc_provide_file(const std::string &name, int fd)
{
    provided_name = name;
    provided_fd = fd;
}

int vpc_provided_file(const std::string &name) { return name == provided_name ? provided_fd : -1; }

// A program that asks whether a read that came back empty met the end of its file learns
// nothing of an error (PAGINO takes both for the end); the front that runs it does.
extern "C" int __wrap_feof(FILE *f)
{
    const int saved = errno;
    const int end = __real_feof(f);
    if (end == 0 && read_error.error == 0 && ferror(f)) {
        read_error.error = saved != 0 ? saved : EIO;
        read_error.offset = ftell(f);
    }
    errno = saved;
    return end;
}

VpcReadError vpc_read_error() { return read_error; }

// A file the program closes itself is no longer the run's to close.
extern "C" int __wrap_fclose(FILE *stream)
{
    open_files.erase(std::remove(open_files.begin(), open_files.end(), stream), open_files.end());
    const int r = __real_fclose(stream);
    if (r != 0) note_write_error(stream);
    written_files.erase(std::remove(written_files.begin(), written_files.end(), stream), written_files.end());
    return r;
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

size_t vpc_run_bells() { return active ? bells : 0; }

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
    Capture out_capture = {&run.out, false}, err_capture = {&run.err, true};
    errno = 0;
    FILE *out = capture_stream(out_capture);
    FILE *err = out != nullptr ? capture_stream(err_capture) : nullptr;
    if (err == nullptr) {
        run.setup_error = errno != 0 ? errno : ENOMEM;
        if (out != nullptr) fclose(out);
        return run;
    }
    // Standard error is unbuffered, as a program expects of it.
    setvbuf(err, nullptr, _IONBF, 0);
    FILE *saved_out = stdout, *saved_err = stderr;
    stdout = out;
    stderr = err;
    bells = 0;
    read_error = {0, 0};
    write_error = 0;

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

    stdout = saved_out;
    stderr = saved_err;
    fclose(out);
    fclose(err);
    // The program's own fclose takes a file off this list, so the list is copied first.
    std::vector<FILE *> left = open_files;
    open_files.clear();
    for (FILE *f : left) __real_fclose(f);
    return run;
}
