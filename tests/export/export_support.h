// What the export tests share: running `pagino --export`, reading back what it wrote, and
// the screens PAGINO waits on, as the virtual PC dumps them.
#ifndef TESTS_EXPORT_EXPORT_SUPPORT_H
#define TESTS_EXPORT_EXPORT_SUPPORT_H

#include <stdint.h>
#include <time.h>

#include <string>
#include <vector>

struct ProgramRun {
    int exit_code = -1;        // -1 when ended by a signal
    int signal = 0;
    std::string out, err;
};

// build/pagino started with these arguments in `directory`; `scherm` null leaves SCHERM
// unset; `in_child` runs in the new process before the program starts.
struct StartedProgram {
    int pid;
    int out_fd, err_fd;
};
StartedProgram start_pagino_binary(const std::string &directory, const std::vector<std::string> &args,
                                   const char *scherm = nullptr, void (*in_child)() = nullptr);
// Reads what it writes until it ends.
ProgramRun finish_program(const StartedProgram &started);
ProgramRun run_pagino_binary(const std::string &directory, const std::vector<std::string> &args,
                             const char *scherm = nullptr, void (*in_child)() = nullptr);

// A fresh directory under /tmp, removed with everything in it at the end of the test.
class TempDirectory {
public:
    TempDirectory();
    ~TempDirectory();
    const std::string &path() const { return path_; }
    std::string file(const std::string &name) const { return path_ + "/" + name; }
private:
    std::string path_;
};

std::string read_file(const std::string &path);
void write_file(const std::string &path, const std::string &bytes);
bool file_exists(const std::string &path);
std::vector<std::string> directory_entries(const std::string &path);   // sorted, without . and ..
std::string demo_log();
// Sets a file's modification time to today's local time of day h:m:s.
void set_mtime(const std::string &path, int hour, int minute, int second);

// A screen dump turned back into cells.
struct DumpedScreen {
    int rows = 0, columns = 0;
    std::vector<uint8_t> chars, attrs;
    uint8_t ch(int r, int c) const { return chars[(size_t)(r * columns + c)]; }
    uint8_t attr(int r, int c) const { return attrs[(size_t)(r * columns + c)]; }
};
DumpedScreen parse_dump(const std::string &dump);
// The screen's glyph lines as a colour screen shows them (NUL and 0xFF as blanks, and a
// glyph drawn in its background colour, as concealed text is), trailing blanks removed,
// each ended by a newline.
std::string dump_text_lines(const std::string &dump);

// The screens PAGINO waits on for each of the log's `pages` (F8 until refused), from the
// test harness's own run on the virtual PC; empty when the log does not have that many.
std::vector<std::string> page_dumps(const std::string &log, size_t pages, const std::vector<std::string> &options,
                                    const char *scherm, uint8_t video_mode = 3);

// A decoded picture, 0xRRGGBB a pixel.
struct RgbImage {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[(size_t)(y * width + x)]; }
};
bool decode_png(const std::string &bytes, RgbImage &image, std::string &error);

// The VGA's text colours.
uint32_t vga_rgb(int colour);

#endif
