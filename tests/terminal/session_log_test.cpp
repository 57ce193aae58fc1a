// The session's log: made new, never over an existing file, written out at every form feed
// and a second after bytes came, and at once for a front that ends the program.
#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "pc/virtual/vpc.h"
#include "terminal/session_log.h"
#include "terminal/terminal_driver.h"
#include "tests/replay/pagino_run.h"

namespace {

class SessionLog : public ::testing::Test {
protected:
    void SetUp() override { vpc_boot(VpcMachine()); }
    std::string on_disk(const std::string &name = "S.LOG")
    {
        std::ifstream in(dir.path() + "/" + name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The descriptor the program writes its log through.
    int log_descriptor(const std::string &name = "S.LOG")
    {
        char real[4096];
        if (realpath((dir.path() + "/" + name).c_str(), real) == nullptr) return -1;
        for (int fd = 3; fd < 1024; ++fd) {
            char target[4096];
            const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target, sizeof target - 1);
            if (n > 0 && std::string(target, (size_t)n) == real) return fd;
        }
        return -1;
    }
    void put(const std::string &bytes)
    {
        for (char c : bytes) session_log_put((uint8_t)c);
    }
    RunDirectory dir;
};

}  // namespace

TEST_F(SessionLog, WrittenOutAtEveryFormFeed)
{
    ASSERT_EQ(session_log_create("S.LOG"), 0);
    EXPECT_EQ(session_log_open(), 1);
    put("kop");
    session_log_tick();
    EXPECT_EQ(on_disk(), "");
    put("\x0C" "pagina");
    EXPECT_EQ(on_disk(), "kop\x0C");
    session_log_close();
    EXPECT_EQ(on_disk(), "kop\x0C" "pagina");
    EXPECT_EQ(session_log_open(), 0);
}

TEST_F(SessionLog, WrittenOutOnceASecondHasPassed)
{
    ASSERT_EQ(session_log_create("S.LOG"), 0);
    put("abc");
    vpc_pass_time(500000);
    session_log_tick();
    EXPECT_EQ(on_disk(), "");
    vpc_pass_time(600000);
    session_log_tick();
    EXPECT_EQ(on_disk(), "abc");
}

TEST_F(SessionLog, FrontsWriteItOutAtOnce)
{
    ASSERT_EQ(session_log_create("S.LOG"), 0);
    put("half a page");
    verbindo_flush_log();
    EXPECT_EQ(on_disk(), "half a page");
}

TEST_F(SessionLog, NeverOverAnExistingFile)
{
    dir.write("OUD.LOG", "eerder");
    EXPECT_EQ(session_log_create("OUD.LOG"), 1);
    EXPECT_EQ(session_log_open(), 0);
    put("x");
    session_log_close();
    EXPECT_EQ(on_disk("OUD.LOG"), "eerder");
    EXPECT_EQ(session_log_create("GEENMAP/S.LOG"), -1);
}

TEST_F(SessionLog, DiscardedWhenNothingCameOfTheSession)
{
    ASSERT_EQ(session_log_create("S.LOG"), 0);
    session_log_discard();
    struct stat st;
    EXPECT_NE(stat((dir.path() + "/S.LOG").c_str(), &st), 0);
}

// Made as a plain file of its own only: a name that is a link (even one to nothing), a FIFO
// or a directory is refused at once, nothing made where a link points.
TEST_F(SessionLog, NeverThroughALinkIntoAFifoOrOverADirectory)
{
    ASSERT_EQ(symlink("DOEL.LOG", (dir.path() + "/LINK.LOG").c_str()), 0);
    ASSERT_EQ(mkfifo((dir.path() + "/FIFO.LOG").c_str(), 0600), 0);
    ASSERT_EQ(mkdir((dir.path() + "/MAP.LOG").c_str(), 0700), 0);
    EXPECT_EQ(session_log_create("LINK.LOG"), -1);
    struct stat st;
    EXPECT_NE(lstat((dir.path() + "/DOEL.LOG").c_str(), &st), 0);
    EXPECT_EQ(session_log_create("FIFO.LOG"), 1);
    EXPECT_EQ(session_log_create("MAP.LOG"), -1);
    EXPECT_EQ(session_log_open(), 0);
}

// A write that fails (here a full disk, as /dev/full is) stops the log: it is told, and
// nothing after it is written.
TEST_F(SessionLog, AFailedWriteIsToldAndEndsTheLog)
{
    ASSERT_EQ(session_log_create("S.LOG"), 0);
    EXPECT_EQ(session_log_failed(), 0);
    put("\x0C" "pagina");
    EXPECT_EQ(session_log_failed(), 0);
    // The log's file now writes into /dev/full, as a disk that has filled.
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    const int log = log_descriptor();
    ASSERT_GE(log, 0);
    ASSERT_GE(dup2(full, log), 0);
    close(full);
    put("\x0C" "meer");
    EXPECT_EQ(session_log_failed(), 1);
    EXPECT_EQ(vpc_write_error(), ENOSPC);
    session_log_close();
    EXPECT_EQ(session_log_failed(), 1);
}
