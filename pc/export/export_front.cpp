#include "pc/export/export_front.h"

#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <vector>

#include "pc/export/cell_colours.h"
#include "pc/export/console_font.h"
#include "pc/export/gif_writer.h"
#include "pc/export/html_writer.h"
#include "pc/export/page_capture.h"
#include "pc/export/png_writer.h"
#include "pc/export/screen_raster.h"
#include "pc/export/staged_directory.h"
#include "pc/export/text_writer.h"
#include "replay/replay_driver.h"

namespace {

const char EXPORT_USAGE[] =
    "     export : --export MAP logfile {opties}\n"
    "              elke pagina als PNG, GIF, tekst en HTML in de map MAP\n";

// PAGINO's own usage text, as the program writes it, followed by the export's line.
int usage()
{
    vpc_boot(export_machine());
    VpcRunResult run = vpc_run_main(pagino_main, "PAGINO", {});
    fputs(run.out.c_str(), stdout);
    fputs(EXPORT_USAGE, stdout);
    return 1;
}

// The banner's clock shows when the log was written, so that an export can be repeated
// byte for byte.
double log_time_of_day(const char *path)
{
    struct stat st;
    if (stat(path, &st) != 0) return 0;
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
        fprintf(stderr, "\rpagina %zu van %zu", page, total_);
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

bool stage_page(StagedDirectory &dir, size_t number, const CapturedScreen &screen, const ConsoleFont &font,
                std::string &error)
{
    const std::string name = page_name(number);
    IndexedImage visible = raster_screen(screen, font, false);
    std::string png = png_encode(visible);
    if (png.empty()) {
        error = "Kan " + name + ".png niet maken";
        return false;
    }
    if (!dir.stage(name + ".png", png, error)) return false;
    if (screen.has_flashing()) {
        std::string gif = gif_encode_two_phases(visible, raster_screen(screen, font, true), FLASH_PHASE_MS);
        if (gif.empty()) {
            error = "Kan " + name + ".gif niet maken";
            return false;
        }
        if (!dir.stage(name + ".gif", gif, error)) return false;
    }
    return dir.stage(name + ".txt", screen_text_lines(screen), error);
}

int fail(Progress &progress, StagedDirectory &dir, const std::string &path, const std::string &error)
{
    progress.clear();
    dir.discard();
    fprintf(stderr, "%s\n", error.c_str());
    fprintf(stderr, "De export is afgebroken; in %s is niets veranderd.\n", path.c_str());
    return 1;
}

[[noreturn]] void interrupted(Progress &progress, StagedDirectory &dir, const std::string &path)
{
    progress.clear();
    dir.discard();
    fprintf(stderr, "De export is onderbroken; in %s is niets veranderd.\n", path.c_str());
    export_die_of_interrupt();
}

}  // namespace

int export_run(const FrontOption &option, int argc, char **argv, const ExportSource *source)
{
    if (!option.has_value || argc < 2) return usage();
    ConsoleFont font;
    std::string error;
    if (!console_font_load(CONSOLE_FONT_PATH, font, error)) {
        fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    export_catch_interrupts();
    std::vector<std::string> args(argv + 1, argv + argc);
    PageCapture capture = capture_pages(export_machine(), args, log_time_of_day(source != nullptr ? source->dated_path.c_str() : argv[1]));
    fputs(capture.out.c_str(), stdout);
    if (capture.exit_code != 0 || capture.pages.empty()) return capture.exit_code != 0 ? capture.exit_code : 1;

    const std::string &path = option.value;
    StagedDirectory dir;
    Progress progress(capture.pages.size());
    if (export_interrupted()) interrupted(progress, dir, path);
    if (!dir.open(path, error)) {
        fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    for (size_t i = 0; i < capture.pages.size(); ++i) {
        progress.show(i + 1);
        if (!stage_page(dir, i + 1, capture.pages[i], font, error)) return fail(progress, dir, path, error);
        if (export_interrupted()) interrupted(progress, dir, path);
    }
    if (!dir.stage("index.html", html_document(source != nullptr ? source->shown_name : base_name(argv[1]), capture.pages,
                                        source != nullptr ? source->page_titles : std::vector<std::string>()), error) || !dir.commit(error)) {
        return fail(progress, dir, path, error);
    }
    progress.clear();
    size_t n = capture.pages.size();
    printf("%zu %s geschreven in %s\n", n, n == 1 ? "pagina" : "pagina's", path.c_str());
    return 0;
}
