#include "pc/export/export_front.h"

#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <vector>

#include "pc/export/console_font.h"
#include "pc/export/html_writer.h"
#include "pc/export/page_capture.h"
#include "pc/export/page_files.h"
#include "pc/export/staged_directory.h"
#include "pc/texts/catalogue.h"
#include "pc/texts/error_text.h"
#include "pc/texts/message_text.h"
#include "pc/texts/log_read_error.h"
#include "replay/replay_driver.h"

namespace {

const char EXPORT_USAGE[] = TR_MARK(
    "     export : --export MAP logfile {opties}\n"
    "              elke pagina als PNG, GIF, tekst en HTML in de map MAP\n");

// The run's output could not be captured (no memory for it).
int cannot_start(int error)
{
    fprintf(stderr, TR("Kan PAGINO niet starten: %s\n"), error_text(error).c_str());
    return 1;
}

// PAGINO's own usage text, as the program writes it, followed by the export's line.
int usage()
{
    vpc_boot(export_machine());
    VpcRunResult run = vpc_run_main(pagino_main, "PAGINO", {});
    if (run.setup_error != 0) return cannot_start(run.setup_error);
    fputs(run.out.c_str(), stdout);
    fputs(TR(EXPORT_USAGE), stdout);
    return 1;
}

// The banner's clock shows when the log was written, so that an export can be repeated
// byte for byte.
double log_time_of_day(const char *path)
{
    struct stat st;
    const int opened = vpc_provided_file(path);   // a path the front opened as given
    if ((opened >= 0 ? fstat(opened, &st) : stat(path, &st)) != 0) return 0;
    struct tm local;
    if (localtime_r(&st.st_mtime, &local) == nullptr) return 0;
    return local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
}

std::string base_name(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

class Progress {
public:
    explicit Progress(size_t total) : total_(total), shown_(isatty(STDERR_FILENO) != 0) {}
    void show(size_t page)
    {
        if (!shown_) return;
        fprintf(stderr, "\r%s", formatted(TR("pagina %zu van %zu"), page, total_).c_str());
        fflush(stderr);
    }
    void clear()
    {
        if (shown_) fputs("\r\033[K", stderr);
        shown_ = false;
    }

private:
    size_t total_;
    bool shown_;
};

// The names an export writes into its directory: a file of one of these names that this
// export does not write is of an earlier one, and goes.
bool export_owns(const std::string &name)
{
    if (name == "index.html") return true;
    // pagina-001 to pagina-999, then pagina-1000 and on: as page_name writes them.
    const size_t stem = sizeof "pagina-" - 1;
    if (name.compare(0, stem, "pagina-") != 0) return false;
    size_t digits = 0;
    while (stem + digits < name.size() && name[stem + digits] >= '0' && name[stem + digits] <= '9') ++digits;
    if (digits < 3 || (digits > 3 && name[stem] == '0')) return false;
    const std::string extension = name.substr(stem + digits);
    return extension == ".png" || extension == ".gif" || extension == ".txt";
}

int fail(Progress &progress, StagedDirectory &dir, const std::string &path, const std::string &error)
{
    progress.clear();
    const std::vector<std::string> unrestored = dir.unrestored();
    dir.discard();
    fprintf(stderr, "%s\n", message_text(error, stderr).c_str());
    if (unrestored.empty()) {
        fprintf(stderr, TR("De export is afgebroken; in %s is niets veranderd.\n"), message_text(path, stderr).c_str());
        return 1;
    }
    std::string names;
    for (const std::string &n : unrestored) names += (names.empty() ? "" : ", ") + n;
    fprintf(stderr, TR("De export is afgebroken; in %s zijn niet teruggezet: %s.\n"), message_text(path, stderr).c_str(), message_text(names, stderr).c_str());
    return 1;
}

[[noreturn]] void interrupted(Progress &progress, StagedDirectory &dir, const std::string &path)
{
    progress.clear();
    dir.discard();
    fprintf(stderr, TR("De export is onderbroken; in %s is niets veranderd.\n"), message_text(path, stderr).c_str());
    export_die_of_interrupt();
}

}  // namespace

int export_run(const std::string *directory, bool reveal, int argc, char **argv, const ExportSource *source,
               Picture picture)
{
    if (directory == nullptr || argc < 2) return usage();
    ConsoleFont font;
    std::string error;
    if (!console_font_load(CONSOLE_FONT_PATH, font, error)) {
        fprintf(stderr, "%s\n", message_text(error, stderr).c_str());
        return 1;
    }
    export_catch_interrupts();
    std::vector<std::string> args(argv + 1, argv + argc);
    if (picture == Picture::videotex) follow_log(argv[1], source != nullptr ? source->last_rows : LastRows());
    PageCapture capture = capture_all_pages(export_machine(), args,
                                        log_time_of_day(source != nullptr ? source->dated_path.c_str() : argv[1]), reveal);
    if (capture.setup_error != 0) return cannot_start(capture.setup_error);
    fputs(capture.out.c_str(), stdout);
    if (capture.exit_code != 0 || capture.pages.empty()) return capture.exit_code != 0 ? capture.exit_code : 1;

    const std::string &path = *directory;
    // PAGINO took a failed read for the end of the log: the pages after it are missing.
    const VpcReadError read_error = vpc_read_error();
    if (read_error.error != 0) {
        const std::string shown = source != nullptr ? source->shown_name : argv[1];
        fprintf(stderr, "%s\n", message_text(log_read_error_message(shown.c_str(), capture.pages.size(), read_error.error), stderr).c_str());
        fprintf(stderr, TR("De export is afgebroken; in %s is niets veranderd.\n"), message_text(path, stderr).c_str());
        return 1;
    }
    if (capture.later_failed) {
        fprintf(stderr, TR("Kan de pagina's na de %zue niet maken\n"), CAPTURE_MAX_PAGES);
        fprintf(stderr, TR("De export is afgebroken; in %s is niets veranderd.\n"), message_text(path, stderr).c_str());
        return 1;
    }
    StagedDirectory dir;
    Progress progress(capture.pages.size());
    if (export_interrupted()) interrupted(progress, dir, path);
    if (!dir.open(path, error)) {
        if (export_interrupted()) interrupted(progress, dir, path);
        dir.discard();
        fprintf(stderr, "%s\n", message_text(error, stderr).c_str());
        return 1;
    }
    if (!stage_pages(dir, capture.pages, 1, font, export_threads(), [&](size_t written) { progress.show(written); },
                     export_interrupted, error)) {
        if (export_interrupted()) interrupted(progress, dir, path);
        return fail(progress, dir, path, error);
    }
    if (!dir.stage("index.html", html_document(source != nullptr ? source->shown_name : base_name(argv[1]), capture.pages,
                                               source != nullptr ? source->page_titles : std::vector<std::string>()),
                   error)) {
        return fail(progress, dir, path, error);
    }
    if (!dir.commit(export_owns, error)) {
        if (export_interrupted()) interrupted(progress, dir, path);
        return fail(progress, dir, path, error);
    }
    progress.clear();
    size_t n = capture.pages.size();
    printf(tr_plural("%zu pagina geschreven in %s\n", "%zu pagina's geschreven in %s\n", n), n,
           message_text(path, stdout).c_str());
    return 0;
}
