// Every text the Linux programs write, run twice: in the C locale (LANGUAGE=en is ignored
// there) it is the Dutch, byte for byte as it always was; in an English locale with
// LANGUAGE=en it is English, with no Dutch word left, and the exit status is the same.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/texts/dutch_words.h"

namespace {

struct Outcome {
    std::string out, err;
    int status = -1;
};

// A scratch directory, the working directory of every run, with the cases' small files.
class Scratch {
public:
    Scratch()
    {
        char pattern[] = "/tmp/kz-texts-XXXXXX";
        dir_ = mkdtemp(pattern);
    }
    ~Scratch() { (void)!system(("rm -rf '" + dir_ + "'").c_str()); }
    const std::string &dir() const { return dir_; }
    void write(const std::string &name, const std::string &bytes, mode_t mode = 0644) const
    {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        chmod(path.c_str(), mode);
    }

private:
    std::string dir_;
};

// program run in dir with the settings (NAME=value) and nothing of the caller's locale.
Outcome run(const std::string &dir, const std::vector<std::string> &argv, const std::vector<std::string> &settings)
{
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        for (const char *name : {"LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG", "LANGUAGE", "LINKORA_MACHINE",
                                 "LINKORA_TIME", "SCHERM"}) {
            unsetenv(name);
        }
        for (const std::string &s : settings) putenv(strdup(s.c_str()));
        dup2(out[1], 1);
        dup2(err[1], 2);
        const int nothing = open("/dev/null", O_RDONLY);
        dup2(nothing, 0);
        close(out[0]);
        close(err[0]);
        if (chdir(dir.c_str()) != 0) _exit(126);
        std::vector<char *> args;
        for (const std::string &a : argv) args.push_back(strdup(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    Outcome o;
    struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open_ends = 2;
    while (open_ends > 0) {
        if (poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_ends;
            } else {
                (i == 0 ? o.out : o.err).append(buf, (size_t)n);
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    o.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return o;
}

const std::vector<std::string> C_LOCALE = {"LANG=C", "LANGUAGE=en"};
const std::vector<std::string> ENGLISH = {"LANG=en_GB.UTF-8", "LANGUAGE=en"};

// What a run writes: both streams, as "1:" and "2:" lines in the order of the streams.
std::string written(const Outcome &o)
{
    return "1:" + o.out + "2:" + o.err;
}

struct Case {
    const char *program;                 // a PATH define's program
    std::vector<std::string> args;
    std::vector<std::string> settings;   // beside the locale's
    std::string dutch;                   // written(): "1:<stdout>2:<stderr>"
    std::string english;
    int status;
    bool prefix_only = false;            // a long text: its beginning, and no Dutch word in it all
};

void check(const Scratch &scratch, const Case &c)
{
    std::vector<std::string> argv = {c.program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const std::string label = ::testing::PrintToString(argv) + " " + ::testing::PrintToString(c.settings);
    std::vector<std::string> in_c = C_LOCALE, in_english = ENGLISH;
    in_c.insert(in_c.end(), c.settings.begin(), c.settings.end());
    in_english.insert(in_english.end(), c.settings.begin(), c.settings.end());
    const Outcome dutch = run(scratch.dir(), argv, in_c);
    const Outcome english = run(scratch.dir(), argv, in_english);
    EXPECT_EQ(dutch.status, c.status) << label;
    EXPECT_EQ(english.status, c.status) << label;
    if (c.prefix_only) {
        EXPECT_EQ(written(dutch).substr(0, c.dutch.size()), c.dutch) << label;
        EXPECT_EQ(written(english).substr(0, c.english.size()), c.english) << label;
    } else {
        EXPECT_EQ(written(dutch), c.dutch) << label;
        EXPECT_EQ(written(english), c.english) << label;
    }
    EXPECT_EQ(dutch_words(written(english)), std::vector<std::string>{}) << label << "\n" << written(english);
}

bool english_locale_present()
{
    return run("/", {"/usr/bin/locale", "-a"}, {}).out.find("en_GB.utf8") != std::string::npos;
}

class Texts : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!english_locale_present()) GTEST_SKIP() << "no en_GB.UTF-8 locale (scripts/bootstrap test makes it)";
    }
    Scratch scratch;
};

TEST_F(Texts, HelpAndRefusedOptions)
{
    const Case cases[] = {
        {PAGINO_PATH, {"--help"}, {}, "1:Gebruik: pagino logbestand [/S0 | /S1 | /S2]\n",
         "1:Usage: pagino logfile [/S0 | /S1 | /S2]\n", 0, true},
        {LINKORA_PATH, {"--help"}, {}, "1:Gebruik: linkora [--alle] [--irq-zoeken]\n",
         "1:Usage: linkora [--alle] [--irq-zoeken]\n", 0, true},
        {VERBINDO_PATH, {"--help"}, {}, "1:Gebruik: verbindo host:poort [logbestand]",
         "1:Usage: verbindo host:port [logfile]", 0, true},
        {PAGINO_PATH, {"--kleur"}, {}, "1:2:pagino: onbekende optie --kleur (zie pagino --help)\n",
         "1:2:pagino: unknown option --kleur (see pagino --help)\n", 1},
        {LINKORA_PATH, {"--x"}, {}, "1:2:linkora: onbekende optie --x (zie linkora --help)\n",
         "1:2:linkora: unknown option --x (see linkora --help)\n", 1},
        {VERBINDO_PATH, {"--x=1"}, {}, "1:2:verbindo: onbekende optie --x=1 (zie verbindo --help)\n",
         "1:2:verbindo: unknown option --x=1 (see verbindo --help)\n", 1},
    };
    for (const Case &c : cases) check(scratch, c);
}

// The language follows the locale the way every gettext program's does.
TEST_F(Texts, TheLocaleChoosesTheLanguage)
{
    struct Choice {
        std::vector<std::string> settings;
        bool english;
    };
    const Choice choices[] = {
        {{}, false},
        {{"LANG=C"}, false},
        {{"LANG=POSIX", "LANGUAGE=en"}, false},
        {{"LANG=nl_NL.ISO-8859-1"}, false},
        {{"LANG=en_GB.UTF-8"}, true},
        {{"LANG=en_GB.UTF-8", "LANGUAGE=nl"}, false},
        {{"LANG=nl_NL.ISO-8859-1", "LANGUAGE=en_US:nl"}, true},
        {{"LC_MESSAGES=en_GB.UTF-8"}, true},
        {{"LANG=en_GB.UTF-8", "LC_ALL=C"}, false},
        {{"LANG=C.UTF-8", "LANGUAGE=en"}, true},
    };
    for (const Choice &c : choices) {
        const Outcome o = run(scratch.dir(), {PAGINO_PATH, "--x"}, c.settings);
        EXPECT_EQ(o.err, c.english ? "pagino: unknown option --x (see pagino --help)\n"
                                   : "pagino: onbekende optie --x (zie pagino --help)\n")
            << ::testing::PrintToString(c.settings);
    }
}

}  // namespace
