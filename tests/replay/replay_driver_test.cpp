// The replay driver's command line, keys and page index, seen through whole runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/replay/pagino_run.h"

using namespace vtx;

namespace {

// Which layout the screen of the first wait shows, for a log whose page 0 starts "AB".
int layout_of(const std::string &dump)
{
    if (dump.find(" 40x25 ") != std::string::npos) return 1;
    const std::string row0 = dump_glyph_row(dump, 0);
    if (row0.compare(0, 19, " KZ 1.9d  VideoTex ") == 0) return 0;
    if (row0.compare(0, 4, "A B ") == 0) return 2;
    return -1;
}

PaginoRun two_pages()
{
    PaginoRun run;
    run.args = {"KZ.LOG"};
    run.log = "voor" + FF + "AB pagina 0" + FF + "AB pagina 1";
    return run;
}

}  // namespace

TEST(ReplayOptions, TheLastSlashSOptionChoosesTheDisplayMode)
{
    struct Case {
        std::vector<std::string> options;
        int layout;
    };
    const Case cases[] = {
        {{}, 0},
        {{"/S0"}, 0},
        {{"/S1"}, 1},
        {{"/S2"}, 2},
        {{"/s2"}, 2},
        {{"/S12"}, 1},
        {{"/S"}, 0},
        {{"/S3"}, 0},
        {{"/Sx"}, 0},
        {{"/S1", "/S0"}, 0},
        {{"/S2", "andere", "/S1"}, 1},
        // A later /S without a valid digit goes back to mode 0, it does not keep the earlier one.
        {{"/S2", "/S"}, 0},
        {{"/S1", "/S9"}, 0},
    };
    for (const Case &c : cases) {
        PaginoRun run = two_pages();
        run.args.insert(run.args.end(), c.options.begin(), c.options.end());
        run.keys = {VPC_KEY_F3};
        PaginoResult r = run_pagino(run);
        std::string label;
        for (const std::string &o : c.options) label += o + " ";
        EXPECT_EQ(r.run.exit_code, 0) << label;
        ASSERT_EQ(r.run.screens.size(), 1u) << label;
        EXPECT_EQ(layout_of(r.run.screens[0]), c.layout) << label;
    }
}

TEST(ReplayKeys, TypeAheadWaitsInTheBufferWhilePagesDraw)
{
    PaginoRun run = two_pages();
    run.type_ahead = {VPC_KEY_F8, VPC_KEY_PGDN, VPC_KEY_F3};
    PaginoResult r = run_pagino(run);
    EXPECT_TRUE(r.run.finished);
    EXPECT_EQ(r.run.exit_code, 0);
    // PgDn on the last page, which ends at the end of the file, is refused.
    EXPECT_EQ(r.run.err, "\a");
    EXPECT_TRUE(r.run.screens.empty());
    // The keyboard is asked once per wait and never while a page draws.
    EXPECT_EQ(r.stats.key_checks, 3u);
}

TEST(ReplayKeys, GreyAndNumericPadPagingKeysMoveLikeF7AndF8)
{
    PaginoRun run = two_pages();
    run.keys = {VPC_KEY_GREY_PGDN, VPC_KEY_GREY_PGUP, VPC_KEY_PGDN, VPC_KEY_PGUP, VPC_KEY_F3};
    PaginoResult r = run_pagino(run);
    EXPECT_EQ(r.run.err, "");
    ASSERT_EQ(r.run.screens.size(), 5u);
    const char *expected[] = {"AB pagina 0", "AB pagina 1", "AB pagina 0", "AB pagina 1", "AB pagina 0"};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(dump_text(r.run.screens[i], 0, 20, 11), expected[i]) << i;
    }
}

TEST(ReplayKeys, CursorHiddenByItsShapeAtStartStaysHiddenAfterTheRun)
{
    PaginoRun run = two_pages();
    run.machine.cursor_start_line = 0x20;
    run.machine.cursor_end_line = 0x00;
    run.keys = {VPC_KEY_F3};
    PaginoResult r = run_pagino(run);
    EXPECT_EQ(r.run.exit_code, 0);
    EXPECT_FALSE(r.cursor_after.visible());
    EXPECT_EQ(r.screen_after, r.screen_before);
}

TEST(ReplayPageIndex, PageIndexEndsAtPage511AndPagesAreFoundAgain)
{
    PaginoRun run;
    run.args = {"KZ.LOG"};
    run.log = "x";
    for (int i = 0; i <= 513; ++i) run.log += FF + "P" + std::to_string(i);
    for (int i = 0; i < 511; ++i) run.keys.push_back(VPC_KEY_F8);
    // Refused on page 511 (a page 512 follows); then back and forth again.
    run.keys.insert(run.keys.end(), {VPC_KEY_F8, VPC_KEY_F7, VPC_KEY_F8, VPC_KEY_F3});
    PaginoResult r = run_pagino(run);
    EXPECT_EQ(r.run.exit_code, 0);
    EXPECT_EQ(r.run.err, "\a");
    ASSERT_EQ(r.run.screens.size(), 515u);
    EXPECT_EQ(dump_text(r.run.screens[0], 0, 20, 4), "P0  ");
    EXPECT_EQ(dump_text(r.run.screens[300], 0, 20, 4), "P300");
    EXPECT_EQ(dump_text(r.run.screens[511], 0, 20, 4), "P511");
    EXPECT_EQ(dump_text(r.run.screens[512], 0, 20, 4), "P511");
    EXPECT_EQ(dump_text(r.run.screens[513], 0, 20, 4), "P510");
    EXPECT_EQ(dump_text(r.run.screens[514], 0, 20, 4), "P511");
    EXPECT_EQ(golden_mismatch("page_index_limit", describe_run(run, r, 511)), "");
    EXPECT_EQ(golden_log_mismatch("page_index_limit", run), "");
}

// A file that cannot be read: as root every file can be, so the run drops to an ordinary
// user in a child process first.
TEST(ReplayStartUp, FileWithoutReadPermissionIsAnUnknownFile)
{
    PaginoRun run = two_pages();
    run.args = {"GESLOTEN.LOG"};
    std::string outcome;
    {
        RunDirectory dir;
        dir.write("GESLOTEN.LOG", run.log);
        ASSERT_EQ(chmod((dir.path() + "/GESLOTEN.LOG").c_str(), 0), 0);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            bool ok = true;
            if (geteuid() == 0) {
                struct passwd *nobody = getpwnam("nobody");
                ok = nobody != nullptr && setgid(nobody->pw_gid) == 0 && setuid(nobody->pw_uid) == 0;
            }
            std::string report = "skip";
            if (ok) {
                run.write_log = false;
                run.directory = dir.path();
                PaginoResult r = run_pagino(run);
                report = std::to_string(r.run.exit_code) + "|" + r.run.out + "|" + r.run.err + "|" +
                         std::to_string(r.run.screens.size()) + "|" +
                         (r.screen_after == r.screen_before ? "same" : "changed");
            }
            ssize_t n = write(fds[1], report.data(), report.size());
            _exit(n == (ssize_t)report.size() ? 0 : 1);
        }
        close(fds[1]);
        char buf[512];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0) outcome.append(buf, (size_t)n);
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
    }
    if (outcome == "skip") GTEST_SKIP() << "running as root without a user 'nobody' to drop to";
    EXPECT_EQ(outcome, "1|Onbekend bestand GESLOTEN.LOG\n||0|same");
}

TEST(ReplayStartUp, ReadErrorBeforeTheFirstPageEndsTheSkipAndLeavesAnEmptyPage)
{
    PaginoRun run;
    run.args = {"KZ.LOG"};
    run.log = "ab" + FF + "nooit getoond";
    run.read_error_at = 1;
    run.keys = {VPC_KEY_F8, VPC_KEY_F3};
    PaginoResult r = run_pagino(run);
    EXPECT_TRUE(r.run.finished);
    EXPECT_EQ(r.run.exit_code, 0);
    EXPECT_EQ(r.run.err, "\a");
    ASSERT_EQ(r.run.screens.size(), 2u);
    for (const std::string &screen : r.run.screens) {
        EXPECT_EQ(dump_text(screen, 0, 20, 40), std::string(40, ' '));
    }
}

// A read error sticks to the stream until it is rewound (a seek clears only the end of the
// file), so going back after one must still find the earlier page readable.
TEST(ReplayReadError, PagesBeforeAnUnreadableByteCanBeShownAndLeftAgain)
{
    PaginoRun run;
    run.args = {"KZ.LOG"};
    run.log = "x" + FF + "Een" + FF + "ABCDEFG";
    run.read_error_at = 10;   // the 'E' of page 1
    run.keys = {VPC_KEY_F8, VPC_KEY_F7, VPC_KEY_F8, VPC_KEY_F3};
    PaginoResult r = run_pagino(run);
    EXPECT_TRUE(r.run.finished);
    EXPECT_EQ(r.run.exit_code, 0);
    // Every move is taken: the read error ends page 1 but does not stop F8 from page 0.
    EXPECT_EQ(r.run.err, "");
    ASSERT_EQ(r.run.screens.size(), 4u);
    EXPECT_EQ(dump_text(r.run.screens[0], 0, 20, 4), "Een ");
    EXPECT_EQ(dump_text(r.run.screens[1], 0, 20, 5), "ABCD ");
    // Back at page 0 after the wait at the failed read: its bytes are read and drawn again.
    EXPECT_EQ(dump_text(r.run.screens[2], 0, 20, 3), "Een");
    EXPECT_EQ(dump_text(r.run.screens[3], 0, 20, 5), "ABCD ");
}

namespace {

// Cuts the log to nothing the first time the program looks for a key. The run happens in
// a child process of its own, so the hook keeps no state: the cut is seen in the file.
void cut_log_at_key_check()
{
    struct stat st;
    if (stat("KZ.LOG", &st) == 0 && st.st_size > 0 && truncate("KZ.LOG", 0) != 0) abort();
}

bool page_area_empty(const std::string &dump)
{
    for (int row = 0; row < 24; ++row) {
        if (dump_text(dump, row, 20, 40) != std::string(40, ' ')) return false;
    }
    return true;
}

bool cursor_hidden(const std::string &dump)
{
    const std::string header = dump.substr(0, dump.find('\n'));
    return header.find(" hidden ") != std::string::npos;
}

}  // namespace

// A log cut to nothing while its last page is shown: the refused F8, and F7 on page 0, draw
// the page again, and nothing is left of it, its cursor neither.
TEST(ReplayPageEnds, ALogCutToNothingWhileShownShowsAnEmptyPage)
{
    struct Case { const char *name; std::string page; bool cursor_shown; } cases[] = {
        {"without a cursor", "Pagina een" + CRLF + "regel twee", false},
        {"with its cursor shown", CURSOR_ON + "Pagina een" + CRLF + "regel twee", true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        RunDirectory dir;
        dir.write("KZ.LOG", "voor" + FF + k.page);
        PaginoRun run;
        run.args = {"KZ.LOG"};
        run.directory = dir.path();
        run.keys = {VPC_KEY_F8, VPC_KEY_F7, VPC_KEY_F3};
        vpc_set_host_hooks(VpcHostHooks{cut_log_at_key_check, nullptr});
        PaginoResult r = run_pagino(run);
        vpc_set_host_hooks(VpcHostHooks{nullptr, nullptr});
        struct stat st;
        ASSERT_EQ(stat((dir.path() + "/KZ.LOG").c_str(), &st), 0);
        EXPECT_EQ(st.st_size, 0);
        EXPECT_EQ(r.run.exit_code, 0);
        EXPECT_EQ(r.run.err, "\a\a");
        ASSERT_EQ(r.run.screens.size(), 3u);
        EXPECT_EQ(dump_text(r.run.screens[0], 0, 20, 10), "Pagina een");
        EXPECT_EQ(cursor_hidden(r.run.screens[0]), !k.cursor_shown) << r.run.screens[0];
        for (size_t i = 1; i < 3; ++i) {
            EXPECT_TRUE(page_area_empty(r.run.screens[i])) << r.run.screens[i];
            EXPECT_TRUE(cursor_hidden(r.run.screens[i])) << r.run.screens[i];
        }
    }
}
