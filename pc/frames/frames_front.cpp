#include "pc/frames/frames_front.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "pc/frames/frame_format.h"
#include "pc/texts/catalogue.h"
#include "pc/texts/error_text.h"
#include "pc/texts/message_text.h"
#include "replay/replay_driver.h"

namespace {

// PAGINO reaches pages 0 to 511 of a log.
constexpr size_t REACHABLE_PAGES = REPLAY_PAGE_INDEX_SIZE;

// The next block of a file: its length, 0 at the end, -1 for an error.
ssize_t read_block(int fd, std::vector<uint8_t> &block)
{
    for (;;) {
        const ssize_t n = read(fd, block.data(), block.size());
        if (n >= 0 || errno != EINTR) return n;
    }
}

// The frames' log, written as the readers hand it on: into a file of no name in the log's
// own directory (named once all frames are read), or into memory.
class LogSink : public FrameSink {
public:
    LogSink(std::vector<std::string> &titles, LastRows &last_rows) : titles_(titles), last_rows_(last_rows) {}
    ~LogSink() override
    {
        if (fd_ >= 0) close(fd_);
    }

    // For --log PATH: a file of no name when the directory takes one; else, and without
    // --log, memory.
    bool open_for(const std::string *path)
    {
        if (path != nullptr) {
            std::string directory = std::filesystem::path(*path).parent_path().native();
            if (directory.empty()) directory = ".";
            fd_ = open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
            unnamed_file_ = fd_ >= 0;
        }
        if (fd_ < 0) fd_ = memfd_create("pagino-frames", MFD_CLOEXEC);
        return fd_ >= 0;
    }

    void set_file(const std::string &name) { file_ = name; }

    void frame_begin(const std::string &title) override
    {
        title_ = title;
        frame_start_ = written_;
    }

    // Kept by where the frame's page begins in the log: after its form feed.
    void frame_last_row(const std::string &codes) override
    {
        if (codes.size() != VT_COLUMNS) return;
        memcpy(last_rows_[(long)frame_start_ + 1].data(), codes.data(), VT_COLUMNS);
    }

    void frame_bytes(const char *bytes, size_t n) override
    {
        written_ += n;
        // The pages PAGINO makes of it: one at every form feed, a stream's own ones too.
        for (const char *p = bytes, *end = bytes + n; (p = (const char *)memchr(p, '\x0C', (size_t)(end - p))) != nullptr; ++p) {
            titles_.push_back(title_);
        }
        if (buffer_.size() + n > BUFFER) flush();
        if (n > BUFFER) {
            put(bytes, n);
        } else {
            buffer_.append(bytes, n);
        }
    }

    void frame_note(const std::string &place, const std::string &message) override
    {
        fprintf(stderr, "pagino: %s, %s: %s\n", message_text(file_, stderr).c_str(), message_text(place, stderr).c_str(),
                message_text(message, stderr).c_str());
    }

    // All written: 0, or the errno of the first write that failed.
    int finish()
    {
        flush();
        return error_;
    }

    int fd() const { return fd_; }
    // The log stays open for PAGINO, which reads it by its /proc name.
    void keep_open() { fd_ = -1; }
    bool unnamed_file() const { return unnamed_file_; }
    size_t pages() const { return titles_.size(); }

private:
    static constexpr size_t BUFFER = 1 << 18;
    std::vector<std::string> &titles_;
    LastRows &last_rows_;
    size_t written_ = 0, frame_start_ = 0;
    std::string file_, title_, buffer_;
    int fd_ = -1;
    bool unnamed_file_ = false;
    int error_ = 0;

    void flush()
    {
        put(buffer_.data(), buffer_.size());
        buffer_.clear();
    }

    void put(const char *bytes, size_t n)
    {
        for (size_t done = 0; error_ == 0 && done < n;) {
            const ssize_t w = write(fd_, bytes + done, n - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                error_ = w < 0 ? errno : EIO;
                return;
            }
            done += (size_t)w;
        }
    }
};

void cannot_write(const std::string &path, int error)
{
    fprintf(stderr, TR("pagino: kan %s niet schrijven (%s); er is niets van over\n"), message_text(path, stderr).c_str(),
            error_text(error).c_str());
}

int cannot_make(const std::string &path, int error)
{
    if (error == EEXIST) {
        fprintf(stderr, TR("pagino: %s bestaat al; --log schrijft alleen een nieuw bestand\n"), message_text(path, stderr).c_str());
    } else {
        fprintf(stderr, TR("pagino: kan %s niet maken: %s\n"), message_text(path, stderr).c_str(), error_text(error).c_str());
    }
    return 1;
}

// The log gets its name only now, all frames read, and never a name that exists.
int write_new_log(const std::string &path, LogSink &sink)
{
    const int written = sink.finish();
    if (written != 0) {
        cannot_write(path, written);
        return 1;
    }
    const std::string source = "/proc/self/fd/" + std::to_string(sink.fd());
    if (sink.unnamed_file()) {
        if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) != 0) return cannot_make(path, errno);
    } else {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) return cannot_make(path, errno);
        int error = 0;
        off_t from = 0;
        for (;;) {
            const ssize_t n = sendfile(fd, sink.fd(), &from, 1 << 30);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n < 0) error = errno;
                break;
            }
        }
        if (close(fd) != 0 && error == 0) error = errno;
        if (error != 0) {
            unlink(path.c_str());
            cannot_write(path, error);
            return 1;
        }
    }
    printf(tr_plural("%zu pagina geschreven in %s\n", "%zu pagina's geschreven in %s\n", sink.pages()), sink.pages(),
           message_text(path, stdout).c_str());
    return 0;
}

bool unknown_file(const std::string &file)
{
    print_unknown_file(file);
    return false;
}

// The frames of one file into the sink: its format told from its first bytes unless
// `forced`, then read block by block ("-" is standard input). A message and false when it
// cannot be.
bool read_frame_file(const std::string &file, FrameFormat forced, LogSink &sink)
{
    const int fd = file == "-" ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0) : open(file.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return unknown_file(file);
    struct stat st;
    std::vector<uint8_t> block(FRAME_DETECT_PREFIX);
    size_t got = 0;
    ssize_t n = 1;
    if (fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode))) {
        // The first block is the prefix the format is told from: whole, unless the file ends.
        while (got < block.size() && (n = read(fd, block.data() + got, block.size() - got)) != 0) {
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) break;
            got += (size_t)n;
        }
    } else {
        n = -1;
    }
    if (n < 0) {
        close(fd);
        return unknown_file(file);
    }
    const uint64_t size = S_ISREG(st.st_mode) ? (uint64_t)st.st_size : n == 0 ? got : FRAME_SIZE_UNKNOWN;
    FrameFormat format = forced;
    if (format == FrameFormat::unknown) format = detect_frame_format(std::string_view((const char *)block.data(), got), size);
    if (format == FrameFormat::unknown) {
        close(fd);
        fprintf(stderr, TR("pagino: van %s is het formaat niet te herkennen; noem het met --frames=FORMAAT (%s)\n"),
                message_text(file, stderr).c_str(), frame_format_names().c_str());
        return false;
    }
    sink.set_file(file);
    std::unique_ptr<FrameReader> reader = frame_reader(format, sink);
    FrameFault fault;
    bool read = reader->feed(block.data(), got, fault);
    while (read && n != 0) {
        n = read_block(fd, block);
        if (n < 0) {
            close(fd);
            return unknown_file(file);
        }
        read = reader->feed(block.data(), (size_t)n, fault);
    }
    close(fd);
    if (read) read = reader->finish(fault);
    if (!read) {
        fprintf(stderr, TR("pagino: %s, %s: %s (gelezen als %s)\n"), message_text(file, stderr).c_str(),
                message_text(fault.place, stderr).c_str(), message_text(fault.message, stderr).c_str(),
                frame_format_description(format));
    }
    return read;
}

std::vector<std::string> kept_arguments;
std::vector<char *> kept_argv;

}  // namespace

int frames_prepare(const FramesRequest &request, int &argc, char **&argv, FramesLog &result)
{
    if (!request.frames && !request.log) return FRAMES_RUN_LOG;
    if (!request.frames) {
        fprintf(stderr, TR("pagino: --log hoort bij --frames (zie pagino --help)\n"));
        return 1;
    }
    if (request.log && (request.log_path == nullptr || request.log_path->empty())) {
        fprintf(stderr, TR("pagino: --log zonder bestandsnaam\n"));
        return 1;
    }
    if (request.log && request.exporting) {
        fprintf(stderr, TR("pagino: --log en --export gaan niet samen\n"));
        return 1;
    }
    FrameFormat forced = FrameFormat::unknown;
    if (request.format != nullptr) {
        forced = frame_format_named(*request.format);
        if (forced == FrameFormat::unknown) {
            fprintf(stderr, TR("pagino: onbekend formaat \"%s\" bij --frames (wel: %s)\n"), message_text(*request.format, stderr).c_str(),
                    frame_format_names().c_str());
            return 1;
        }
    }
    std::vector<std::string> files, options;
    for (int i = 1; i < argc; ++i) {
        if (request.is_program_option(argv[i])) {
            options.push_back(argv[i]);
        } else {
            files.push_back(argv[i]);
        }
    }
    if (files.empty()) {
        fprintf(stderr, TR("pagino: --frames zonder bestand (zie pagino --help)\n"));
        return 1;
    }

    LogSink sink(result.page_titles, result.last_rows);
    if (!sink.open_for(request.log ? request.log_path : nullptr)) {
        fprintf(stderr, TR("pagino: kan geen logbestand in het geheugen maken\n"));
        return 1;
    }
    for (const std::string &file : files) {
        if (!read_frame_file(file, forced, sink)) return 1;
        if (!result.shown_name.empty()) result.shown_name += " ";
        result.shown_name += std::filesystem::path(file).filename().native();
    }
    if (request.log) return write_new_log(*request.log_path, sink);
    const size_t count = sink.pages();
    // The export writes every page; PAGINO itself reaches the first 512.
    if (count > REACHABLE_PAGES && !request.exporting) {
        fprintf(stderr, TR("pagino: %zu pagina's; alleen de eerste %zu zijn te bereiken\n"), count, REACHABLE_PAGES);
    }
    // The log in memory, under a name that PAGINO opens as a file: /proc/self/fd/N, a path
    // (it holds a second "/"), which the log argument's check opens as given.
    const std::string name = "/proc/self/fd/" + std::to_string(sink.fd());
    if (sink.finish() != 0 || access(name.c_str(), R_OK) != 0) {
        fprintf(stderr, TR("pagino: kan geen logbestand in het geheugen maken\n"));
        return 1;
    }
    sink.keep_open();
    kept_arguments.clear();
    kept_arguments.push_back(argv[0]);
    kept_arguments.push_back(name);
    for (const std::string &o : options) kept_arguments.push_back(o);
    kept_argv.clear();
    for (std::string &a : kept_arguments) kept_argv.push_back(&a[0]);
    kept_argv.push_back(nullptr);
    argc = (int)kept_arguments.size();
    argv = kept_argv.data();
    result.active = true;
    result.dated_path = files.front();
    return FRAMES_RUN_LOG;
}

const char *frames_in_log(const std::string &log_path)
{
    // Most logs have a form feed early on: no need to read them whole. One without is told
    // from its first bytes, as --frames tells it.
    const int fd = open(log_path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    std::vector<uint8_t> block(FRAME_DETECT_PREFIX);
    std::string prefix;
    uint64_t size = 0;
    ssize_t n;
    while ((n = read_block(fd, block)) > 0) {
        if (memchr(block.data(), '\x0C', (size_t)n) != nullptr) break;
        if (prefix.size() < FRAME_DETECT_PREFIX) {
            prefix.append((const char *)block.data(), std::min((size_t)n, FRAME_DETECT_PREFIX - prefix.size()));
        }
        size += (uint64_t)n;
    }
    close(fd);
    if (n != 0 || size == 0) return nullptr;
    // A viewdata stream is what PAGINO reads already.
    const FrameFormat format = detect_frame_format(prefix, size);
    if (format == FrameFormat::unknown || format == FrameFormat::vdt) return nullptr;
    return frame_format_description(format);
}
