// PAGINO's arguments as the Linux front hands them to the program: which one is the log,
// which are options, which are paths, and which logs are refused with the program's own
// message before it runs.
#include "pc/entry/argument_rule.h"
#include "pc/entry/log_argument.h"
#include "pc/texts/message_text.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include <string>
#include <vector>

#include "pc/virtual/vpc.h"

namespace {

class LogDirectory {
public:
    LogDirectory()
    {
        char tmpl[] = "/tmp/kz_log_argument_XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~LogDirectory()
    {
        for (const std::string &f : files_) unlink(f.c_str());
        rmdir(path_.c_str());
    }
    const std::string &path() const { return path_; }
    // A file of this size that takes no room on the disk.
    std::string sparse(const std::string &name, long long size)
    {
        const std::string file = path_ + "/" + name;
        std::ofstream(file, std::ios::binary).flush();
        files_.push_back(file);
        EXPECT_EQ(truncate(file.c_str(), size), 0) << file;
        return file;
    }

private:
    std::string path_;
    std::vector<std::string> files_;
};

struct Checked {
    int status;
    std::string out;
    std::vector<std::string> argv;   // as the program then gets it
};

Checked check(std::vector<std::string> args)
{
    args.insert(args.begin(), "pagino");
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    Checked c;
    ::testing::internal::CaptureStdout();
    int argc = (int)args.size();
    c.status = check_log_argument(argc, argv.data());
    fflush(stdout);
    c.out = ::testing::internal::GetCapturedStdout();
    for (int i = 1; i < argc; ++i) c.argv.push_back(argv[(size_t)i]);
    return c;
}

const std::string TOO_LARGE = " is te groot: een logbestand moet kleiner zijn dan 2 GiB\n";

}  // namespace

// The page index holds 32-bit signed positions: a log of 2 GiB or more cannot be paged.
TEST(LogArgument, ALogOfTwoGibibytesOrMoreIsRefused)
{
    LogDirectory dir;
    struct Case { const char *name; long long size; bool refused; } cases[] = {
        {"LEEG.LOG", 0, false},
        {"KLEINER.LOG", (1LL << 31) - 1, false},
        {"PRECIES.LOG", 1LL << 31, true},
        {"GROTER.LOG", (1LL << 31) + 1, true},
        {"VEEL.LOG", 1LL << 40, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const std::string file = dir.sparse(k.name, k.size);
        Checked c = check({file});
        if (k.refused) {
            EXPECT_EQ(c.status, 1);
            EXPECT_EQ(c.out, "Bestand " + file + TOO_LARGE);
        } else {
            EXPECT_EQ(c.status, LOG_ARGUMENT_ACCEPTED);
            EXPECT_EQ(c.out, "");
        }
    }
}

// The rule every entry point uses: an option begins with "/", has no second one and names
// nothing on this machine; a path from the root is handed to a program relative to here.
TEST(ArgumentRule, OptionsAndPathsFromTheRoot)
{
    struct Case { const char *argument; bool option; } cases[] = {
        {"/S1", true}, {"/s", true}, {"/kz-nergens", true},
        {"/proc", false}, {"/tmp", false}, {"//S1", false}, {"/kz-nergens/kz.log", false},
        {"kz.log", false}, {"S1", false}, {"-h", false}, {"", false},
    };
    for (const Case &c : cases) EXPECT_EQ(is_program_option(c.argument), c.option) << c.argument;

    LogDirectory dir;
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    std::string relative;
    ASSERT_TRUE(path_relative_to_here((dir.path() + "/sub/kz.log").c_str(), relative));
    EXPECT_EQ(relative, "sub/kz.log");
    ASSERT_TRUE(path_relative_to_here("/proc", relative));
    char resolved[4096];
    ASSERT_NE(realpath(relative.c_str(), resolved), nullptr) << relative;
    EXPECT_STREQ(resolved, "/proc");
    EXPECT_EQ(chdir(cwd), 0);
}

// A path from the root has a second slash somewhere, right after the first one too; a DOS
// option has none.
TEST(LogArgument, AnArgumentWithASecondSlashIsAPathNotAnOption)
{
    LogDirectory dir;
    dir.sparse("KZ.LOG", 10);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    struct Case { std::string argument; int status; std::string out, handed_over; } cases[] = {
        {"//GEEN.LOG", 1, "Onbekend bestand //GEEN.LOG\n", ""},
        {"///GEEN.LOG", 1, "Onbekend bestand ///GEEN.LOG\n", ""},
        {"/" + dir.path() + "/GEEN.LOG", 1, "Onbekend bestand /" + dir.path() + "/GEEN.LOG\n", ""},
        // The path as given, without its leading slashes: opened here already.
        {"/" + dir.path() + "/KZ.LOG", LOG_ARGUMENT_ACCEPTED, "", dir.path().substr(1) + "/KZ.LOG"},
        {dir.path() + "//KZ.LOG", LOG_ARGUMENT_ACCEPTED, "", dir.path().substr(1) + "//KZ.LOG"},
        // One slash and nothing of that name: an option, and the log as well, as on DOS.
        {"/GEEN.LOG", 1, "Onbekende optie /GEEN.LOG\n", ""},
        {"/S1", 1, "Onbekend bestand /S1\n", ""},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.argument);
        Checked c = check({k.argument});
        EXPECT_EQ(c.status, k.status);
        EXPECT_EQ(c.out, k.out);
        if (k.status == LOG_ARGUMENT_ACCEPTED) {
            EXPECT_EQ(c.argv, std::vector<std::string>{k.handed_over});
        }
    }
    EXPECT_EQ(chdir(cwd), 0);
}

namespace {

class ProgramArguments : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kz_logarg_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        write("KZ.LOG", "\x0C" "Pagina een");
        ASSERT_EQ(mkdir((dir_ + "/MAP").c_str(), 0755), 0);
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        cwd_ = cwd;
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override
    {
        EXPECT_EQ(chdir(cwd_.c_str()), 0);
        EXPECT_EQ(system(("rm -rf '" + dir_ + "'").c_str()), 0);
    }
    void write(const std::string &name, const std::string &bytes) const
    {
        FILE *f = fopen((dir_ + "/" + name).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    // "@" in an argument stands for the temporary directory.
    std::string expand(const std::string &s) const
    {
        std::string out;
        for (char c : s) out += c == '@' ? dir_ : std::string(1, c);
        return out;
    }

    std::string dir_, cwd_;
};

struct Case {
    std::vector<std::string> args;      // after the program's name
    int status;                         // LOG_ARGUMENT_ACCEPTED or the exit status
    std::vector<std::string> program;   // what the program is given after its name
    std::string out;                    // standard output
};

}  // namespace

TEST_F(ProgramArguments, PathsAreNeverOptionsAndOptionsBeforeTheLogCountAfterIt)
{
    const int OK = LOG_ARGUMENT_ACCEPTED;
    const Case cases[] = {
        {{"KZ.LOG"}, OK, {"KZ.LOG"}, ""},
        {{"KZ.LOG", "/S1"}, OK, {"KZ.LOG", "/S1"}, ""},
        {{"/S1", "KZ.LOG"}, OK, {"KZ.LOG", "/S1"}, ""},
        {{"/s2", "/S1", "KZ.LOG", "/S0"}, OK, {"KZ.LOG", "/s2", "/S1", "/S0"}, ""},
        {{"@/KZ.LOG"}, OK, {"@/KZ.LOG"}, ""},
        {{"/S1", "@/KZ.LOG", "/S2"}, OK, {"@/KZ.LOG", "/S1", "/S2"}, ""},
        // Only options: the first is the log as well, as on DOS, and names no file.
        {{"/S1"}, 1, {}, "Onbekend bestand /S1\n"},
        {{"/S1", "/s2"}, 1, {}, "Onbekend bestand /S1\n"},
        {{"/S1", "/X"}, 1, {}, "Onbekende optie /X\n"},
        {{"/"}, 1, {}, "Onbekend bestand /\n"},
        // The first option the program would refuse is refused before the log is looked at.
        {{"/X", "KZ.LOG"}, 1, {}, "Onbekende optie /X\n"},
        {{"/S1", "GEEN.LOG", "/Y", "/X"}, 1, {}, "Onbekende optie /Y\n"},
        {{"@/GEEN.LOG", "/X"}, 1, {}, "Onbekende optie /X\n"},
        // Redirected, a name keeps every byte.
        {{"x\x1b]0;X\x07.log"}, 1, {}, "Onbekend bestand x\x1b]0;X\x07.log\n"},
        // A directory that exists is a path, whatever it looks like.
        {{"/tmp"}, 1, {}, "Onbekend bestand /tmp\n"},
        {{"/S1", "/tmp"}, 1, {}, "Onbekend bestand /tmp\n"},
        {{"MAP"}, 1, {}, "Onbekend bestand MAP\n"},
        // A second "/" makes a path, also at once.
        {{"//GEEN.LOG"}, 1, {}, "Onbekend bestand //GEEN.LOG\n"},
        {{"@/GEEN.LOG"}, 1, {}, "Onbekend bestand @/GEEN.LOG\n"},
        {{"/S1", "GEEN.LOG"}, 1, {}, "Onbekend bestand GEEN.LOG\n"},
        // Paths after the log are not options either; the program ignores them.
        {{"KZ.LOG", "@/MAP", "/S2", "tekst"}, OK, {"KZ.LOG", "/S2"}, ""},
    };
    for (const Case &k : cases) {
        std::string shown;
        for (const std::string &a : k.args) shown += " " + a;
        SCOPED_TRACE(shown);
        std::vector<std::string> storage = {"pagino"};
        for (const std::string &a : k.args) storage.push_back(expand(a));
        std::vector<char *> argv;
        for (std::string &s : storage) argv.push_back(&s[0]);
        argv.push_back(nullptr);
        int argc = (int)storage.size();
        vpc_provide_file("", -1);
        ::testing::internal::CaptureStdout();
        const int status = check_log_argument(argc, argv.data());
        fflush(stdout);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), expand(k.out));
        EXPECT_EQ(status, k.status);
        if (status != OK) continue;
        std::vector<std::string> given;
        for (int i = 1; i < argc; ++i) given.push_back(argv[(size_t)i]);
        std::vector<std::string> expected;
        for (const std::string &a : k.program) expected.push_back(expand(a));
        // A log from the root reaches the program without its "/", opened already.
        if (!expected.empty() && expected[0].compare(0, dir_.size(), dir_) == 0) {
            expected[0].erase(0, 1);
            if (access(("/" + expected[0]).c_str(), F_OK) == 0) {
                EXPECT_GE(vpc_provided_file(expected[0]), 0);
            }
        }
        EXPECT_EQ(given, expected);
        EXPECT_EQ(argv[(size_t)argc], nullptr);
    }
}

namespace {

// What standard input is while the log is checked.
enum class Input { pipe, file, terminal, closed };

struct PipedCase {
    std::vector<std::string> args;
    Input input;
    int status;
    std::vector<std::string> program;   // what the program is given after its name
    std::string out;
};

// The bytes the program reads when it opens the log by the name it was given.
std::string read_as_the_program(const std::string &name)
{
    const int fd = vpc_provided_file(name);
    if (fd < 0) return "<not provided>";
    std::string bytes;
    char buffer[256];
    ssize_t n;
    off_t at = 0;
    while ((n = pread(fd, buffer, sizeof buffer, at)) > 0) {
        bytes.append(buffer, (size_t)n);
        at += n;
    }
    return bytes;
}

}  // namespace

// A log through a pipe is read to its end and handed to the program as a copy it can seek
// in, under the name given; "-" is standard input. Keys still come from the terminal, so a
// terminal on standard input is no log, as before.
TEST_F(ProgramArguments, ALogThroughAPipeIsReadIntoMemoryAndHandedOverAsThat)
{
    const std::string log = "\x0C" "Pagina een\x0C" "Pagina twee";
    ASSERT_EQ(mkfifo("PIJP.LOG", 0600), 0);
    const int OK = LOG_ARGUMENT_ACCEPTED;
    const PipedCase cases[] = {
        {{"-"}, Input::pipe, OK, {"-"}, ""},
        {{"/S1", "-", "/S2"}, Input::pipe, OK, {"-", "/S1", "/S2"}, ""},
        {{"/dev/stdin"}, Input::pipe, OK, {"dev/stdin"}, ""},
        {{"/proc/self/fd/0", "/S1"}, Input::pipe, OK, {"proc/self/fd/0", "/S1"}, ""},
        // A named pipe is anyone's to write and may never end: refused as before, data or not.
        {{"PIJP.LOG"}, Input::pipe, 1, {}, "Onbekend bestand PIJP.LOG\n"},
        {{"-"}, Input::file, OK, {"-"}, ""},
        {{"-"}, Input::terminal, 1, {}, "Onbekend bestand -\n"},
        {{"/dev/stdin"}, Input::terminal, 1, {}, "Onbekend bestand /dev/stdin\n"},
        {{"-"}, Input::closed, 1, {}, "Onbekend bestand -\n"},
        {{"-", "/X"}, Input::pipe, 1, {}, "Onbekende optie /X\n"},
    };
    const int saved_input = dup(STDIN_FILENO);
    ASSERT_GE(saved_input, 0);
    for (const PipedCase &k : cases) {
        std::string shown;
        for (const std::string &a : k.args) shown += " " + a;
        SCOPED_TRACE(shown + " input " + std::to_string((int)k.input));
        // The named pipe holds the log, its writer gone: it would give its bytes and end.
        const int fifo_reader = open("PIJP.LOG", O_RDONLY | O_NONBLOCK);
        const int fifo_writer = open("PIJP.LOG", O_WRONLY);
        ASSERT_EQ(::write(fifo_writer, log.data(), log.size()), (ssize_t)log.size());
        close(fifo_writer);
        int input = -1, terminal_master = -1;
        if (k.input == Input::pipe) {
            int p[2];
            ASSERT_EQ(pipe(p), 0);
            ASSERT_EQ(::write(p[1], log.data(), log.size()), (ssize_t)log.size());
            close(p[1]);
            input = p[0];
        } else if (k.input == Input::file) {
            write("STDIN.LOG", log);
            input = open("STDIN.LOG", O_RDONLY);
        } else if (k.input == Input::terminal) {
            ASSERT_EQ(openpty(&terminal_master, &input, nullptr, nullptr, nullptr), 0);
        }
        if (input >= 0) {
            dup2(input, STDIN_FILENO);
            close(input);
        } else {
            close(STDIN_FILENO);
        }
        std::vector<std::string> storage = {"pagino"};
        for (const std::string &a : k.args) storage.push_back(a);
        std::vector<char *> argv;
        for (std::string &s : storage) argv.push_back(&s[0]);
        argv.push_back(nullptr);
        int argc = (int)storage.size();
        vpc_provide_file("", -1);
        LogArgument facts;
        ::testing::internal::CaptureStdout();
        const int status = check_log_argument(argc, argv.data(), &facts);
        fflush(stdout);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), k.out);
        dup2(saved_input, STDIN_FILENO);
        close(fifo_reader);
        if (terminal_master >= 0) close(terminal_master);
        EXPECT_EQ(status, k.status);
        if (status != OK) continue;
        std::vector<std::string> given;
        for (int i = 1; i < argc; ++i) given.push_back(argv[(size_t)i]);
        EXPECT_EQ(given, k.program);
        EXPECT_EQ(facts.given, k.args[k.args[0] == "/S1" ? 1 : 0]);
        EXPECT_EQ(facts.piped, k.input == Input::pipe);
        EXPECT_EQ(read_as_the_program(given[0]), log);
    }
    close(saved_input);
}

// The log named from the root is the file as given: the program opens it by the name it is
// handed even in a working directory that is gone, and not a file of that name there.
TEST_F(ProgramArguments, ALogFromTheRootIsTheFileGivenWhereverTheProgramRuns)
{
    ASSERT_EQ(mkdir((dir_ + "/weg").c_str(), 0755), 0);
    ASSERT_EQ(chdir((dir_ + "/weg").c_str()), 0);
    ASSERT_EQ(rmdir((dir_ + "/weg").c_str()), 0);
    std::string path = dir_ + "/KZ.LOG";
    std::vector<char *> argv = {(char *)"pagino", &path[0], nullptr};
    int argc = 2;
    ASSERT_EQ(check_log_argument(argc, argv.data()), LOG_ARGUMENT_ACCEPTED);
    ASSERT_EQ(argc, 2);
    EXPECT_NE(argv[1][0], '/');
    FILE *f = fopen(argv[1], "rb");
    ASSERT_NE(f, nullptr);
    char buf[64] = {};
    const size_t n = fread(buf, 1, sizeof buf, f);
    fclose(f);
    EXPECT_EQ(std::string(buf, n), "\x0C" "Pagina een");
    // Opened again, from its start.
    f = fopen(argv[1], "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fgetc(f), 0x0C);
    fclose(f);
    EXPECT_EQ(chdir(dir_.c_str()), 0);
}

// On a terminal a name in a message loses its control characters.
TEST(MessageText, ControlCharactersBecomeQuestionMarks)
{
    struct Case { const char *text, *shown; } cases[] = {
        {"KZ.LOG", "KZ.LOG"},
        {"\x1b]0;X\x07\x1b[2Jx.log", "?]0;X??[2Jx.log"},
        {"a\tb\nc\rd\x7f", "a?b?c?d?"},
        {"caf\xc3\xa9.log", "caf\xc3\xa9.log"},         // UTF-8 stays
        {"\xc2\x9b" "2J", "?2J"},                         // U+009B, CSI
        {"caf\xe9.log", "caf\xe9.log"},                   // Latin-1 stays
        {"\x9b" "2J \x85", "?2J ?"},                       // C1 controls of an 8-bit set
        {"\xe2\x82\xac \xf0\x9f\x98\x80", "\xe2\x82\xac \xf0\x9f\x98\x80"},
    };
    for (const Case &k : cases) EXPECT_EQ(without_controls(k.text), k.shown) << k.text;
    // Not a terminal: as it is.
    FILE *f = tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(message_text("\x1b[2J", f), "\x1b[2J");
    fclose(f);
}
