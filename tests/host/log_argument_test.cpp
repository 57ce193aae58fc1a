// PAGINO's log argument on Linux before the program sees it: which logs are refused with the
// program's own message, and which arguments are paths rather than DOS options.
#include "pc/host/log_argument.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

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
    c.status = check_log_argument((int)args.size(), argv.data());
    fflush(stdout);
    c.out = ::testing::internal::GetCapturedStdout();
    for (size_t i = 1; i + 1 < argv.size(); ++i) c.argv.push_back(argv[i]);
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
        {"/" + dir.path() + "/KZ.LOG", LOG_ARGUMENT_ACCEPTED, "", "KZ.LOG"},
        {dir.path() + "//KZ.LOG", LOG_ARGUMENT_ACCEPTED, "", "KZ.LOG"},
        // One slash: an option, the program's to refuse.
        {"/GEEN.LOG", LOG_ARGUMENT_ACCEPTED, "", "/GEEN.LOG"},
        {"/S1", LOG_ARGUMENT_ACCEPTED, "", "/S1"},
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
