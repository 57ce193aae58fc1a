// The programs' screens in English in a real terminal (tmux), and in Dutch in C: the status
// line and notices of each of PAGINO's layouts, the window's too-small message, VERBINDO's
// status lines while it seeks the modem and dials, and its message after a refused call.
#include <arpa/inet.h>
#include <locale.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "tests/host/tmux_support.h"
#include "tests/texts/dutch_words.h"

namespace {

const char ENGLISH[] = "LANG=en_GB.UTF-8 LANGUAGE=en";
const char DUTCH[] = "LANG=C.UTF-8";

std::string command(const char *language, const char *program, const std::string &args)
{
    return std::string("env ") + language + " " + quote(program) + " " + args + " >out.txt 2>err.txt";
}

std::string row(const Tmux &t, size_t n)
{
    const std::vector<std::string> lines = t.lines();
    return n < lines.size() ? lines[n] : "";
}

class ScreensInTmux : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!tmux_installed()) GTEST_SKIP() << NO_TMUX;
        if (run_command("locale -a").find("en_GB.utf8") == std::string::npos) {
            GTEST_SKIP() << "no en_GB.UTF-8 locale (scripts/bootstrap test makes it)";
        }
        setlocale(LC_CTYPE, "C.UTF-8");
    }
};

TEST_F(ScreensInTmux, EachLayoutOfPaginoHasItsStatusLineAndNoticeInTheLocalesLanguage)
{
    struct Case {
        const char *language, *option;
        size_t notice_row;
        const char *status, *notice;
    } cases[] = {
        {ENGLISH, "/S0", 0, " F3=Quit  F7/PgUp=Back  F8/PgDn=Next", "Log"},
        {ENGLISH, "/S2", 0, " F3=Quit  F7/PgUp=Back  F8/PgDn=Next", "Log replay"},
        {DUTCH, "/S0", 0, " F3=Einde  F7/PgUp=Terug  F8/PgDn=Verder", "Logboek"},
        {DUTCH, "/S2", 0, " F3=Einde  F7/PgUp=Terug  F8/PgDn=Verder", "Logboek tonen"},
        // The 40-column layout draws every letter double width.
        {ENGLISH, "/S1", 0, "Ｆ３＝Ｑｕｉｔ", "Ｌｏｇ"},
        {DUTCH, "/S1", 0, "Ｆ３＝Ｅｉｎｄｅ", "Ｌｏｇｂｏｅｋ"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.option);
        TempDir dir;
        // An empty page keeps the banner's row free of the page's text.
        dir.write("KZ.LOG", "\x0c");
        Tmux t(dir.path(), command(c.language, PAGINO_PATH, std::string("KZ.LOG ") + c.option));
        ASSERT_TRUE(t.wait_for([&] { return row(t, 24).find(c.status) != std::string::npos; })) << t.text();
        EXPECT_TRUE(t.wait_for([&] { return row(t, c.notice_row).find(c.notice) != std::string::npos; })) << t.text();
        if (c.language == ENGLISH) {
            EXPECT_EQ(dutch_words(row(t, 24)), std::vector<std::string>{}) << t.text();
        }
        t.keys("F3");
        EXPECT_TRUE(t.wait_for_text("EXIT=0")) << t.text();
        EXPECT_EQ(dir.read("err.txt"), "");
    }
}

TEST_F(ScreensInTmux, TheTooSmallWindowIsToldInEnglish)
{
    TempDir dir;
    dir.write("KZ.LOG", "\x0c");
    Tmux t(dir.path(), command(ENGLISH, PAGINO_PATH, "KZ.LOG"));
    ASSERT_TRUE(t.wait_for_text("F3=Quit")) << t.text();
    t.tmux("resize-window -x 60 -y 25");
    EXPECT_TRUE(t.wait_for_text("The window is too small.")) << t.text();
    EXPECT_TRUE(t.wait_for_text("It needs 80 columns and 24 rows; this window has 60 and 25.")) << t.text();
    t.keys("F3");
    t.tmux("resize-window -x 80 -y 25");
    EXPECT_TRUE(t.wait_for_text("EXIT=0")) << t.text();
}

// A port bound but not listening refuses every call at once.
class RefusingPort {
public:
    RefusingPort()
    {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        struct sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(bind(fd_, (struct sockaddr *)&a, sizeof a), 0);
        socklen_t n = sizeof a;
        EXPECT_EQ(getsockname(fd_, (struct sockaddr *)&a, &n), 0);
        port_ = ntohs(a.sin_port);
    }
    ~RefusingPort() { close(fd_); }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST_F(ScreensInTmux, VerbindoSeeksDialsAndIsRefusedInTheLocalesLanguage)
{
    struct Case {
        const char *language, *seeking, *dialling, *result;
    } cases[] = {
        {ENGLISH, "Seeking modem on COM1-COM4", " F3=Quit  Dialling: ", "No connection to %s\n%s refuses the connection\n"},
        {DUTCH, "Modem zoeken op COM1-COM4", " F3=Ophangen  Kiezen: ", "Geen verbinding met %s\n%s weigert de verbinding\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.language);
        RefusingPort port;
        TempDir dir;
        Tmux t(dir.path(), command(c.language, VERBINDO_PATH, port.address()));
        // The screen shows either, as fast as the modem is found and the call refused.
        EXPECT_TRUE(t.wait_for([&] {
            const std::string s = row(t, 24);
            return s.find(c.seeking) != std::string::npos || s.find(c.dialling) != std::string::npos ||
                   t.text().find("EXIT=") != std::string::npos;
        })) << t.text();
        ASSERT_TRUE(t.wait_for_text("EXIT=2")) << t.text();
        char expected[256];
        snprintf(expected, sizeof expected, c.result, port.address().c_str(), port.address().c_str());
        EXPECT_EQ(dir.read("out.txt"), expected);
        EXPECT_EQ(dir.read("err.txt"), "");
    }
}

}  // namespace
