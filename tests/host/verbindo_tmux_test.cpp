// verbindo in a real terminal (tmux, 80x25) against the test host on 127.0.0.1: a session
// with keys sent, its log equal to what the host sent and shown by pagino as verbindo showed
// it, telnet with parity, and the ways a session fails or ends: a refused call, an unknown
// host, a host that never answers, a log that exists or cannot be made, the carrier lost mid
// page, SIGTERM mid page. Each time the message, the exit status, the terminal given back.
#include <gtest/gtest.h>
#include <locale.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/host/tmux_support.h"
#include "tests/testhost/testhost_client.h"
#include "tests/testhost/videotex_host.h"

namespace {

const std::string SOURCE_DIR = getenv("KZ_SOURCE_DIR") != nullptr ? getenv("KZ_SOURCE_DIR") : ".";
const std::string DEMO_LOG = SOURCE_DIR + "/samples/demo.log";
const std::string VERBINDO = VERBINDO_PATH;
const std::string PAGINO = PAGINO_PATH;

std::string verbindo(const std::string &args) { return quote(VERBINDO) + " " + args + " >out.txt 2>err.txt"; }

std::string seven_bit(std::string s)
{
    for (char &c : s) c = (char)(c & 0x7F);
    return s;
}

// Waits for the condition, up to a minute and a half of nothing more to wait for: finding
// the modem alone takes the program a few seconds, a host that never answers a minute.
bool settle(const std::function<bool()> &condition, int seconds = 90)
{
    for (int i = 0; i < seconds * 20; ++i) {
        if (condition()) return true;
        usleep(50000);
    }
    return condition();
}

// The pane once two looks a fifth of a second apart agree.
std::vector<std::string> steady_lines(const Tmux &t)
{
    std::vector<std::string> last = t.lines();
    for (int i = 0; i < 50; ++i) {
        usleep(200000);
        std::vector<std::string> now = t.lines();
        if (now == last) return now;
        last = now;
    }
    return last;
}

// Rows 1 to 23: the page and the frame beside it, without the banner's clock and notice
// and without the status line, which differ between the two programs.
std::vector<std::string> page_rows(const std::vector<std::string> &pane)
{
    std::vector<std::string> rows;
    for (size_t r = 1; r < 24 && r < pane.size(); ++r) rows.push_back(pane[r]);
    return rows;
}

bool has_line(const Tmux &t, const std::string &needle) { return t.text().find(needle) != std::string::npos; }

void expect_terminal_back(const Tmux &t, const std::string &exit_line)
{
    ASSERT_TRUE(settle([&] { return has_line(t, exit_line); })) << t.text();
    EXPECT_NE(t.text().find(exit_line + " TTY=same"), std::string::npos) << t.text();
    EXPECT_EQ(t.show("#{alternate_on} #{cursor_flag}"), "0 1");
}

class VerbindoInTmux : public ::testing::Test {
protected:
    void SetUp() override { setlocale(LC_CTYPE, "C.UTF-8"); }
    TempDir dir;
};

TEST_F(VerbindoInTmux, ASessionShowsThePagesTheKeysChooseAndItsLogIsWhatPaginoShows)
{
    auto pages = test_host_pages_of_log(read_whole_file(DEMO_LOG));
    TestHostProcess host({"--pages", DEMO_LOG, "--bps", "9600"});
    Tmux t(dir.path(), verbindo(host.address() + " SESSIE.LOG /B9600"));
    auto log_is_sent = [&] { return dir.read("SESSIE.LOG") == host.sent() && !host.sent().empty(); };
    ASSERT_TRUE(settle([&] { return has_line(t, "Pagina 1: inhoud") && log_is_sent(); })) << t.text();
    EXPECT_NE(t.text().find("Verbonden 9600"), std::string::npos) << t.text();

    std::vector<std::vector<std::string>> shown;
    t.keys("'*' 3");
    ASSERT_TRUE(settle([&] { return host.sent().size() == pages[1].size() + 2 && log_is_sent(); }));
    shown.push_back(steady_lines(t));
    t.keys("Enter");
    ASSERT_TRUE(settle([&] { return has_line(t, "Pagina 3:") && host.sent().size() == pages[1].size() + 2 + pages[3].size() && log_is_sent(); })) << t.text();
    shown.push_back(steady_lines(t));
    t.keys("'#'");
    ASSERT_TRUE(settle([&] { return has_line(t, "Pagina 4:") && log_is_sent() && host.sent().size() > pages[1].size() + 2 + pages[3].size() + pages[4].size() - 1; })) << t.text();
    shown.push_back(steady_lines(t));
    t.keys("F3");
    expect_terminal_back(t, "EXIT=0");
    EXPECT_EQ(dir.read("err.txt"), "");
    // What the host heard: the keys as typed, Enter and # as the send key.
    EXPECT_EQ(host.received(), "*3\x5F\x5F");
    const std::string log = dir.read("SESSIE.LOG");
    EXPECT_EQ(log, host.sent());
    EXPECT_EQ(log, pages[1] + "*3" + pages[3] + pages[4]);

    // pagino on the log: the same pages, page for page.
    Tmux p(dir.path(), quote(PAGINO) + " SESSIE.LOG 2>perr.txt");
    for (size_t i = 0; i < shown.size(); ++i) {
        if (i > 0) p.keys("F8");
        const std::vector<std::string> want = page_rows(shown[i]);
        EXPECT_TRUE(settle([&] { return page_rows(p.lines()) == want; }, 10)) << "page " << i + 1 << "\n" << p.text();
    }
    p.keys("F3");
    expect_terminal_back(p, "EXIT=0");
}

TEST_F(VerbindoInTmux, TelnetWithParityLogsTheSevenBitDataAndNothingOfTelnet)
{
    auto pages = test_host_pages_of_log(read_whole_file(DEMO_LOG));
    TestHostProcess host({"--pages", DEMO_LOG, "--telnet", "--parity"});
    // At the top speed: a host that runs late must find the UART still asking for service.
    Tmux t(dir.path(), verbindo("--telnet " + host.address() + " T.LOG /B115200"));
    ASSERT_TRUE(settle([&] { return has_line(t, "Pagina 1: inhoud") && dir.read("T.LOG") == seven_bit(pages[1]); })) << t.text();
    t.keys("'#'");
    ASSERT_TRUE(settle([&] { return has_line(t, "Pagina 2:") && dir.read("T.LOG") == pages[1] + pages[2]; })) << t.text();
    t.keys("F3");
    expect_terminal_back(t, "EXIT=0");
    EXPECT_EQ(dir.read("T.LOG"), host.sent());
    // The telnet client asked for suppress-go-ahead first.
    EXPECT_EQ(host.received().substr(0, 3), "\xff\xfd\x03");
}

TEST_F(VerbindoInTmux, CallsThatFailSayWhyEndWithStatusTwoAndLeaveNoLog)
{
    TestHostProcess refusing({"--refuse"});
    struct Case {
        std::string number;
        std::string out;
    } cases[] = {
        {refusing.address(), "Geen verbinding met " + refusing.address() + "\n" + refusing.address() + " weigert de verbinding\n"},
        // An empty label is refused by the resolver itself: no query leaves this machine.
        {"geen..host:23", "Geen verbinding met geen..host:23\nOnbekende host: geen..host\n"},
    };
    for (const Case &c : cases) {
        Tmux t(dir.path(), verbindo(c.number + " MISLUKT.LOG"));
        expect_terminal_back(t, "EXIT=2");
        EXPECT_EQ(dir.read("out.txt"), c.out) << c.number;
        EXPECT_EQ(dir.read("err.txt"), "") << c.number;
        struct stat st;
        EXPECT_NE(stat((dir.path() + "/MISLUKT.LOG").c_str(), &st), 0) << c.number;
    }
}

TEST_F(VerbindoInTmux, AHostThatNeverAnswersIsNoAnswerAfterAMinute)
{
    TestHostProcess host({"--never-accept", "--lifetime", "200"});
    const time_t started = time(nullptr);
    Tmux t(dir.path(), verbindo(host.address()));
    ASSERT_TRUE(settle([&] { return has_line(t, "Kiezen"); })) << t.text();
    expect_terminal_back(t, "EXIT=2");
    EXPECT_EQ(dir.read("out.txt"), "Geen antwoord van " + host.address() + "\n");
    // Not before the modem's minute (a busy machine only makes it later).
    EXPECT_GE(time(nullptr) - started, 60);
}

TEST_F(VerbindoInTmux, ALogThatExistsOrCannotBeMadeIsRefusedBeforeAnythingIsDialled)
{
    TestHostProcess host({"--pages", DEMO_LOG, "--lifetime", "30"});
    dir.write("OUD.LOG", "van gisteren");
    struct Case {
        std::string log;
        std::string out;
    } cases[] = {
        {"OUD.LOG", "Het logbestand OUD.LOG bestaat al\n"},
        {"GEEN/MAP.LOG", "Het logbestand GEEN/MAP.LOG kan niet worden aangemaakt\n"},
        // A path from the root is named as given, with an option after it or not.
        {dir.path() + "/OUD.LOG", "Het logbestand " + dir.path() + "/OUD.LOG bestaat al\n"},
        {dir.path() + "/OUD.LOG /B9600", "Het logbestand " + dir.path() + "/OUD.LOG bestaat al\n"},
        {dir.path() + "/GEEN/MAP.LOG", "Het logbestand " + dir.path() + "/GEEN/MAP.LOG kan niet worden aangemaakt\n"},
        // An option the program does not know is still refused first.
        {dir.path() + "/OUD.LOG /X", "Onbekende optie /X\n"},
    };
    for (const Case &c : cases) {
        Tmux t(dir.path(), verbindo(host.address() + " " + c.log));
        expect_terminal_back(t, "EXIT=1");
        EXPECT_EQ(dir.read("out.txt"), c.out);
    }
    EXPECT_EQ(dir.read("OUD.LOG"), "van gisteren");
    // Nobody called the host: the first caller is still served its first page from the
    // start (paced bytes may come more than one at a time).
    LoopbackCaller caller(host.port());
    EXPECT_EQ(caller.read_at_least(1).substr(0, 1), "\f");
}

TEST_F(VerbindoInTmux, TheCarrierLostMidPageKeepsThePageAndTheLogUntilF3)
{
    auto pages = test_host_pages_of_log(read_whole_file(DEMO_LOG));
    const size_t cut = pages[1].size() / 2;
    TestHostProcess host({"--pages", DEMO_LOG, "--bps", "0", "--cut", std::to_string(cut)});
    Tmux t(dir.path(), verbindo(host.address() + " HALF.LOG /B2400"));
    ASSERT_TRUE(settle([&] { return has_line(t, "Verbinding verbroken"); })) << t.text();
    EXPECT_NE(t.text().find("Pagina 1: inhoud"), std::string::npos) << t.text();
    ASSERT_TRUE(settle([&] { return dir.read("HALF.LOG").size() == cut; }));
    EXPECT_EQ(dir.read("HALF.LOG"), pages[1].substr(0, cut));
    t.keys("F3");
    expect_terminal_back(t, "EXIT=0");
    EXPECT_EQ(dir.read("HALF.LOG"), host.sent());
}

TEST_F(VerbindoInTmux, SigtermMidPageGivesTheTerminalBackWithTheLogWrittenOut)
{
    TestHostProcess host({"--pages", DEMO_LOG, "--bps", "1200"});
    Tmux t(dir.path(), "sh -c " + quote("echo $$ > pid; exec " + verbindo(host.address() + " STOP.LOG")));
    // Mid page: the log has been written out (once a second) past the page's first rows.
    ASSERT_TRUE(settle([&] { return dir.read("STOP.LOG").size() > 100; })) << t.text();
    const size_t written = dir.read("STOP.LOG").size();
    ASSERT_LT(written, host.sent().size() + 1);
    run_command("kill -TERM " + dir.read("pid"));
    expect_terminal_back(t, "EXIT=143");
    EXPECT_EQ(dir.read("err.txt"), "verbindo: afgebroken door SIGTERM\n");
    // Everything the program took is in the log: what the host has sent so far, from its
    // start, at least what was written out before the signal (the rest came since).
    const std::string log = dir.read("STOP.LOG"), sent = host.sent();
    EXPECT_GE(log.size(), written);
    EXPECT_EQ(sent.compare(0, log.size(), log), 0);
    EXPECT_LT(log.size(), test_host_pages_of_log(read_whole_file(DEMO_LOG))[1].size());
}

}  // namespace
