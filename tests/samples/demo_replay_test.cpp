// The demo log replayed whole by PAGINO on the virtual PC, forward to the last page and
// back, in each layout: every page is shown under its own title, nothing is refused until
// the end, and nothing is written outside video memory.
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc/virtual/vpc.h"
#include "replay/replay_driver.h"

namespace {

constexpr int PAGES = 14;

// Relative to the top of the tree: a name that began with "/" would be taken as an option.
std::string demo_path()
{
    const char *dir = getenv("KZ_SOURCE_DIR");
    if (dir != nullptr && chdir(dir) != 0) ADD_FAILURE() << "cannot go to " << dir;
    return "samples/demo.log";
}

// The characters of one screen row, as the dump shows them (UTF-8), without blanks, so
// that the double-width layout reads like the others.
std::string dump_row(const std::string &dump, int row)
{
    char label[8];
    snprintf(label, sizeof label, "\n%02d ", row);
    size_t at = dump.find(label);
    if (at == std::string::npos) return "";
    at += 4;
    std::string text;
    for (char c : dump.substr(at, dump.find('\n', at) - at)) {
        if (c != ' ') text += c;
    }
    return text;
}

std::string title(int page) { return "Pagina" + std::to_string(page) + ":"; }

bool shows(const std::string &dump, const std::string &words)
{
    std::string packed;
    for (char c : words) {
        if (c != ' ') packed += c;
    }
    for (int row = 0; row < 25; ++row) {
        if (dump_row(dump, row).find(packed) != std::string::npos) return true;
    }
    return false;
}

struct Layout {
    const char *option;
    int cursor_column;   // screen column of page column 11, where page 10 leaves its cursor
};

class DemoReplay : public ::testing::TestWithParam<Layout> {};

TEST_P(DemoReplay, ShowsEveryPageForwardAndBack)
{
    VpcMachine machine;
    vpc_boot(machine);
    std::vector<uint16_t> keys(PAGES - 1, VPC_KEY_F8);
    keys.push_back(VPC_KEY_F8);   // past the last page: refused
    keys.push_back(VPC_KEY_F7);
    keys.push_back(VPC_KEY_F3);
    vpc_script_keys(keys);
    VpcRunResult run = vpc_run_main(pagino_main, "PAGINO", {demo_path(), GetParam().option});

    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "\a") << "only the F8 on the last page is refused";
    EXPECT_EQ(vpc_stats().video_writes_outside, 0u);
    ASSERT_EQ((int)run.screens.size(), PAGES + 2);

    for (int n = 1; n <= PAGES; ++n) {
        std::string row = dump_row(run.screens[(size_t)n - 1], 0);
        EXPECT_NE(row.find(title(n)), std::string::npos) << "wait " << n - 1 << ": " << row;
    }
    // The escape page's form feed clears nothing: the last page stands on its text.
    EXPECT_FALSE(shows(run.screens[PAGES - 2], "Hierboven staat nog de tekst van"));
    EXPECT_TRUE(shows(run.screens[PAGES - 1], "Pagina 14 komt over deze tekst heen."));
    // A refused key shows the same page again; going back from the end of the file draws
    // page 13 over what page 14 left.
    EXPECT_NE(dump_row(run.screens[PAGES], 0).find(title(14)), std::string::npos);
    EXPECT_NE(dump_row(run.screens[PAGES + 1], 0).find(title(13)), std::string::npos);
    EXPECT_TRUE(shows(run.screens[PAGES + 1], "Hierboven staat nog de tekst van"));
}

TEST_P(DemoReplay, CursorShowsOnlyOnTheCursorPage)
{
    VpcMachine machine;
    vpc_boot(machine);
    std::vector<uint16_t> keys(PAGES - 1, VPC_KEY_F8);
    keys.push_back(VPC_KEY_F3);
    vpc_script_keys(keys);
    VpcRunResult run = vpc_run_main(pagino_main, "PAGINO", {demo_path(), GetParam().option});
    ASSERT_TRUE(run.finished);
    ASSERT_EQ((int)run.screens.size(), PAGES);
    for (int n = 1; n <= PAGES; ++n) {
        const std::string &dump = run.screens[(size_t)n - 1];
        std::string header = dump.substr(0, dump.find('\n'));
        EXPECT_EQ(header.find(" shown ") != std::string::npos, n == 10) << "page " << n << ": " << header;
    }
    std::string on_page_10 = "cursor 7," + std::to_string(GetParam().cursor_column) + " shown";
    EXPECT_NE(run.screens[9].find(on_page_10), std::string::npos) << run.screens[9].substr(0, 60);
}

INSTANTIATE_TEST_SUITE_P(Layouts, DemoReplay,
                         ::testing::Values(Layout{"/S0", 31}, Layout{"/S1", 11}, Layout{"/S2", 22}),
                         [](const ::testing::TestParamInfo<Layout> &layout) {
                             return std::string("S") + layout.param.option[2];
                         });

}  // namespace
