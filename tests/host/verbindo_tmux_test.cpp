// verbindo in a real terminal (tmux, 80x25) against the test host on 127.0.0.1: a session
// with keys sent, its log equal to what the host sent and shown by pagino as verbindo showed
// it, telnet with parity, and the ways a session fails or ends: a refused call, an unknown
// host, a host that never answers, a log that exists or cannot be made, the carrier lost mid
// page, SIGTERM mid page. Each time the message, the exit status, the terminal given back.
#include <gtest/gtest.h>
#include <ctype.h>
#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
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

// The first `n` characters of UTF-8 text.
std::string first_characters(const std::string &text, size_t n)
{
    size_t i = 0;
    for (; i < text.size() && n > 0; --n) {
        ++i;
        while (i < text.size() && ((unsigned char)text[i] & 0xC0) == 0x80) ++i;
    }
    return text.substr(0, i);
}

// Rows 1 to 23: the page and the frame beside it, without the banner's clock and notice,
// the status line and VERBINDO's state right of the page's last three rows, which differ
// between the two programs.
std::vector<std::string> page_rows(const std::vector<std::string> &pane)
{
    std::vector<std::string> rows;
    for (size_t r = 1; r < 24 && r < pane.size(); ++r) rows.push_back(r >= 21 ? first_characters(pane[r], 61) : pane[r]);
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
        // Whatever is there already, named from here or from the root: a FIFO (never waited
        // on), a link to nothing (never followed), a directory.
        {"FIFO.LOG", "Het logbestand FIFO.LOG bestaat al\n"},
        {"LINK.LOG", "Het logbestand LINK.LOG bestaat al\n"},
        {"MAP", "Het logbestand MAP bestaat al\n"},
        {dir.path() + "/MAP", "Het logbestand " + dir.path() + "/MAP bestaat al\n"},
    };
    ASSERT_EQ(mkfifo((dir.path() + "/FIFO.LOG").c_str(), 0600), 0);
    ASSERT_EQ(symlink("DOEL.LOG", (dir.path() + "/LINK.LOG").c_str()), 0);
    ASSERT_EQ(mkdir((dir.path() + "/MAP").c_str(), 0700), 0);
    for (const Case &c : cases) {
        Tmux t(dir.path(), verbindo(host.address() + " " + c.log));
        expect_terminal_back(t, "EXIT=1");
        EXPECT_EQ(dir.read("out.txt"), c.out);
    }
    EXPECT_EQ(dir.read("OUD.LOG"), "van gisteren");
    struct stat st;
    EXPECT_NE(lstat((dir.path() + "/DOEL.LOG").c_str(), &st), 0);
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

// Whether the process is stopped (SIGSTOP has taken hold).
bool stopped(const std::string &pid)
{
    const std::string stat = read_whole_file("/proc/" + pid + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T';
}

// The highest "regel NN" the pane shows (0: none).
int last_row_shown(const Tmux &t)
{
    const std::string text = t.text();
    int last = 0;
    for (size_t at = text.find("regel "); at != std::string::npos; at = text.find("regel ", at + 1)) {
        if (at + 8 <= text.size() && isdigit((unsigned char)text[at + 6]) && isdigit((unsigned char)text[at + 7])) {
            last = std::max(last, atoi(text.substr(at + 6, 2).c_str()));
        }
    }
    return last;
}

std::string row_name(int n) { return std::string("regel ") + (n < 10 ? "0" : "") + std::to_string(n); }

// A signal that ends the program mid-page: the log holds every byte the program had taken,
// also those not yet written out by the second. The program is stopped where a row is on
// its screen that its log on disk lacks; the signal comes while it stands still.
TEST_F(VerbindoInTmux, ASignalMidPageLeavesEveryByteTakenInTheLog)
{
    std::string page = "\\f";
    for (int n = 1; n <= 23; ++n) page += row_name(n) + std::string(30, (char)('a' + n % 26)) + "\\r\\n";
    struct Case {
        const char *name;
        int exit_status;
    } cases[] = {{"TERM", 143}, {"INT", 130}, {"HUP", 129}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = std::string(c.name) + ".LOG";
        TestHostProcess host({"--page", "1=" + page, "--bps", "600"});
        Tmux t(dir.path(), "sh -c " + quote("echo $$ > pid; exec " + verbindo(host.address() + " " + log)));
        ASSERT_TRUE(settle([&] { return dir.read(log).find(row_name(2)) != std::string::npos; })) << t.text();
        std::string pid = dir.read("pid");
        while (!pid.empty() && !isdigit((unsigned char)pid.back())) pid.pop_back();
        int shown = 0;
        std::string written;
        for (int tries = 0; tries < 10; ++tries) {
            // Just after the log is written out, once the screen has a row more.
            const size_t size = dir.read(log).size();
            if (!settle([&] { return dir.read(log).size() > size; }, 30)) break;
            const std::string flushed = dir.read(log);
            settle([&] { return last_row_shown(t) > 0 && flushed.find(row_name(last_row_shown(t))) == std::string::npos; }, 30);
            run_command("kill -STOP " + pid);
            ASSERT_TRUE(settle([&] { return stopped(pid); }));
            shown = last_row_shown(t);
            written = dir.read(log);
            if (shown > 0 && written.find(row_name(shown)) == std::string::npos) break;
            run_command("kill -CONT " + pid);
        }
        run_command(std::string("kill -") + c.name + " " + pid + "; kill -CONT " + pid);
        expect_terminal_back(t, "EXIT=" + std::to_string(c.exit_status));
        EXPECT_EQ(dir.read("err.txt"), std::string("verbindo: afgebroken door SIG") + c.name + "\n");
        const std::string after = dir.read(log), sent = host.sent();
        EXPECT_EQ(sent.compare(0, after.size(), after), 0);
        EXPECT_GE(after.size(), written.size());
        ASSERT_GT(shown, 0) << t.text();
        EXPECT_NE(after.find(row_name(shown)), std::string::npos) << shown << " " << after;
    }
}

// Ctrl-C ends a session as it ends PAGINO: the terminal given back, every byte received in
// the log, status 130; the key itself never reaches the service.
TEST_F(VerbindoInTmux, CtrlCEndsTheSessionWithTheLogComplete)
{
    TestHostProcess host({"--pages", DEMO_LOG, "--bps", "9600"});
    Tmux t(dir.path(), verbindo(host.address() + " C.LOG /B9600"));
    ASSERT_TRUE(settle([&] { return has_line(t, "Pagina 1: inhoud") && dir.read("C.LOG") == host.sent() && !host.sent().empty(); }))
        << t.text();
    t.keys("C-c");
    expect_terminal_back(t, "EXIT=130");
    EXPECT_EQ(dir.read("C.LOG"), host.sent());
    EXPECT_EQ(dir.read("err.txt"), "verbindo: afgebroken door SIGINT\n");
    EXPECT_EQ(host.received(), "");
}

// F2 shows a live page's concealed text (a quiz's answer) and hides it again; the key does
// not reach the service and rings no bell.
TEST_F(VerbindoInTmux, F2ShowsAndHidesConcealedTextOnTheLivePage)
{
    TestHostProcess host({"--page", "1=\\fAntwoord:\\e>42\\r\\nCode:\\eX1234\\eBgroen\\r\\n", "--bps", "9600"});
    Tmux t(dir.path(), verbindo(host.address() + " /B9600"));
    auto shown = [&](bool revealed) {
        return settle([&] {
            const std::string s = t.text();
            return s.find("groen") != std::string::npos && (s.find("Code: 1234 groen") != std::string::npos) == revealed &&
                   (s.find("Antwoord: 42") != std::string::npos) == revealed;
        }, 10);
    };
    EXPECT_TRUE(shown(false)) << t.text();
    t.keys("F2");
    EXPECT_TRUE(shown(true)) << t.text();
    t.keys("F2");
    EXPECT_TRUE(shown(false)) << t.text();
    t.keys("F3");
    expect_terminal_back(t, "EXIT=0");
    EXPECT_EQ(dir.read("err.txt"), "");
    EXPECT_EQ(host.received(), "");
}

// Keys typed while a call is dialled are refused (a bell each) and do not count as time: a
// thousand and more of them leave the call dialling. F3 behind a burst of keys hangs up
// without waiting for them.
TEST_F(VerbindoInTmux, KeysWhileDiallingAreNoClockAndF3GoesBeforeThem)
{
    TestHostProcess host({"--never-accept", "--lifetime", "200"});
    Tmux t(dir.path(), verbindo(host.address()));
    ASSERT_TRUE(settle([&] { return has_line(t, "Kiezen"); })) << t.text();
    const size_t keys = 1500;
    t.keys("-l " + std::string(keys, 'x'));
    ASSERT_TRUE(settle([&] { return dir.read("err.txt").size() == keys; })) << dir.read("err.txt").size();
    EXPECT_EQ(dir.read("err.txt"), std::string(keys, '\a'));
    EXPECT_TRUE(has_line(t, "Kiezen")) << t.text();
    EXPECT_EQ(dir.read("out.txt"), "");
    t.keys("-l " + std::string(3000, 'x') + " \\; send-keys F3");
    expect_terminal_back(t, "EXIT=0");
    EXPECT_EQ(dir.read("out.txt"), "Kiezen afgebroken\n");
    EXPECT_LT(dir.read("err.txt").size(), keys + 3000);
}

// A disk that fills mid-session (a small file system of the test's own): the screen says so
// at once, the session goes on, and at the end the message names the reason, status 1; the
// log holds every byte before the failed write.
TEST_F(VerbindoInTmux, AFullDiskIsToldAtOnceAndAtTheEndAndTheLogKeepsWhatCameBefore)
{
    if (run_command("unshare -rm true 2>&1; echo $?") != "0\n") GTEST_SKIP() << "no user and mount namespaces here";
    std::string capture;
    while (capture.size() < 40000) capture += read_whole_file(DEMO_LOG);
    dir.write("capture.log", capture);
    TestHostProcess host({"--play", dir.path() + "/capture.log", "--bps", "0"});
    mkdir((dir.path() + "/klein").c_str(), 0700);
    const std::string inside = "mount -t tmpfs -o size=16k tmpfs klein && cd klein && " +
                               quote(VERBINDO) + " " + host.address() + " VOL.LOG /B115200 >../out.txt 2>../err.txt; s=$?; " +
                               "cp VOL.LOG ../kept.log; exit $s";
    Tmux t(dir.path(), "unshare -rm sh -c " + quote(inside));
    ASSERT_TRUE(settle([&] { return has_line(t, "Log: fout"); })) << t.text();
    EXPECT_TRUE(has_line(t, "Verbonden 115200")) << t.text();
    ASSERT_TRUE(settle([&] { return host.sent().size() == capture.size(); }));
    t.keys("F3");
    expect_terminal_back(t, "EXIT=1");
    EXPECT_EQ(dir.read("out.txt"),
              "Het logbestand VOL.LOG kon niet verder worden geschreven; het houdt alles van ervoor\n"
              "Reden: de schijf is vol\n");
    const std::string kept = dir.read("kept.log");
    EXPECT_GT(kept.size(), 4096u);
    EXPECT_LT(kept.size(), capture.size());
    EXPECT_EQ(capture.compare(0, kept.size(), kept), 0);
}

// Names and numbers the user typed come back with their control characters as "?" on a
// terminal, so that none of them retitles the window or moves the cursor.
TEST_F(VerbindoInTmux, NamesInMessagesShowTheirControlCharactersAsQuestionMarks)
{
    Tmux t(dir.path(), quote(VERBINDO) + " " + quote("h\x1b]0;TITEL\a:23") + "; echo; " + quote(VERBINDO) +
                           " --line " + quote("/geen\x1b[2J") + " 0201234567");
    ASSERT_TRUE(settle([&] { return has_line(t, "EXIT="); })) << t.text();
    EXPECT_TRUE(has_line(t, "Geen geldig adres \"h?]0;TITEL?:23\"")) << t.text();
    EXPECT_TRUE(has_line(t, "Kan /geen?[2J niet openen")) << t.text();
    EXPECT_EQ(t.show("#{pane_title}").find("TITEL"), std::string::npos);
}

// A service that sends as fast as TCP takes it, at 115200 bit/s with telnet, while the
// program is stopped for 5 ms in every 20 (a loaded machine, a debugger): the far end
// waits, the line's time catches up, and the log is every byte sent.
TEST_F(VerbindoInTmux, ABurstAtTopSpeedToAProgramStoppedNowAndThenLosesNothing)
{
    std::string capture;
    while (capture.size() < 30000) capture += read_whole_file(DEMO_LOG);
    dir.write("capture.log", capture);
    TestHostProcess host({"--play", dir.path() + "/capture.log", "--telnet"});
    Tmux t(dir.path(), "sh -c " + quote("echo $$ > pid; exec " + verbindo("--telnet " + host.address() + " S.LOG /B115200")));
    ASSERT_TRUE(settle([&] { return !dir.read("pid").empty() && has_line(t, "Verbonden 115200"); })) << t.text();
    const pid_t pid = (pid_t)atol(dir.read("pid").c_str());
    std::atomic<bool> done(false);
    std::thread stopper([&] {
        while (!done) {
            kill(pid, SIGSTOP);
            usleep(5000);
            kill(pid, SIGCONT);
            usleep(15000);
        }
    });
    const bool complete = settle([&] { return host.sent().size() == capture.size() && dir.read("S.LOG") == host.sent(); });
    done = true;
    stopper.join();
    kill(pid, SIGCONT);
    ASSERT_TRUE(complete) << dir.read("S.LOG").size() << " of " << capture.size() << "\n" << t.text();
    t.keys("F3");
    expect_terminal_back(t, "EXIT=0");
    EXPECT_EQ(dir.read("S.LOG"), capture);
    EXPECT_EQ(dir.read("out.txt"), "");
}

// A service called by its name from the user's services file: its address, telnet and
// speed as the file gives them; F3 sends its log-off keys first ("#" the send key), and its
// answer is shown and logged before the call is hung up. --diensten lists it with its file.
TEST_F(VerbindoInTmux, AServiceByNameIsCalledWithItsOptionsAndLoggedOffOnF3)
{
    TestHostProcess host({"--page", "1=\\fWelkom bij KZ", "--page", "90=\\fTot ziens", "--telnet"});
    mkdir((dir.path() + "/config").c_str(), 0700);
    mkdir((dir.path() + "/config/kz-videotex").c_str(), 0700);
    const std::string entry = "kz  " + host.address() + " --telnet /B9600 afmelden=*90#";
    dir.write("config/kz-videotex/diensten", "# mijn diensten\n" + entry + "   # met telnet\n");
    const std::string env = "XDG_CONFIG_HOME=" + quote(dir.path() + "/config") + " ";
    Tmux list(dir.path(), env + verbindo("--diensten"));
    expect_terminal_back(list, "EXIT=0");
    EXPECT_EQ(dir.read("out.txt"), entry + "  (" + dir.path() + "/config/kz-videotex/diensten:2)\n");
    Tmux t(dir.path(), env + verbindo("kz K.LOG"));
    ASSERT_TRUE(settle([&] { return has_line(t, "Welkom bij KZ") && has_line(t, "Verbonden 9600"); })) << t.text();
    t.keys("F3");
    expect_terminal_back(t, "EXIT=0");
    EXPECT_NE(host.received().find("*90\x5F"), std::string::npos);
    // The service echoes the keys, then sends its goodbye page.
    EXPECT_EQ(dir.read("K.LOG"), "\fWelkom bij KZ*90\fTot ziens");
}

// With --line on a pseudo-terminal, a modem of the test's own on its other side answers,
// connects, sends a page and then closes its side (the device gone): the carrier is lost,
// said so on the screen, the page and the log kept, and F3 ends the program.
TEST_F(VerbindoInTmux, ALineWhoseOtherSideClosesIsTheCarrierLost)
{
    int master = -1, slave = -1;
    char name[256];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    close(slave);
    // Only this process holds the other side: tmux, started after it, must not.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    const std::string page = "\f\x1b" "CRegel een\r\nRegel twee\r\n";
    std::atomic<bool> closed(false);
    std::thread modem([&] {
        std::string heard;
        for (;;) {
            struct pollfd p = {master, POLLIN, 0};
            if (poll(&p, 1, 60000) <= 0) break;
            char buf[256];
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) {
                if (errno == EIO || n == 0) {
                    usleep(10000);   // no reader yet on the other side
                    continue;
                }
                break;
            }
            heard.append(buf, (size_t)n);
            size_t cr;
            while ((cr = heard.find('\r')) != std::string::npos) {
                const std::string command = heard.substr(0, cr);
                heard.erase(0, cr + 1);
                if (command.find("ATD") != std::string::npos) {
                    const std::string answer = "\r\nCONNECT 1200\r\n" + page;
                    ASSERT_EQ(write(master, answer.data(), answer.size()), (ssize_t)answer.size());
                    usleep(500000);
                    close(master);
                    closed = true;
                    return;
                }
                if (command.find("AT") != std::string::npos) {
                    ASSERT_EQ(write(master, "\r\nOK\r\n", 6), 6);
                }
            }
        }
    });
    Tmux t(dir.path(), verbindo("--line " + std::string(name) + " 0201234567 L.LOG"));
    const bool lost = settle([&] { return has_line(t, "Verbinding verbroken"); });
    modem.join();
    ASSERT_TRUE(lost) << t.text();
    EXPECT_TRUE(closed);
    EXPECT_TRUE(has_line(t, "Regel twee")) << t.text();
    t.keys("F3");
    expect_terminal_back(t, "EXIT=0");
    EXPECT_EQ(dir.read("L.LOG"), page);
}

}  // namespace
