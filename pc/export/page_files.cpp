/*
 * Turns captured pages into their files and writes them into a staged directory on several
 * threads. stage_pages reserves the names from page_file_names, then its threads draw page indices
 * from a shared counter; for each page, page_files builds the contents in memory before dir.write
 * stores them one by one. The threads share the counter, an end flag and, under a mutex, the count
 * of pages written and the error to report. Both callbacks run under that mutex.
 */
#include "pc/export/page_files.h"

#include <errno.h>
#include <stdlib.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "pc/export/cell_colours.h"
#include "pc/export/gif_writer.h"
#include "pc/export/html_writer.h"
#include "pc/export/png_writer.h"
#include "pc/export/screen_raster.h"
#include "pc/export/text_writer.h"
#include "pc/export/videotex_export.h"
#include "pc/texts/catalogue.h"

// Names and conditions have to match those in page_files, since these are reserved and those are
// written.
std::vector<std::string> page_file_names(size_t number, const CapturedScreen &screen)
{
    const std::string name = page_name(number);
    std::vector<std::string> names = {name + ".png"};
    if (screen.has_flashing()) names.push_back(name + ".gif");
    names.push_back(name + ".txt");
    return names;
}

bool page_files(size_t number, const CapturedScreen &screen, const ConsoleFont &font, std::vector<PageFile> &files,
                std::string &error)
{
    const std::string name = page_name(number);
    const VtScreen *videotex = screen.videotex.get();
    // The Videotex picture's cells come revealed already where the export reveals them.
    const IndexedImage visible = videotex != nullptr ? videotex_image(*videotex, true, false) : raster_screen(screen, font, false);
    files.push_back({name + ".png", png_encode(visible)});
    if (files.back().bytes.empty()) {
        error = formatted(TR("Kan %s niet maken"), (name + ".png").c_str());
        return false;
    }
    if (screen.has_flashing()) {
        files.push_back({name + ".gif", videotex != nullptr
                                            ? gif_encode_phases(visible, VT_FLASH_SHOWN_MS, videotex_image(*videotex, false, false),
                                                                VT_FLASH_HIDDEN_MS)
                                            : gif_encode_two_phases(visible, raster_screen(screen, font, true), FLASH_PHASE_MS)});
        if (files.back().bytes.empty()) {
            error = formatted(TR("Kan %s niet maken"), (name + ".gif").c_str());
            return false;
        }
    }
    files.push_back({name + ".txt", videotex != nullptr ? videotex_text_lines(*videotex, false) : screen_text_lines(screen)});
    return true;
}

unsigned export_threads()
{
    const char *asked = getenv("PAGINO_THREADS");
    if (asked != nullptr) {
        char *end = nullptr;
        const unsigned long n = strtoul(asked, &end, 10);
        // Takes whole numbers from 1 to 1024: "8" counts, while "", "0" and "8x" fall through to
        // the number of cores.
        if (end != asked && *end == '\0' && n >= 1 && n <= 1024) return (unsigned)n;
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}

bool stage_pages(StagedDirectory &dir, const std::vector<CapturedScreen> &pages, size_t first_number, const ConsoleFont &font,
                 unsigned threads, const std::function<void(size_t written)> &done, bool (*stop)(), std::string &error)
{
    // Every name is the directory's before any file is written: a fault anywhere then
    // takes all of them away again.
    for (size_t i = 0; i < pages.size(); ++i) {
        for (const std::string &name : page_file_names(first_number + i, pages[i])) dir.reserve(name);
    }
    std::atomic<size_t> next{0};
    std::atomic<bool> ended{false};
    std::mutex lock;
    // A file is written under a shared hold; one that finds no descriptor free (the others'
    // files have them) is written again under the only hold, when the others are closed.
    std::shared_mutex writing;
    size_t written = 0, failed_at = pages.size();
    std::string first_error;
    auto work = [&]() {
        // The flag is looked at before an index is drawn, so a page once drawn is still worked
        // through, and no two threads get the same one.
        for (size_t i; !ended.load() && (i = next.fetch_add(1)) < pages.size();) {
            std::vector<PageFile> files;
            std::string why;
            bool ok = page_files(first_number + i, pages[i], font, files, why);
            for (size_t f = 0; ok && f < files.size(); ++f) {
                int failure = 0;
                {
                    std::shared_lock<std::shared_mutex> shared(writing);
                    ok = dir.write(files[f].name, files[f].bytes, why, &failure);
                }
                if (!ok && (failure == EMFILE || failure == ENFILE)) {
                    // The shared hold ended with its block above; a thread still holding it could
                    // not get this one. A second failure is final.
                    std::unique_lock<std::shared_mutex> only(writing);
                    ok = dir.write(files[f].name, files[f].bytes, why);
                }
            }
            std::lock_guard<std::mutex> hold(lock);
            if (!ok) {
                // Pages can fail out of order; of those that do, the lowest index supplies the
                // message.
                if (i < failed_at) {
                    failed_at = i;
                    first_error = why;
                }
                ended = true;
            } else {
                // Calls of done come one at a time with 1, 2, 3 and so on, though from different
                // threads.
                done(++written);
                if (stop != nullptr && stop()) ended = true;
            }
        }
    };
    std::vector<std::thread> workers;
    // The calling thread works too, so 8 threads and 3 pages start 2 workers. With no pages none
    // start, and work returns at once.
    const unsigned count = threads < pages.size() ? threads : (unsigned)pages.size();
    for (unsigned t = 1; t < count; ++t) workers.emplace_back(work);
    work();
    for (std::thread &w : workers) w.join();
    error = first_error;
    // After the joins the shared values can be read without the mutex. A stop gives false with an
    // empty error, unless every page was written by then.
    return written == pages.size();
}
