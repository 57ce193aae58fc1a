// index.html in a real browser: headless Chromium loads it from disk; the text it holds for
// each page is that page's .txt, and a screenshot shows the screen's colours where they
// belong.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <sstream>

#include "tests/export/export_support.h"

namespace {

// Every test here needs the browser: without it each is skipped, with a line that says why.
class ExportHtml : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (system("command -v chromium >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "chromium is not installed (the Debian package chromium; scripts/test installs it)";
        }
    }
};

// Chromium as root needs --no-sandbox, in a container's small /dev/shm it keeps its shared
// memory in /tmp; a profile of its own keeps runs apart; it gets two minutes at most.
std::string chromium(const TempDirectory &dir, const std::string &what, const std::string &page)
{
    return "timeout 120 chromium --headless --no-sandbox --disable-gpu --disable-dev-shm-usage --hide-scrollbars --user-data-dir='" +
           dir.file("profiel") + "' " + what + " 'file://" + page + "' 2>/dev/null";
}

std::string run_command(const std::string &command)
{
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

std::string unescape(const std::string &html)
{
    std::string text;
    bool in_tag = false;
    for (size_t i = 0; i < html.size(); ++i) {
        char c = html[i];
        if (in_tag) {
            in_tag = c != '>';
        } else if (c == '<') {
            in_tag = true;
        } else if (c == '&') {
            size_t end = html.find(';', i);
            std::string entity = html.substr(i, end - i + 1);
            text += entity == "&amp;" ? "&" : entity == "&lt;" ? "<" : entity == "&gt;" ? ">" :
                    entity == "&quot;" ? "\"" : entity == "&nbsp;" ? "\xC2\xA0" : "?";
            i = end;
        } else {
            text += c;
        }
    }
    return text;
}

std::string without_blanks(std::string s)
{
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

// The text of each row of page `name`'s screen in the DOM, trailing blanks removed.
std::string screen_text_in_dom(const std::string &dom, const std::string &name)
{
    size_t section = dom.find("<section id=\"" + name + "\">");
    if (section == std::string::npos) return "(no section " + name + ")";
    size_t screen = dom.find("<div class=\"scherm", section);
    size_t end = dom.find("</section>", section);
    if (screen == std::string::npos || screen > end) return "(no screen in " + name + ")";
    size_t first_row = dom.find("<div>", screen);
    std::string text;
    for (size_t row = first_row; row < end && row != std::string::npos;) {
        size_t close = dom.find("</div>", row);
        std::string line = unescape(dom.substr(row, close - row));
        while (!line.empty() && line.back() == ' ') line.pop_back();
        text += line + "\n";
        row = dom.find("<div>", close);
        if (dom.compare(close, 12, "</div></div>") == 0) break;
    }
    return text;
}

TEST_F(ExportHtml, BrowserTextIsEachPagesText)
{
    for (const char *option : {"/S0", "/S1", "/S2"}) {
        TempDirectory dir;
        write_file(dir.file("KZ.LOG"), demo_log());
        ProgramRun run = run_pagino_binary(dir.path(), {"--export", "uit", "KZ.LOG", option});
        ASSERT_EQ(run.exit_code, 0) << run.err;
        const std::string dom = run_command(chromium(dir, "--dump-dom", dir.file("uit/index.html")));
        ASSERT_NE(dom.find("<h1>KZ.LOG</h1>"), std::string::npos) << "Chromium gave: " << dom.substr(0, 200);
        EXPECT_EQ(dom.find("<script"), std::string::npos);
        EXPECT_EQ(dom.find("src="), std::string::npos);   // nothing loaded from elsewhere
        for (int page = 1; page <= 14; ++page) {
            char name[16];
            snprintf(name, sizeof name, "pagina-%03d", page);
            // The list names the page by its first line of text, found in its .txt.
            const std::string link = std::string("<a href=\"#") + name + "\">";
            const size_t at = dom.find(link);
            ASSERT_NE(at, std::string::npos) << name;
            const std::string label = without_blanks(unescape(dom.substr(at + link.size(), dom.find("</a>", at) - at - link.size())));
            EXPECT_NE(label.find("Pagina" + std::to_string(page) + ":"), std::string::npos) << label;
            EXPECT_NE(without_blanks(read_file(dir.file("uit/" + std::string(name) + ".txt"))).find(label), std::string::npos)
                << label;
            EXPECT_EQ(screen_text_in_dom(dom, name), read_file(dir.file("uit/" + std::string(name) + ".txt")))
                << option << " " << name;
        }
        EXPECT_EQ(screen_text_in_dom(dom, "pagina-015"), "(no section pagina-015)");
        // Page 6 alone flashes: only its section has cells of the flashing class.
        for (int page = 1; page <= 14; ++page) {
            char name[16];
            snprintf(name, sizeof name, "pagina-%03d", page);
            size_t from = dom.find(std::string("<section id=\"") + name + "\">");
            size_t to = dom.find("</section>", from);
            EXPECT_EQ(dom.substr(from, to - from).find(" k\">") != std::string::npos, page == 6) << option << " " << name;
        }
        EXPECT_NE(dom.find(".k{animation:knipper 500ms step-end infinite}"), std::string::npos);
    }
}

struct Screen {
    int x0 = -1, y0 = -1;
    double cell_width = 0;
};

bool near(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8) {
        if (abs((int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF)) > 3) return false;
    }
    return true;
}

// The first screen in the screenshot: its banner is the first bright blue there, and the
// banner's 19 cells give the cell width.
Screen find_screen(const RgbImage &shot)
{
    Screen s;
    for (int y = 0; y < shot.height && s.y0 < 0; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            if (near(shot.at(x, y), vga_rgb(1))) {
                s.x0 = x;
                s.y0 = y;
                break;
            }
        }
    }
    if (s.y0 < 0) return s;
    int x = s.x0;
    while (x < shot.width && near(shot.at(x, s.y0), vga_rgb(1))) ++x;
    s.cell_width = (x - s.x0) / 19.0;
    return s;
}

uint32_t cell_colour(const RgbImage &shot, const Screen &s, int row, int col, double scale = 1)
{
    int x = s.x0 + (int)((col + 0.5) * s.cell_width * scale);
    int y = s.y0 + row * 16 + 8;
    return x < shot.width && y < shot.height ? shot.at(x, y) : 0xDEADBE;
}

// A screenshot of index.html exported from a one-page log; false with the reason.
bool screenshot_of_export(const TempDirectory &dir, const std::string &log, const std::vector<std::string> &options,
                          RgbImage &shot, std::string &error)
{
    write_file(dir.file("KZ.LOG"), log);
    std::vector<std::string> args = {"--export", "uit", "KZ.LOG"};
    args.insert(args.end(), options.begin(), options.end());
    ProgramRun run = run_pagino_binary(dir.path(), args);
    if (run.exit_code != 0) {
        error = "export failed: " + run.err;
        return false;
    }
    const std::string shot_path = dir.file("scherm.png");
    run_command(chromium(dir, "--window-size=1280,1000 --screenshot='" + shot_path + "'", dir.file("uit/index.html")));
    return decode_png(read_file(shot_path), shot, error);
}

TEST_F(ExportHtml, ScreenshotShowsTheColours)
{
    TempDirectory dir;
    RgbImage shot;
    std::string error;
    // A red background from page column 1 in row 1, a cyan one in row 2.
    ASSERT_TRUE(screenshot_of_export(dir, "\x0C" "titel\r\n\x1B" "A\x1B]rood\r\n\x1B" "F\x1B]cyaan\r\n", {}, shot, error))
        << error;
    Screen s = find_screen(shot);
    ASSERT_GE(s.y0, 0) << "no banner in the screenshot";
    EXPECT_NEAR(s.cell_width, 9.0, 0.5);
    struct Cell {
        int row, col, colour;
    } cells[] = {
        {0, 0, 1},     // banner, blue
        {0, 79, 1},    // notice field, after the clock
        {1, 5, 7},     // the surroundings, light grey
        {1, 75, 7},
        {1, 40, 4},    // page column 20 of row 1: red background
        {2, 40, 3},    // row 2: cyan background
        {5, 40, 0},    // the empty page area, black
        {24, 60, 3},   // status line, cyan
    };
    for (const Cell &c : cells) {
        EXPECT_TRUE(near(cell_colour(shot, s, c.row, c.col), vga_rgb(c.colour)))
            << "cell " << c.row << "," << c.col << " is " << std::hex << cell_colour(shot, s, c.row, c.col);
    }
}

// In the 40-column layout the cells are twice as wide: the screen is as wide as an
// 80-column one.
TEST_F(ExportHtml, FortyColumnCellsAreTwiceAsWide)
{
    TempDirectory dir;
    RgbImage shot;
    std::string error;
    ASSERT_TRUE(screenshot_of_export(dir, "\x0C" "\x1B" "D\x1B]blauw\r\n", {"/S1"}, shot, error)) << error;
    // The narrow layout has no banner over the page once drawn: find the blue row 0.
    Screen s = find_screen(shot);
    ASSERT_GE(s.y0, 0);
    // Row 0 is blue from page column 1 to 39: 39 cells, each about 18 pixels.
    int x = s.x0;
    while (x < shot.width && near(shot.at(x, s.y0), vga_rgb(1))) ++x;
    EXPECT_NEAR((x - s.x0) / 39.0, 18.0, 1.0);
    // An empty row of the page area is black across the 40 columns: as wide as the 80
    // cells of an 80-column screen.
    int y = s.y0 + 5 * 16 + 8;
    int left = 0;
    while (left < shot.width && !near(shot.at(left, y), vga_rgb(0))) ++left;
    int right = left;
    while (right < shot.width && near(shot.at(right, y), vga_rgb(0))) ++right;
    EXPECT_NEAR(right - left, 720, 20);
}

}  // namespace
