#include "tests/export/export_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <png.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "pc/virtual/cp437.h"
#include "tests/replay/pagino_run.h"

namespace {

std::string slurp_fd(int fd)
{
    std::string s;
    char buf[65536];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, (size_t)n);
    return s;
}

// UTF-8 code points of a string.
std::vector<char32_t> code_points(const std::string &s)
{
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char b = (unsigned char)s[i];
        int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        char32_t cp = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k <= extra; ++k) cp = cp << 6 | ((unsigned char)s[i + (size_t)k] & 0x3F);
        out.push_back(cp);
        i += (size_t)extra + 1;
    }
    return out;
}

uint8_t cp437_of(char32_t cp)
{
    if (cp == 0x2400) return 0x00;
    if (cp == 0x237D) return 0xFF;
    for (int c = 1; c < 256; ++c) {
        if (cp437_to_unicode((uint8_t)c) == cp) return (uint8_t)c;
    }
    return 0x3F;
}

}  // namespace

StartedProgram start_pagino_binary(const std::string &directory, const std::vector<std::string> &args,
                                   const char *scherm, void (*in_child)())
{
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) abort();
    pid_t child = fork();
    if (child == 0) {
        if (chdir(directory.c_str()) != 0) _exit(127);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        if (scherm != nullptr) {
            setenv("SCHERM", scherm, 1);
        } else {
            unsetenv("SCHERM");
        }
        if (in_child != nullptr) in_child();
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(PAGINO_PATH));
        for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(PAGINO_PATH, argv.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    return {child, out_pipe[0], err_pipe[0]};
}

ProgramRun finish_program(const StartedProgram &started)
{
    ProgramRun run;
    // What the program writes to standard error is small: standard output first.
    run.out = slurp_fd(started.out_fd);
    run.err = slurp_fd(started.err_fd);
    close(started.out_fd);
    close(started.err_fd);
    int status = 0;
    waitpid(started.pid, &status, 0);
    if (WIFEXITED(status)) run.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    return run;
}

ProgramRun run_pagino_binary(const std::string &directory, const std::vector<std::string> &args, const char *scherm,
                             void (*in_child)())
{
    return finish_program(start_pagino_binary(directory, args, scherm, in_child));
}

TempDirectory::TempDirectory()
{
    char tmpl[] = "/tmp/kz-export-test-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) abort();
    path_ = tmpl;
    chmod(path_.c_str(), 0755);
}

TempDirectory::~TempDirectory()
{
    std::string command = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
    if (system(command.c_str()) != 0) return;
}

std::string read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), (std::streamsize)bytes.size());
}

bool file_exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::vector<std::string> directory_entries(const std::string &path)
{
    std::vector<std::string> names;
    DIR *d = opendir(path.c_str());
    if (d == nullptr) return names;
    while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

std::string demo_log() { return read_file(std::string(KZ_SOURCE_DIR_DEFAULT) + "/samples/demo.log"); }

void set_mtime(const std::string &path, int hour, int minute, int second)
{
    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    struct utimbuf times;
    times.actime = times.modtime = mktime(&local);
    utime(path.c_str(), &times);
}

DumpedScreen parse_dump(const std::string &dump)
{
    DumpedScreen s;
    unsigned mode = 0;
    sscanf(dump.c_str(), "mode %u %dx%d", &mode, &s.columns, &s.rows);
    // The legend: " x=HH" entries on the second line.
    size_t legend = dump.find('\n') + 1;
    std::string legend_line = dump.substr(legend, dump.find('\n', legend) - legend);
    int attribute_of[128];
    for (int &a : attribute_of) a = -1;
    for (size_t p = legend_line.find('='); p != std::string::npos; p = legend_line.find('=', p + 1)) {
        attribute_of[(unsigned char)legend_line[p - 1]] = (int)strtol(legend_line.substr(p + 1, 2).c_str(), nullptr, 16);
    }
    for (int r = 0; r < s.rows; ++r) {
        std::vector<char32_t> glyphs = code_points(dump_glyph_row(dump, r));
        std::string letters = dump_attribute_row(dump, r);
        for (int c = 0; c < s.columns; ++c) {
            s.chars.push_back(c < (int)glyphs.size() ? cp437_of(glyphs[(size_t)c]) : 0x3F);
            int a = c < (int)letters.size() ? attribute_of[(unsigned char)letters[(size_t)c] & 0x7F] : -1;
            s.attrs.push_back((uint8_t)(a < 0 ? 0xEE : a));
        }
    }
    return s;
}

std::string dump_text_lines(const std::string &dump)
{
    DumpedScreen s = parse_dump(dump);
    std::string text;
    for (int r = 0; r < s.rows; ++r) {
        std::string line;
        size_t kept = 0;
        for (int c = 0; c < s.columns; ++c) {
            const uint8_t ch = s.ch(r, c), a = s.attr(r, c);
            const bool hidden = (a & 0x0F) == ((a >> 4) & 0x07);   // drawn in its background colour
            char32_t cp = ch == 0x00 || ch == 0xFF || hidden ? U' ' : cp437_to_unicode(ch);
            append_utf8(line, cp);
            if (cp != U' ') kept = line.size();
        }
        line.resize(kept);
        text += line + "\n";
    }
    return text;
}

std::vector<std::string> page_dumps(const std::string &log, size_t pages, const std::vector<std::string> &options,
                                    const char *scherm, uint8_t video_mode)
{
    PaginoRun run;
    run.machine.start_video_mode = video_mode;
    run.args = {"KZ.LOG"};
    run.args.insert(run.args.end(), options.begin(), options.end());
    run.log = log;
    run.scherm = scherm;
    // F8 on every page, the last one refused (its bell) and the page shown again; then F3.
    run.keys.assign(pages, VPC_KEY_F8);
    run.keys.push_back(VPC_KEY_F3);
    PaginoResult result = run_pagino(run);
    std::vector<std::string> screens = result.run.screens;
    if (result.run.err != "\a" || screens.size() != pages + 1) return {};
    screens.pop_back();
    return screens;
}

bool decode_png(const std::string &bytes, RgbImage &image, std::string &error)
{
    png_image png;
    memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
        error = png.message;
        return false;
    }
    png.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr)) {
        error = png.message;
        png_image_free(&png);
        return false;
    }
    image.width = (int)png.width;
    image.height = (int)png.height;
    image.pixels.resize((size_t)image.width * (size_t)image.height);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] = (uint32_t)rgb[3 * i] << 16 | (uint32_t)rgb[3 * i + 1] << 8 | rgb[3 * i + 2];
    }
    return true;
}

uint32_t vga_rgb(int colour)
{
    static const uint32_t VGA[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                                     0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    return VGA[colour & 15];
}
