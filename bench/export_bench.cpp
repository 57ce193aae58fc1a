// What `pagino --export` costs: a 512-page log of dense pages exported whole, on every core
// and on one, beside a bare libpng program writing the same pictures as PNG files at the same
// settings on one core; then the time of each step, and the size of the pictures of a page.
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "bench/dense_log.h"
#include "pc/export/console_font.h"
#include "pc/export/export_front.h"
#include "pc/export/html_writer.h"
#include "pc/export/page_capture.h"
#include "pc/export/png_writer.h"
#include "pc/export/screen_raster.h"
#include "pc/export/text_writer.h"
#include "pc/export/cell_colours.h"
#include "pc/export/page_files.h"

#include <png.h>

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void write(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

std::string read(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void png_sizes(const char *what, const std::vector<CapturedScreen> &pages, const ConsoleFont &font)
{
    std::vector<size_t> sizes;
    for (const CapturedScreen &page : pages) sizes.push_back(png_encode(raster_screen(page, font, false)).size());
    std::sort(sizes.begin(), sizes.end());
    printf("  PNG of a page, %s: median %.1f KB, largest %.1f KB (%zu pages)\n", what, (double)sizes[sizes.size() / 2] / 1024.0,
           (double)sizes.back() / 1024.0, sizes.size());
}

// The plainest libpng writer of the same pictures: 4-bit palette, no filter, level 5.
bool bare_png(const IndexedImage &image, const std::string &path)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32)image.width, (png_uint_32)image.height, 4, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[16];
    for (int i = 0; i < 16; ++i) {
        const uint32_t rgb = palette_rgb(i);
        palette[i] = {(png_byte)(rgb >> 16), (png_byte)(rgb >> 8), (png_byte)rgb};
    }
    png_set_PLTE(png, info, palette, 16);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 5);
    png_write_info(png, info);
    std::vector<png_byte> row((size_t)(image.width + 1) / 2);
    for (int y = 0; y < image.height; ++y) {
        const uint8_t *pixels = &image.pixels[(size_t)y * (size_t)image.width];
        for (int x = 0; x < image.width; x += 2) row[(size_t)x / 2] = (png_byte)(pixels[x] << 4 | (x + 1 < image.width ? pixels[x + 1] : 0));
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return fclose(f) == 0;
}

}  // namespace

int main(int argc, char **argv)
{
    char demo[4096];
    if (realpath(argc > 1 ? argv[1] : "samples/demo.log", demo) == nullptr) demo[0] = '\0';
    char tmpl[] = "/tmp/kz-export-bench-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return 1;
    const std::string dir = tmpl;
    if (chdir(dir.c_str()) != 0) return 1;
    write("DICHT.LOG", large_log(512));

    // The whole export, as the program runs it.
    const std::string directory = "uit";
    char program[] = "pagino", log[] = "DICHT.LOG";
    char *args[] = {program, log, nullptr};
    auto start = std::chrono::steady_clock::now();
    int code = export_run(&directory, false, 2, args);
    double whole = seconds_since(start);
    if (code != 0) return code;
    const unsigned threads = export_threads();
    setenv("PAGINO_THREADS", "1", 1);
    const std::string directory_1 = "uit-1";
    start = std::chrono::steady_clock::now();
    code = export_run(&directory_1, false, 2, args);
    double one_thread = seconds_since(start);
    if (code != 0) return code;

    // The steps one by one.
    ConsoleFont font;
    std::string error;
    if (!console_font_load(CONSOLE_FONT_PATH, font, error)) return 1;
    start = std::chrono::steady_clock::now();
    PageCapture capture = capture_pages(export_machine(), {"DICHT.LOG"}, 12 * 3600);
    double capture_s = seconds_since(start);
    start = std::chrono::steady_clock::now();
    std::vector<IndexedImage> images;
    for (const CapturedScreen &page : capture.pages) images.push_back(raster_screen(page, font, false));
    double raster_s = seconds_since(start);
    start = std::chrono::steady_clock::now();
    size_t png_bytes = 0;
    for (const IndexedImage &image : images) png_bytes += png_encode(image).size();
    double png_s = seconds_since(start);
    start = std::chrono::steady_clock::now();
    size_t text_bytes = 0;
    for (const CapturedScreen &page : capture.pages) text_bytes += screen_text_lines(page).size();
    size_t html_bytes = html_document("DICHT.LOG", capture.pages).size();
    double text_s = seconds_since(start);
    printf("  PAGINO on the virtual PC, %zu pages: %.3f s\n", capture.pages.size(), capture_s);
    printf("  drawing the pictures: %.3f s; PNG: %.3f s (%.1f MB); text and HTML: %.3f s (%.1f MB)\n", raster_s, png_s,
           (double)png_bytes / 1048576.0, text_s, (double)(text_bytes + html_bytes) / 1048576.0);
    png_sizes("dense pages", capture.pages, font);

    if (mkdir("bare", 0777) != 0) return 1;
    start = std::chrono::steady_clock::now();
    for (size_t i = 0; i < images.size(); ++i) {
        if (!bare_png(images[i], "bare/" + page_name(i + 1) + ".png")) return 1;
    }
    double bare_s = seconds_since(start);
    printf("\n512 dense pages, side by side (wall time):\n");
    printf("  %-52s %8.3f s\n", "bare libpng, the same pictures as PNG files, 1 core", bare_s);
    printf("  %-52s %8.3f s  (%.2f x bare)\n", ("pagino --export, " + std::to_string(threads) + " threads").c_str(), whole,
           whole / bare_s);
    printf("  %-52s %8.3f s  (%.2f x bare)\n", "pagino --export, 1 thread", one_thread, one_thread / bare_s);

    const std::string demo_log = demo[0] != '\0' ? read(demo) : std::string();
    if (!demo_log.empty()) {
        write("DEMO.LOG", demo_log);
        PageCapture demo_capture = capture_pages(export_machine(), {"DEMO.LOG"}, 12 * 3600);
        png_sizes("samples/demo.log", demo_capture.pages, font);
    }
    std::string command = "rm -rf '" + dir + "'";
    return system(command.c_str()) == 0 ? 0 : 1;
}
