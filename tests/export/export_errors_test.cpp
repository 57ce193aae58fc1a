// What `pagino --export` does when something is wrong, and what it leaves in its directory.
#include <fcntl.h>
#include <pty.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>

#include "tests/export/export_support.h"
#include "tests/export/failing_file.h"

namespace {

const std::string TWO_PAGES = "kop\x0C" "een\x0C" "twee";

const std::string USAGE =
    "PAGINO : VideoTex logfile replay\n"
    "========\n\n"
    "     Aanroep: PAGINO logfile {opties}\n"
    "\n"
    "     Bijv.  : PAGINO KZ.LOG\n"
    "                                 \n"
    "     opties : /S0  scherm met 80 pos., waarvan 40 in gebruik\n"
    "              /S1  scherm met 40 pos., met brede letters en figuren\n"
    "              /S2  scherm met 80 pos., met alleen brede figuren\n"
    "     export : --export MAP logfile {opties}\n"
    "              elke pagina als PNG, GIF, tekst en HTML in de map MAP\n";

bool is_temporary(const std::string &name) { return !name.empty() && name[0] == '.'; }

// Waits until an export is writing its files into its hidden folder in `directory`; false
// when it ended first.
bool writes_into_hidden_folder(const StartedProgram &started, const std::string &directory)
{
    for (;; usleep(1000)) {
        int status = 0;
        if (waitpid(started.pid, &status, WNOHANG) == started.pid) return false;
        for (const std::string &name : directory_entries(directory)) {
            if (is_temporary(name) && !directory_entries(directory + "/" + name).empty()) return true;
        }
    }
}

struct RefusedCase {
    const char *name;
    std::vector<std::string> args;
    std::string out;
    std::string err = "";
};

void PrintTo(const RefusedCase &c, std::ostream *os) { *os << c.name; }

class ExportRefused : public ::testing::TestWithParam<RefusedCase> {};

// PAGINO's own refusals and the usage text: exit status 1, and no directory is made.
TEST_P(ExportRefused, SaysWhyAndWritesNothing)
{
    TempDirectory dir;
    write_file(dir.file("KZ.LOG"), TWO_PAGES);
    ProgramRun run = run_pagino_binary(dir.path(), GetParam().args);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, GetParam().out);
    EXPECT_EQ(run.err, GetParam().err);
    EXPECT_FALSE(file_exists(dir.file("uit")));
}

// The export's own arguments: a folder it lacks and logs it would leave out are told as such.
const std::string NO_DIRECTORY = "pagino: --export zonder map (zie pagino --help)\n";
std::string too_many(const std::string &names)
{
    return "pagino: --export schrijft de pagina's van een enkel logbestand; te veel: " + names + " (zie pagino --help)\n";
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportRefused,
    ::testing::Values(RefusedCase{"missing_log", {"--export", "uit", "GEEN.LOG"}, "Onbekend bestand GEEN.LOG\n"},
                      RefusedCase{"unknown_option", {"--export", "uit", "KZ.LOG", "/X"}, "Onbekende optie /X\n"},
                      RefusedCase{"directory_as_log", {"--export", "uit", "."}, "Onbekend bestand .\n"},
                      RefusedCase{"no_log", {"--export", "uit"}, USAGE},
                      RefusedCase{"no_directory", {"--export"}, "", NO_DIRECTORY},
                      RefusedCase{"log_then_option", {"KZ.LOG", "--export"}, "", NO_DIRECTORY},
                      RefusedCase{"empty_directory", {"--export=", "KZ.LOG"}, "", NO_DIRECTORY},
                      RefusedCase{"no_directory_for_frames", {"--frames", "KZ.LOG", "--export"}, "", NO_DIRECTORY},
                      RefusedCase{"two_logs", {"--export", "uit", "KZ.LOG", "KZ.LOG"}, "", too_many("KZ.LOG")},
                      RefusedCase{"logs_around_an_option", {"--export", "uit", "KZ.LOG", "B.LOG", "/S1", "C.LOG"}, "",
                                  too_many("B.LOG C.LOG")},
                      RefusedCase{"a_path_after_the_log", {"--export", "uit", "KZ.LOG", "//KZ.LOG"}, "",
                                  too_many("//KZ.LOG")}),
    [](const ::testing::TestParamInfo<RefusedCase> &p) { return std::string(p.param.name); });

// The export runs PAGINO in memory: it needs no temporary file and no descriptor beyond
// the one file it has open at a time.
void descriptors(rlim_t n)
{
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    struct rlimit limit = {n, n};
    setrlimit(RLIMIT_NOFILE, &limit);
}

// Standard input, output and error, and one more: the log while PAGINO reads it, then the
// directory's lock while the export's hidden folder is made.
void four_descriptors() { descriptors(4); }
// ... and one more: the hidden folder's lock beside it, then beside each file as it is
// written and beside the directory's lock at the commit.
void five_descriptors() { descriptors(5); }

// /tmp read-only, in a mount namespace of the child's own. /tmp itself is made read-only
// rather than hidden, so a program built under /tmp still runs; the working directory (the
// test's, under /tmp too) stays writable as a mount of its own.
constexpr int NO_MOUNT_NAMESPACE = 77;

void read_only_tmp()
{
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr || unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(cwd, cwd, nullptr, MS_BIND, nullptr) != 0 ||
        mount("/tmp", "/tmp", nullptr, MS_BIND | MS_REC, nullptr) != 0 ||
        mount(nullptr, "/tmp", nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0 || chdir(cwd) != 0) {
        _exit(NO_MOUNT_NAMESPACE);
    }
}

struct ScarceCase {
    const char *name;
    void (*limit)();
    std::vector<std::string> args;
    int exit_code;
    std::string out;
    std::string err = "";
};

void PrintTo(const ScarceCase &c, std::ostream *os) { *os << c.name; }

class ExportScarce : public ::testing::TestWithParam<ScarceCase> {};

TEST_P(ExportScarce, RunsAsUsual)
{
    TempDirectory dir;
    write_file(dir.file("KZ.LOG"), TWO_PAGES);
    ProgramRun run = run_pagino_binary(dir.path(), GetParam().args, nullptr, GetParam().limit);
    if (run.exit_code == NO_MOUNT_NAMESPACE) GTEST_SKIP() << "no mount namespace of its own here";
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_code, GetParam().exit_code);
    EXPECT_EQ(run.out, GetParam().out);
    EXPECT_EQ(run.err, GetParam().err);
    if (GetParam().exit_code != 0) {
        EXPECT_FALSE(file_exists(dir.file("uit")));
    } else {
        EXPECT_EQ(directory_entries(dir.file("uit")),
                  (std::vector<std::string>{"index.html", "pagina-001.png", "pagina-001.txt", "pagina-002.png",
                                            "pagina-002.txt"}));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportScarce,
    ::testing::Values(ScarceCase{"usage_four_descriptors", four_descriptors, {"--export", "uit"}, 1, USAGE},
                      ScarceCase{"export_four_descriptors", four_descriptors, {"--export", "uit", "KZ.LOG"}, 1, "",
                                 "Kan niet schrijven in de map uit: te veel open bestanden\n"},
                      ScarceCase{"export_five_descriptors", five_descriptors, {"--export", "uit", "KZ.LOG"}, 0,
                                 "2 pagina's geschreven in uit\n"},
                      ScarceCase{"usage_read_only_tmp", read_only_tmp, {"--export", "uit"}, 1, USAGE},
                      ScarceCase{"export_read_only_tmp", read_only_tmp, {"--export", "uit", "KZ.LOG"}, 0,
                                 "2 pagina's geschreven in uit\n"}),
    [](const ::testing::TestParamInfo<ScarceCase> &p) { return std::string(p.param.name); });

TEST(ExportUsage, WithoutExportTheUsageIsPaginosOwn)
{
    TempDirectory dir;
    ProgramRun run = run_pagino_binary(dir.path(), {});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, USAGE.substr(0, USAGE.find("     export")));
}

// A directory that cannot be used: a Dutch message naming it, exit status 1, nothing made.
TEST(ExportDirectory, NotADirectory)
{
    TempDirectory dir;
    write_file(dir.file("KZ.LOG"), TWO_PAGES);
    write_file(dir.file("uit"), "een bestand");
    ProgramRun run = run_pagino_binary(dir.path(), {"--export", "uit", "KZ.LOG"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "uit is geen map\n");
    EXPECT_EQ(read_file(dir.file("uit")), "een bestand");
}

struct UnmadeCase {
    const char *name;
    std::string path, err;
};

void PrintTo(const UnmadeCase &c, std::ostream *os) { *os << c.name; }

class ExportDirectoryUnmade : public ::testing::TestWithParam<UnmadeCase> {};

// The folder that is missing is the one the message names.
TEST_P(ExportDirectoryUnmade, NamesWhatIsMissing)
{
    TempDirectory dir;
    write_file(dir.file("KZ.LOG"), TWO_PAGES);
    ProgramRun run = run_pagino_binary(dir.path(), {"--export", GetParam().path, "KZ.LOG"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, GetParam().err);
    EXPECT_FALSE(file_exists(dir.file("weg")));
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportDirectoryUnmade,
    ::testing::Values(UnmadeCase{"missing_folder", "weg/uit", "Kan de map weg/uit niet maken: de map weg bestaat niet\n"},
                      UnmadeCase{"missing_folders", "weg/a/uit",
                                 "Kan de map weg/a/uit niet maken: de map weg/a bestaat niet\n"},
                      UnmadeCase{"doubled_slashes", "weg//uit", "Kan de map weg//uit niet maken: de map weg bestaat niet\n"},
                      UnmadeCase{"ending_in_a_slash", "weg/uit/",
                                 "Kan de map weg/uit/ niet maken: de map weg bestaat niet\n"}),
    [](const ::testing::TestParamInfo<UnmadeCase> &p) { return std::string(p.param.name); });

// Run as another user where the tests run as root, whom permissions do not stop.
TEST(ExportDirectory, CannotBeWritten)
{
    TempDirectory dir;
    write_file(dir.file("KZ.LOG"), TWO_PAGES);
    mkdir(dir.file("uit").c_str(), 0555);
    chmod(dir.path().c_str(), 0777);
    chmod(dir.file("KZ.LOG").c_str(), 0644);
    ProgramRun run = run_pagino_binary(dir.path(), {"--export", "uit", "KZ.LOG"}, nullptr, [] {
        if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    });
    if (run.exit_code == 127) GTEST_SKIP() << "user nobody cannot run " << PAGINO_PATH;
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "Kan niet schrijven in de map uit: geen toestemming\n");
    EXPECT_TRUE(directory_entries(dir.file("uit")).empty());
}

// The export's own names (pagina-NNN.png, .gif, .txt and index.html) are its own: those it
// writes are replaced, those it does not write go; everything else stays as it was.
TEST(ExportDirectory, ReplacesItsOwnNamesOnly)
{
    TempDirectory dir;
    write_file(dir.file("KZ.LOG"), TWO_PAGES);
    mkdir(dir.file("uit").c_str(), 0755);
    write_file(dir.file("uit/pagina-001.txt"), "oud");
    write_file(dir.file("uit/pagina-001.gif"), "knipperde");
    write_file(dir.file("uit/pagina-009.txt"), "van een andere opname");
    const std::vector<std::string> others = {"notities.txt", "pagina-1.txt", "pagina-0001.png", "pagina-001.jpg",
                                             "index.htm", "pagina-00x.txt"};
    for (const std::string &name : others) write_file(dir.file("uit/" + name), "eigen " + name);
    mkdir(dir.file("uit/pagina-010.png").c_str(), 0755);
    // Folders of the user's own whose names begin as the export's hidden ones do: one
    // as a user makes it, one as private as the export's own.
    const std::vector<std::string> folders = {".pagino-backup", ".pagino-abcdef"};
    mkdir(dir.file("uit/.pagino-backup").c_str(), 0755);
    mkdir(dir.file("uit/.pagino-abcdef").c_str(), 0700);
    const std::vector<std::string> kept = {".pagino-backup/pagina-001.png", ".pagino-backup/notities.txt",
                                           ".pagino-abcdef/notities.txt"};
    for (const std::string &name : kept) write_file(dir.file("uit/" + name), "eigen " + name);
    ProgramRun run = run_pagino_binary(dir.path(), {"--export", "uit", "KZ.LOG"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "2 pagina's geschreven in uit\n");
    std::vector<std::string> expected = {"index.html", "pagina-001.png", "pagina-001.txt", "pagina-002.png",
                                         "pagina-002.txt", "pagina-010.png"};
    expected.insert(expected.end(), others.begin(), others.end());
    expected.insert(expected.end(), folders.begin(), folders.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(directory_entries(dir.file("uit")), expected);
    EXPECT_NE(read_file(dir.file("uit/pagina-001.txt")).find("een"), std::string::npos);
    for (const std::string &name : others) EXPECT_EQ(read_file(dir.file("uit/" + name)), "eigen " + name);
    for (const std::string &name : kept) EXPECT_EQ(read_file(dir.file("uit/" + name)), "eigen " + name);
    struct stat st;
    ASSERT_EQ(stat(dir.file("uit/pagina-001.png").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

// A colour export of demo.log (27 files) and then a monochrome one of a shorter log: what
// is left is the second export, whole, and no flashing picture of the first.
TEST(ExportDirectory, ASecondExportLeavesNothingOfTheFirst)
{
    TempDirectory dir;
    write_file(dir.file("KZ.LOG"), demo_log());
    write_file(dir.file("KORT.LOG"), TWO_PAGES);
    ASSERT_EQ(run_pagino_binary(dir.path(), {"--export", "uit", "KZ.LOG"}).exit_code, 0);
    ASSERT_TRUE(file_exists(dir.file("uit/pagina-006.gif")));
    ASSERT_EQ(run_pagino_binary(dir.path(), {"--export", "uit", "KORT.LOG"}, "M").exit_code, 0);
    ASSERT_EQ(run_pagino_binary(dir.path(), {"--export", "alleen", "KORT.LOG"}, "M").exit_code, 0);
    const std::vector<std::string> names = directory_entries(dir.file("uit"));
    EXPECT_EQ(names, directory_entries(dir.file("alleen")));
    for (const std::string &name : names) EXPECT_EQ(read_file(dir.file("uit/" + name)), read_file(dir.file("alleen/" + name))) << name;
}

// The same log exported twice gives the same files byte for byte (the clock shows the
// log's time), whenever the export runs.
TEST(ExportDirectory, RepeatsByteForByte)
{
    TempDirectory dir;
    write_file(dir.file("KZ.LOG"), demo_log());
    set_mtime(dir.file("KZ.LOG"), 23, 59, 58);
    ASSERT_EQ(run_pagino_binary(dir.path(), {"--export", "a", "KZ.LOG"}).exit_code, 0);
    ASSERT_EQ(run_pagino_binary(dir.path(), {"--export", "b", "KZ.LOG"}).exit_code, 0);
    std::vector<std::string> names = directory_entries(dir.file("a"));
    ASSERT_EQ(names, directory_entries(dir.file("b")));
    ASSERT_EQ(names.size(), 14u * 2 + 1 + 1);
    for (const std::string &name : names) EXPECT_EQ(read_file(dir.file("a/" + name)), read_file(dir.file("b/" + name))) << name;
    EXPECT_NE(read_file(dir.file("a/pagina-014.txt")).find("23:59:58"), std::string::npos);
}

// A disk that fills up (here a file size limit, whose signal the export ignores whether or
// not it was ignored when it started): the export says which file failed and leaves the
// directory as it was.
class ExportFullDisk : public ::testing::TestWithParam<bool> {};

void small_files()
{
    signal(SIGXFSZ, SIG_DFL);
    struct rlimit limit = {3000, 3000};
    setrlimit(RLIMIT_FSIZE, &limit);
}

void small_files_signal_ignored()
{
    small_files();
    signal(SIGXFSZ, SIG_IGN);
}

TEST_P(ExportFullDisk, ChangesNothing)
{
    TempDirectory dir;
    write_file(dir.file("KZ.LOG"), demo_log());
    mkdir(dir.file("uit").c_str(), 0755);
    write_file(dir.file("uit/pagina-001.png"), "oud");
    ProgramRun run = run_pagino_binary(dir.path(), {"--export", "uit", "KZ.LOG"}, nullptr,
                                       GetParam() ? small_files_signal_ignored : small_files);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err, "Kan uit/pagina-001.png niet schrijven: het bestand wordt te groot\n"
                       "De export is afgebroken; in uit is niets veranderd.\n");
    EXPECT_EQ(directory_entries(dir.file("uit")), std::vector<std::string>{"pagina-001.png"});
    EXPECT_EQ(read_file(dir.file("uit/pagina-001.png")), "oud");
}

INSTANTIATE_TEST_SUITE_P(SignalIgnoredAtStart, ExportFullDisk, ::testing::Bool());

void become_nobody()
{
    if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
}

struct CommitCase {
    const char *name;
    bool as_nobody;            // run as another user than the files' owner (the tests run as root)
    mode_t directory_mode;
    std::vector<std::string> files, folders;   // in uit/ before the export
    std::string err;
};

void PrintTo(const CommitCase &c, std::ostream *os) { *os << c.name; }

class ExportCommitRefused : public ::testing::TestWithParam<CommitCase> {};

// A name that cannot be replaced (or removed) is found before anything changes: the
// message that nothing changed is true.
TEST_P(ExportCommitRefused, ChangesNothing)
{
    const CommitCase &cc = GetParam();
    TempDirectory dir;
    write_file(dir.file("KZ.LOG"), TWO_PAGES);
    chmod(dir.path().c_str(), 0777);
    chmod(dir.file("KZ.LOG").c_str(), 0644);
    mkdir(dir.file("uit").c_str(), 0755);
    for (const std::string &name : cc.files) {
        write_file(dir.file("uit/" + name), "oud " + name);
        chmod(dir.file("uit/" + name).c_str(), 0644);
    }
    for (const std::string &name : cc.folders) mkdir(dir.file("uit/" + name).c_str(), 0755);
    chmod(dir.file("uit").c_str(), cc.directory_mode);
    const std::vector<std::string> before = directory_entries(dir.file("uit"));
    ProgramRun run = run_pagino_binary(dir.path(), {"--export", "uit", "KZ.LOG"}, nullptr,
                                       cc.as_nobody ? become_nobody : nullptr);
    if (run.exit_code == 127) GTEST_SKIP() << "user nobody cannot run " << PAGINO_PATH;
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, cc.err + "De export is afgebroken; in uit is niets veranderd.\n");
    EXPECT_EQ(directory_entries(dir.file("uit")), before);
    for (const std::string &name : cc.files) EXPECT_EQ(read_file(dir.file("uit/" + name)), "oud " + name);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportCommitRefused,
    ::testing::Values(CommitCase{"index_html_is_a_folder", false, 0755, {"pagina-001.txt", "pagina-002.png"},
                                 {"index.html"}, "Kan uit/index.html niet schrijven: is een map\n"},
                      CommitCase{"another_users_file_in_a_shared_folder", true, 01777,
                                 {"pagina-002.txt", "notities.txt"}, {},
                                 "Kan uit/pagina-002.txt niet vervangen: geen toestemming\n"},
                      CommitCase{"another_users_old_page_in_a_shared_folder", true, 01777,
                                 {"pagina-003.txt"}, {},
                                 "Kan uit/pagina-003.txt niet verwijderen: geen toestemming\n"}),
    [](const ::testing::TestParamInfo<CommitCase> &p) { return std::string(p.param.name); });

// The name whose rename fails in the commit, and the child that fails it.
const char *failing_name = nullptr;

void rename_fails()
{
    setenv("LD_PRELOAD", FAILING_RENAME_PATH, 1);
    setenv("KZ_FAIL_RENAME_TO", failing_name, 1);
}

// A commit that fails part-way, some files already under their own names: every name is
// brought back as it was, so the message that nothing changed is true.
TEST(ExportCommitFails, PartWayPutsEveryNameBack)
{
    struct Case {
        const char *name;
        const char *message;
    } cases[] = {
        {"index.html", "Kan uit/index.html niet vervangen: invoer/uitvoerfout\n"},
        {"pagina-002.txt", "Kan uit/pagina-002.txt niet schrijven: invoer/uitvoerfout\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDirectory dir;
        write_file(dir.file("KZ.LOG"), TWO_PAGES);
        mkdir(dir.file("uit").c_str(), 0755);
        write_file(dir.file("uit/index.html"), "oude index");
        write_file(dir.file("uit/pagina-001.txt"), "oud");
        write_file(dir.file("uit/pagina-003.txt"), "oud, te veel");
        const std::vector<std::string> before = directory_entries(dir.file("uit"));
        failing_name = c.name;
        ProgramRun run = run_pagino_binary(dir.path(), {"--export", "uit", "KZ.LOG"}, nullptr, rename_fails);
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err, std::string(c.message) + "De export is afgebroken; in uit is niets veranderd.\n");
        EXPECT_EQ(directory_entries(dir.file("uit")), before);
        EXPECT_EQ(read_file(dir.file("uit/index.html")), "oude index");
        EXPECT_EQ(read_file(dir.file("uit/pagina-001.txt")), "oud");
        EXPECT_EQ(read_file(dir.file("uit/pagina-003.txt")), "oud, te veel");
    }
}

// A log of `pages` pages of dense text, each different, starting with `mark`.
std::string dense_log(int pages, char mark)
{
    std::string log = "kop";
    for (int page = 0; page < pages; ++page) {
        log += "\x0C";
        log += mark;
        for (int row = 0; row < 23; ++row) {
            for (int col = 0; col < 40; ++col) log += (char)(col % 7 == 0 ? 0x1B : 0x21 + (page + row + col) % 90);
            if (row % 3 == 0) log += "\x1B" "B\x1B" "H";
        }
    }
    return log;
}

// Two exports into one directory at once, which neither finds: each makes it or uses the
// one the other made, and what is left is the one export or the other, whole.
TEST(ExportConcurrent, TwoExportsIntoOneNewDirectoryEndAsOneOfThem)
{
    TempDirectory dir;
    write_file(dir.file("A.LOG"), dense_log(110, 'A'));
    write_file(dir.file("B.LOG"), dense_log(110, 'B'));
    ASSERT_EQ(run_pagino_binary(dir.path(), {"--export", "a", "A.LOG"}).exit_code, 0);
    ASSERT_EQ(run_pagino_binary(dir.path(), {"--export", "b", "B.LOG"}, "M").exit_code, 0);
    mkdir(dir.file("uit").c_str(), 0755);
    StartedProgram first = start_pagino_binary(dir.path(), {"--export", "uit/samen", "A.LOG"});
    StartedProgram second = start_pagino_binary(dir.path(), {"--export", "uit/samen", "B.LOG"}, "M");
    ProgramRun one = finish_program(first), other = finish_program(second);
    EXPECT_EQ(one.exit_code, 0) << one.err;
    EXPECT_EQ(other.exit_code, 0) << other.err;
    EXPECT_EQ(one.out, "110 pagina's geschreven in uit/samen\n");
    EXPECT_EQ(other.out, "110 pagina's geschreven in uit/samen\n");
    const std::vector<std::string> names = directory_entries(dir.file("uit/samen"));
    const std::string which = names == directory_entries(dir.file("a")) ? "a" : "b";
    ASSERT_EQ(names, directory_entries(dir.file(which)));
    for (const std::string &name : names) {
        EXPECT_EQ(read_file(dir.file("uit/samen/" + name)), read_file(dir.file(which + "/" + name))) << name;
    }
}

// A large log, interrupted while its files are being written: no file gets its own name,
// the files begun are removed, and the program ends by the signal.
TEST(ExportInterrupted, LeavesNoFileUnderItsName)
{
    TempDirectory dir;
    std::string log = "kop";
    for (int page = 0; page < 512; ++page) {
        log += "\x0C";
        for (int row = 0; row < 23; ++row) {
            for (int col = 0; col < 40; ++col) log += (char)(col % 7 == 0 ? 0x1B : 0x21 + (page + row + col) % 90);
            if (row % 3 == 0) log += "\x1B" "B\x1B" "H";
        }
    }
    write_file(dir.file("KZ.LOG"), log);
    mkdir(dir.file("uit").c_str(), 0755);
    write_file(dir.file("uit/notities.txt"), "eigen notities");
    StartedProgram started = start_pagino_binary(dir.path(), {"--export", "uit", "KZ.LOG"});
    // Wait until the first file is being written, then interrupt.
    for (bool begun = false; !begun; usleep(1000)) {
        int status = 0;
        if (waitpid(started.pid, &status, WNOHANG) == started.pid) {
            GTEST_SKIP() << "the export finished before it could be interrupted";
        }
        for (const std::string &name : directory_entries(dir.file("uit"))) begun = begun || is_temporary(name);
    }
    kill(started.pid, SIGINT);
    ProgramRun run = finish_program(started);
    EXPECT_EQ(run.signal, SIGINT);
    EXPECT_EQ(run.err, "De export is onderbroken; in uit is niets veranderd.\n");
    EXPECT_EQ(directory_entries(dir.file("uit")), std::vector<std::string>{"notities.txt"});
}

// The process waits for a file lock: /proc/locks lists its request as blocked ("->").
bool waits_for_a_lock(pid_t pid)
{
    std::istringstream locks(read_file("/proc/locks"));
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string field;
        bool blocked = false;
        while (fields >> field) {
            if (field == "->") blocked = true;
            if (blocked && field == std::to_string(pid)) return true;
        }
    }
    return false;
}

// The directory locked as another export's commit locks it, by the test.
int lock_directory(const std::string &path)
{
    int lock = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock >= 0 && flock(lock, LOCK_EX) != 0) {
        close(lock);
        return -1;
    }
    return lock;
}

// Waits until the export waits for a lock; false when it ended first.
bool comes_to_wait_for_a_lock(const StartedProgram &started)
{
    for (int status = 0;; usleep(1000)) {
        if (waits_for_a_lock(started.pid)) return true;
        if (waitpid(started.pid, &status, WNOHANG) == started.pid) return false;
    }
}

// The names in a directory other than hidden folders.
std::vector<std::string> visible_entries(const std::string &path)
{
    std::vector<std::string> names;
    for (const std::string &name : directory_entries(path)) {
        if (!is_temporary(name)) names.push_back(name);
    }
    return names;
}

// While another commit holds the directory's lock, an export's commit waits for it, with
// all its files written, and changes nothing meanwhile.
TEST(ExportConcurrent, ACommitWaitsForTheDirectorysLock)
{
    TempDirectory dir;
    write_file(dir.file("KZ.LOG"), dense_log(512, 'W'));
    mkdir(dir.file("uit").c_str(), 0755);
    write_file(dir.file("uit/pagina-001.txt"), "oud");
    StartedProgram started = start_pagino_binary(dir.path(), {"--export", "uit", "KZ.LOG"});
    // Its files being written, the directory is locked before it can commit them.
    if (!writes_into_hidden_folder(started, dir.file("uit"))) GTEST_SKIP() << "the export finished before the directory could be locked";
    int lock = lock_directory(dir.file("uit"));
    ASSERT_GE(lock, 0);
    if (file_exists(dir.file("uit/pagina-512.txt"))) {
        close(lock);
        finish_program(started);
        GTEST_SKIP() << "the export committed before the directory could be locked";
    }
    EXPECT_TRUE(comes_to_wait_for_a_lock(started)) << "the export ended without waiting for the lock";
    EXPECT_EQ(visible_entries(dir.file("uit")), std::vector<std::string>{"pagina-001.txt"});
    EXPECT_EQ(read_file(dir.file("uit/pagina-001.txt")), "oud");
    close(lock);
    ProgramRun run = finish_program(started);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "512 pagina's geschreven in uit\n");
    EXPECT_TRUE(file_exists(dir.file("uit/pagina-512.txt")));
    EXPECT_EQ(read_file(dir.file("uit/pagina-001.txt")).find("oud"), std::string::npos);
}

// An export makes its hidden folder while it holds the directory's lock, so that a commit
// that removes the folders of ended exports never takes one just made for one still
// running: while the lock is held elsewhere, no folder is made.
TEST(ExportConcurrent, TheHiddenFolderIsMadeUnderTheDirectorysLock)
{
    TempDirectory dir;
    write_file(dir.file("KZ.LOG"), TWO_PAGES);
    mkdir(dir.file("uit").c_str(), 0755);
    write_file(dir.file("uit/pagina-001.txt"), "oud");
    int lock = lock_directory(dir.file("uit"));
    ASSERT_GE(lock, 0);
    StartedProgram started = start_pagino_binary(dir.path(), {"--export", "uit", "KZ.LOG"});
    EXPECT_TRUE(comes_to_wait_for_a_lock(started)) << "the export ended without waiting for the lock";
    EXPECT_EQ(directory_entries(dir.file("uit")), std::vector<std::string>{"pagina-001.txt"});
    close(lock);
    ProgramRun run = finish_program(started);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(directory_entries(dir.file("uit")),
              (std::vector<std::string>{"index.html", "pagina-001.png", "pagina-001.txt", "pagina-002.png",
                                        "pagina-002.txt"}));
}

// An export killed while it writes its files (it cannot clean up) leaves its temporary
// files behind; the next export into the directory removes them.
TEST(ExportInterrupted, TheNextExportRemovesWhatAKilledOneLeft)
{
    TempDirectory dir;
    write_file(dir.file("KZ.LOG"), dense_log(512, 'K'));
    write_file(dir.file("KORT.LOG"), TWO_PAGES);
    mkdir(dir.file("uit").c_str(), 0755);
    write_file(dir.file("uit/notities.txt"), "eigen notities");
    StartedProgram started = start_pagino_binary(dir.path(), {"--export", "uit", "KZ.LOG"});
    // Wait until files are being written into its hidden folder, then kill it.
    if (!writes_into_hidden_folder(started, dir.file("uit"))) GTEST_SKIP() << "the export finished before it could be killed";
    kill(started.pid, SIGKILL);
    EXPECT_EQ(finish_program(started).signal, SIGKILL);
    ProgramRun run = run_pagino_binary(dir.path(), {"--export", "uit", "KORT.LOG"});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(directory_entries(dir.file("uit")),
              (std::vector<std::string>{"index.html", "notities.txt", "pagina-001.png", "pagina-001.txt",
                                        "pagina-002.png", "pagina-002.txt"}));
}

struct FinalLineCase {
    const char *name;
    int pages;
    std::string out;
};

void PrintTo(const FinalLineCase &c, std::ostream *os) { *os << c.name; }

class ExportFinalLine : public ::testing::TestWithParam<FinalLineCase> {};

// The last line says how many pages were written: all of them, also past the 512 that
// PAGINO itself reaches.
TEST_P(ExportFinalLine, SaysWhatWasWritten)
{
    TempDirectory dir;
    std::string log = "kop";
    for (int page = 1; page <= GetParam().pages; ++page) log += "\x0C" "p" + std::to_string(page);
    write_file(dir.file("KZ.LOG"), log);
    ProgramRun run = run_pagino_binary(dir.path(), {"--export", "uit", "KZ.LOG"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, GetParam().out);
    const int written = GetParam().pages;
    char last[32], next[32];
    snprintf(last, sizeof last, "uit/pagina-%03d.txt", written);
    snprintf(next, sizeof next, "uit/pagina-%03d.txt", written + 1);
    EXPECT_TRUE(file_exists(dir.file(last)));
    EXPECT_FALSE(file_exists(dir.file(next)));
}

INSTANTIATE_TEST_SUITE_P(Cases, ExportFinalLine,
    ::testing::Values(FinalLineCase{"one_page", 1, "1 pagina geschreven in uit\n"},
                      FinalLineCase{"all_512", 512, "512 pagina's geschreven in uit\n"},
                      FinalLineCase{"one_more", 513, "513 pagina's geschreven in uit\n"},
                      FinalLineCase{"many_more", 1100, "1100 pagina's geschreven in uit\n"}),
    [](const ::testing::TestParamInfo<FinalLineCase> &p) { return std::string(p.param.name); });

// The console font hidden by an empty folder over its own, in a mount namespace of the
// child's own: the export says it cannot read it, exit status 1, nothing made.
TEST(ExportFont, MissingFontIsToldAndNothingIsMade)
{
    TempDirectory dir;
    write_file(dir.file("KZ.LOG"), TWO_PAGES);
    ProgramRun run = run_pagino_binary(dir.path(), {"--export", "uit", "KZ.LOG"}, nullptr, [] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", "/usr/share/consolefonts", "tmpfs", MS_RDONLY, "size=64k") != 0) {
            _exit(NO_MOUNT_NAMESPACE);
        }
    });
    if (run.exit_code == NO_MOUNT_NAMESPACE) GTEST_SKIP() << "no mount namespace of its own here";
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Het lettertype /usr/share/consolefonts/default8x16.psf.gz ontbreekt: installeer het pakket "
                       "console-data (apt install console-data)\n");
    EXPECT_FALSE(file_exists(dir.file("uit")));
}

// Under nohup the hangup signal is ignored when the export starts: it stays ignored, and a
// hangup while the files are written changes nothing.
TEST(ExportInterrupted, AnIgnoredHangupStaysIgnored)
{
    TempDirectory dir;
    write_file(dir.file("KZ.LOG"), dense_log(512, 'N'));
    mkdir(dir.file("uit").c_str(), 0755);
    StartedProgram started = start_pagino_binary(dir.path(), {"--export", "uit", "KZ.LOG"}, nullptr,
                                                 [] { signal(SIGHUP, SIG_IGN); });
    if (!writes_into_hidden_folder(started, dir.file("uit"))) GTEST_SKIP() << "the export finished before the hangup could come";
    kill(started.pid, SIGHUP);
    ProgramRun run = finish_program(started);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "512 pagina's geschreven in uit\n");
    EXPECT_TRUE(file_exists(dir.file("uit/pagina-512.txt")));
}

// A log of `pages` pages of about 100 bytes each, and the offset of page `page`'s text.
std::string numbered_log(int pages, int page, size_t &offset)
{
    std::string log = "kop";
    for (int p = 1; p <= pages; ++p) {
        log += "\x0C";
        if (p == page) offset = log.size();
        std::string text = "pagina " + std::to_string(p) + "\r\n";
        log += text + std::string(100 - text.size(), 'x');
    }
    return log;
}

// A log on a disk that fails in the middle of page 49: an error is no end of the file. The
// export says how far the log could be read and leaves the directory as it was.
TEST(ExportReadError, IsToldAndChangesNothing)
{
    TempDirectory dir;
    mkdir(dir.file("schijf").c_str(), 0755);
    size_t page49 = 0;
    const std::string log = numbered_log(60, 49, page49);
    FailingFile disk(dir.file("schijf"), "KZ.LOG", log, page49 + 50);
    if (!disk.mounted()) GTEST_SKIP() << "no FUSE file system here: " << disk.why();
    mkdir(dir.file("uit").c_str(), 0755);
    write_file(dir.file("uit/pagina-001.txt"), "oud");
    ProgramRun run = run_pagino_binary(dir.path(), {"--export", "uit", "schijf/KZ.LOG"});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Kan schijf/KZ.LOG niet verder lezen dan pagina 49: invoer/uitvoerfout\n"
                       "De export is afgebroken; in uit is niets veranderd.\n");
    EXPECT_EQ(directory_entries(dir.file("uit")), std::vector<std::string>{"pagina-001.txt"});
    EXPECT_EQ(read_file(dir.file("uit/pagina-001.txt")), "oud");
}

int terminal_fd = -1;

// On a terminal, standard error counts the pages as they are written, and the count is
// wiped at the end; the last line goes to standard output as always.
TEST(ExportProgress, ShownOnATerminal)
{
    TempDirectory dir;
    write_file(dir.file("KZ.LOG"), demo_log());
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    terminal_fd = slave;
    StartedProgram started = start_pagino_binary(dir.path(), {"--export", "uit", "KZ.LOG"}, nullptr, [] {
        dup2(terminal_fd, 2);
    });
    close(slave);
    std::string shown;
    char buf[4096];
    ssize_t n;
    while ((n = read(master, buf, sizeof buf)) > 0) shown.append(buf, (size_t)n);   // EIO once it has ended
    close(master);
    ProgramRun run = finish_program(started);
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.out, "14 pagina's geschreven in uit\n");
    std::string expected;
    for (int page = 1; page <= 14; ++page) expected += "\rpagina " + std::to_string(page) + " van 14";
    EXPECT_EQ(shown, expected + "\r\033[K");
}

}  // namespace
