#include "pc/frames/frames_front.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

#include "pc/frames/frame_format.h"
#include "pc/texts/catalogue.h"
#include "pc/texts/error_text.h"
#include "pc/texts/message_text.h"

namespace {

// PAGINO reaches pages 0 to 511 of a log.
constexpr size_t REACHABLE_PAGES = 512;

bool read_whole_file(const char *path, std::string &bytes)
{
    const int fd = open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    if (fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode))) {
        close(fd);
        return false;
    }
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, (size_t)n);
    close(fd);
    return n == 0;
}

bool write_all(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += (size_t)n;
    }
    return true;
}

int write_new_log(const std::string &path, const std::string &log, size_t frames)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        // Taken at once: message_text asks whether stderr is a terminal, which sets errno.
        const int open_error = errno;
        if (open_error == EEXIST) {
            fprintf(stderr, TR("pagino: %s bestaat al; --log schrijft alleen een nieuw bestand\n"), message_text(path, stderr).c_str());
        } else {
            fprintf(stderr, TR("pagino: kan %s niet maken: %s\n"), message_text(path, stderr).c_str(),
                    error_text(open_error).c_str());
        }
        return 1;
    }
    const bool written = write_all(fd, log);
    const int write_error = errno;
    if (close(fd) != 0 || !written) {
        const int error = written ? errno : write_error;
        unlink(path.c_str());
        fprintf(stderr, TR("pagino: kan %s niet schrijven (%s); er is niets van over\n"),
                message_text(path, stderr).c_str(), error_text(error).c_str());
        return 1;
    }
    printf(tr_plural("%zu pagina geschreven in %s\n", "%zu pagina's geschreven in %s\n", frames), frames,
           message_text(path, stdout).c_str());
    return 0;
}

// The log in memory, under a name that PAGINO opens as a file: /proc/self/fd/N, a path (it
// holds a second "/"), which the log argument's check opens as given.
bool log_in_memory(const std::string &log, std::string &name)
{
    const int fd = memfd_create("pagino-frames", MFD_CLOEXEC);
    if (fd < 0) return false;
    if (!write_all(fd, log)) {
        close(fd);
        return false;
    }
    name = "/proc/self/fd/" + std::to_string(fd);
    return access(name.c_str(), R_OK) == 0;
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

    std::string log;
    for (const std::string &file : files) {
        std::string bytes;
        if (!read_whole_file(file.c_str(), bytes)) {
            printf(TR("Onbekend bestand %s\n"), message_text(file, stdout).c_str());
            return 1;
        }
        FrameFormat format = forced;
        if (format == FrameFormat::unknown) format = detect_frame_format(bytes);
        if (format == FrameFormat::unknown) {
            fprintf(stderr, TR("pagino: van %s is het formaat niet te herkennen; noem het met --frames=FORMAAT (%s)\n"),
                    message_text(file, stderr).c_str(), frame_format_names().c_str());
            return 1;
        }
        FrameList list;
        FrameFault fault;
        if (!read_frames(format, bytes, list, fault)) {
            fprintf(stderr, TR("pagino: %s, %s: %s (gelezen als %s)\n"), message_text(file, stderr).c_str(),
                    message_text(fault.place, stderr).c_str(), message_text(fault.message, stderr).c_str(),
                    frame_format_description(format));
            return 1;
        }
        for (const Frame &f : list) {
            log += f.stream;
            for (char c : f.stream) {
                if (c == '\x0C') result.page_titles.push_back(f.title);
            }
        }
        if (!result.shown_name.empty()) result.shown_name += " ";
        result.shown_name += std::filesystem::path(file).filename().native();
    }
    // The pages PAGINO makes of it: one at every form feed, a stream's own ones too.
    size_t count = 0;
    for (char c : log) count += c == '\x0C';
    if (request.log) return write_new_log(*request.log_path, log, count);
    if (count > REACHABLE_PAGES) {
        fprintf(stderr, TR("pagino: %zu pagina's; alleen de eerste %zu zijn te bereiken\n"), count, REACHABLE_PAGES);
    }

    std::string name;
    if (!log_in_memory(log, name)) {
        fprintf(stderr, TR("pagino: kan geen logbestand in het geheugen maken\n"));
        return 1;
    }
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

void frames_hint(const std::string &log_path)
{
    // Most logs have a form feed early on: no need to read them whole.
    const int fd = open(log_path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    std::string bytes;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        if (memchr(buffer, '\x0C', (size_t)n) != nullptr) break;
        bytes.append(buffer, (size_t)n);
    }
    close(fd);
    if (n != 0) return;
    const FrameFormat format = detect_frame_format(bytes);
    if (format == FrameFormat::unknown || format == FrameFormat::vdt) return;
    fprintf(stderr, TR("pagino: %s heeft geen paginascheiding (form feed) en lijkt een %s; pagino --frames %s opent het\n"),
            message_text(log_path, stderr).c_str(), frame_format_description(format), message_text(log_path, stderr).c_str());
}
