// The session's log: made new, never over an existing file, written out at every form feed
// and a second after bytes came, and at once for a front that ends the program.
#include <gtest/gtest.h>

#include <sys/stat.h>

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
