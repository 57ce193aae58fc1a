// The two pictures side by side: `pagino --export` of a 512-page log of dense pages in the
// PC picture and in the Videotex picture (one thread each), the whole export per page, and
// per page the steps that differ: drawing the picture, its PNG, its text.
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "bench/dense_log.h"
#include "pc/export/console_font.h"
#include "pc/export/export_front.h"
#include "pc/export/page_capture.h"
#include "pc/export/png_writer.h"
#include "pc/export/screen_raster.h"
#include "pc/export/text_writer.h"
#include "pc/export/videotex_export.h"
#include "pc/picture/log_follower.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

constexpr int PAGES = 512;

double whole_export(Picture picture, const std::string &directory)
{
    char program[] = "pagino", log[] = "DICHT.LOG";
    char *args[] = {program, log, nullptr};
    const auto start = std::chrono::steady_clock::now();
    if (export_run(&directory, false, 2, args, nullptr, picture) != 0) exit(1);
    return seconds_since(start);
}

}  // namespace

int main()
{
    char tmpl[] = "/tmp/kz-picture-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return 1;
    const std::string dir = tmpl;
    if (chdir(dir.c_str()) != 0) return 1;
    std::ofstream("DICHT.LOG", std::ios::binary) << large_log(PAGES);

    const double pc = whole_export(Picture::pc, "pc");
    const double videotex = whole_export(Picture::videotex, "videotex");
    printf("export of a %d-page log of dense pages, per page:\n", PAGES);
    printf("  PC picture       %6.2f ms\n", 1000.0 * pc / PAGES);
    printf("  Videotex picture %6.2f ms\n", 1000.0 * videotex / PAGES);

    ConsoleFont font;
    std::string error;
    if (!console_font_load(CONSOLE_FONT_PATH, font, error)) return 1;
    follow_log("DICHT.LOG");
    PageCapture capture = capture_pages(export_machine(), {"DICHT.LOG"}, 12 * 3600);
    const size_t n = capture.pages.size();
    if (n == 0 || !capture.pages[0].videotex) return 1;

    auto start = std::chrono::steady_clock::now();
    std::vector<IndexedImage> pc_images;
    for (const CapturedScreen &page : capture.pages) pc_images.push_back(raster_screen(page, font, false));
    const double pc_raster = seconds_since(start);
    start = std::chrono::steady_clock::now();
    std::vector<IndexedImage> vt_images;
    for (const CapturedScreen &page : capture.pages) vt_images.push_back(videotex_image(*page.videotex, true, false));
    const double vt_raster = seconds_since(start);

    size_t pc_bytes = 0, vt_bytes = 0;
    start = std::chrono::steady_clock::now();
    for (const IndexedImage &image : pc_images) pc_bytes += png_encode(image).size();
    const double pc_png = seconds_since(start);
    start = std::chrono::steady_clock::now();
    for (const IndexedImage &image : vt_images) vt_bytes += png_encode(image).size();
    const double vt_png = seconds_since(start);

    start = std::chrono::steady_clock::now();
    for (const CapturedScreen &page : capture.pages) screen_text_lines(page);
    const double pc_text = seconds_since(start);
    start = std::chrono::steady_clock::now();
    for (const CapturedScreen &page : capture.pages) videotex_text_lines(*page.videotex, false);
    const double vt_text = seconds_since(start);

    const double per = 1000.0 / (double)n;
    printf("per page, %zu pages:        drawing    PNG      text   PNG size\n", n);
    printf("  PC picture (%dx%d)   %6.3f ms %6.3f ms %6.3f ms %5.1f KB\n", pc_images[0].width, pc_images[0].height,
           pc_raster * per, pc_png * per, pc_text * per, (double)pc_bytes / (double)n / 1024.0);
    printf("  Videotex picture (%dx%d) %6.3f ms %6.3f ms %6.3f ms %5.1f KB\n", vt_images[0].width, vt_images[0].height,
           vt_raster * per, vt_png * per, vt_text * per, (double)vt_bytes / (double)n / 1024.0);
    std::string command = "rm -rf '" + dir + "'";
    return system(command.c_str()) == 0 ? 0 : 1;
}
