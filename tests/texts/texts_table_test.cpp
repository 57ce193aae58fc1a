// Every text the Linux programs write, run twice: in the C locale (LANGUAGE=en is ignored
// there) it is the Dutch, byte for byte as it always was; in an English locale with
// LANGUAGE=en it is English, with no Dutch word left, and the exit status is the same.
#include <fcntl.h>
#include <libintl.h>
#include <locale.h>
#include <poll.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <sstream>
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
    // The scratch directory's random name is no text of the program's.
    std::string shown = written(english);
    for (size_t at; (at = shown.find(scratch.dir())) != std::string::npos;) shown.replace(at, scratch.dir().size(), "DIR");
    EXPECT_EQ(dutch_words(shown), std::vector<std::string>{}) << label << "\n" << shown;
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
        // The DOS programs' own usage texts, as the Linux programs write them.
        {PAGINO_PATH, {}, {},
         "1:PAGINO : VideoTex logfile replay\n========\n\n     Aanroep: PAGINO logfile {opties}\n\n"
         "     Bijv.  : PAGINO KZ.LOG\n                                 \n"
         "     opties : /S0  scherm met 80 pos., waarvan 40 in gebruik\n"
         "              /S1  scherm met 40 pos., met brede letters en figuren\n"
         "              /S2  scherm met 80 pos., met alleen brede figuren\n2:",
         "1:PAGINO : VideoTex logfile replay\n========\n\n     Usage  : PAGINO logfile {options}\n\n"
         "     E.g.   : PAGINO KZ.LOG\n                                 \n"
         "     options: /S0  screen of 80 col., 40 of them in use\n"
         "              /S1  screen of 40 col., with wide letters and graphics\n"
         "              /S2  screen of 80 col., with wide graphics only\n2:",
         1},
        {PAGINO_PATH, {"--export", "out"}, {}, "1:PAGINO : VideoTex logfile replay\n", "1:PAGINO : VideoTex logfile replay\n",
         1, true},
        {PAGINO_PATH, {"--export"}, {}, "1:2:pagino: --export zonder map (zie pagino --help)\n",
         "1:2:pagino: --export without a directory (see pagino --help)\n", 1},
        {VERBINDO_PATH, {}, {}, "1:VERBINDO : VideoTex terminal\n==========\n\n     Aanroep: verbindo host:poort",
         "1:VERBINDO : VideoTex terminal\n==========\n\n     Usage  : verbindo host:port", 1, true},
    };
    for (const Case &c : cases) check(scratch, c);
}

// PAGINO's messages about its log, the export's final line, --frames and --log, and the
// frame readers' faults with their places.
TEST_F(Texts, PaginosMessages)
{
    scratch.write("kz.log", "\x0cHallo");
    scratch.write("bad.json", "{\"a\":");
    scratch.write("short.raw", "abc");
    scratch.write("bad.tti", "OL,40,x\n");
    mkdir((scratch.dir() + "/map").c_str(), 0755);
    const Case cases[] = {
        {PAGINO_PATH, {"weg.log"}, {}, "1:Onbekend bestand weg.log\n2:", "1:Unknown file weg.log\n2:", 1},
        {PAGINO_PATH, {"map"}, {}, "1:Onbekend bestand map\n2:", "1:Unknown file map\n2:", 1},
        {PAGINO_PATH, {"/X", "kz.log"}, {}, "1:Onbekende optie /X\n2:", "1:Unknown option /X\n2:", 1},
        {PAGINO_PATH, {"--export", "out", "kz.log"}, {}, "1:1 pagina geschreven in out\n2:",
         "1:1 page written in out\n2:", 0},
        {PAGINO_PATH, {"--export", "kz.log/out", "kz.log"}, {},
         "1:2:Kan de map kz.log/out niet maken: een deel van het pad is geen map\n",
         "1:2:Cannot make the folder kz.log/out: Not a directory\n", 1},
        {PAGINO_PATH, {"--frames", "weg"}, {}, "1:Onbekend bestand weg\n2:", "1:Unknown file weg\n2:", 1},
        {PAGINO_PATH, {"--frames=json", "bad.json"}, {},
         "1:2:pagino: bad.json, regel 1, kolom 6: geen JSON: het bestand houdt op waar een waarde hoort "
         "(gelezen als JSON-frame)\n",
         "1:2:pagino: bad.json, line 1, column 6: not JSON: the file ends where a value belongs (read as JSON frame)\n",
         1},
        {PAGINO_PATH, {"--frames=raw", "short.raw"}, {},
         "1:2:pagino: short.raw, lengte 3: een raster heeft 960, 1000 of 1024 bytes (gelezen als raster van 24 of "
         "25 rijen van 40 bytes)\n",
         "1:2:pagino: short.raw, length 3: a grid has 960, 1000 or 1024 bytes (read as grid of 24 or 25 rows of 40 "
         "bytes)\n",
         1},
        {PAGINO_PATH, {"--frames=tti", "bad.tti"}, {},
         "1:2:pagino: bad.tti, regel 1: rij 40 valt buiten de pagina (0 tot en met 29) (gelezen als TTI-pagina)\n",
         "1:2:pagino: bad.tti, line 1: row 40 lies outside the page (0 to 29) (read as TTI page)\n", 1},
        {PAGINO_PATH, {"--frames", "short.raw"}, {},
         "1:2:pagino: van short.raw is het formaat niet te herkennen; noem het met --frames=FORMAAT (raw, ep1, epx, "
         "tti, edittf, json, t42, vdt)\n",
         "1:2:pagino: the format of short.raw is not recognised; name it with --frames=FORMAT (raw, ep1, epx, tti, "
         "edittf, json, t42, vdt)\n",
         1},
        {PAGINO_PATH, {"--frames=xyz", "kz.log"}, {},
         "1:2:pagino: onbekend formaat \"xyz\" bij --frames (wel: raw, ep1, epx, tti, edittf, json, t42, vdt)\n",
         "1:2:pagino: unknown format \"xyz\" with --frames (known: raw, ep1, epx, tti, edittf, json, t42, vdt)\n", 1},
        {PAGINO_PATH, {"--log", "x"}, {}, "1:2:pagino: --log hoort bij --frames (zie pagino --help)\n",
         "1:2:pagino: --log goes with --frames (see pagino --help)\n", 1},
        {PAGINO_PATH, {"--frames", "kz.log", "--log", "kz.log"}, {},
         "1:2:pagino: kz.log bestaat al; --log schrijft alleen een nieuw bestand\n",
         "1:2:pagino: kz.log already exists; --log only writes a new file\n", 1},
        {PAGINO_PATH, {"--frames", "kz.log", "--export", "out2", "--log", "x.log"}, {},
         "1:2:pagino: --log en --export gaan niet samen\n", "1:2:pagino: --log and --export do not go together\n", 1},
    };
    for (const Case &c : cases) check(scratch, c);
    // --log writes a new file: each language's run writes its own.
    const Outcome first = run(scratch.dir(), {PAGINO_PATH, "--frames", "kz.log", "--log", "nieuw.log"}, C_LOCALE);
    EXPECT_EQ(written(first), "1:1 pagina geschreven in nieuw.log\n2:");
    unlink((scratch.dir() + "/nieuw.log").c_str());
    const Outcome again = run(scratch.dir(), {PAGINO_PATH, "--frames", "kz.log", "--log", "nieuw.log"}, ENGLISH);
    EXPECT_EQ(written(again), "1:1 page written in nieuw.log\n2:");
}

// LINKORA's report on a described machine (its form and counting IRQ digit as in Dutch) and
// its refusals of settings.
TEST_F(Texts, LinkorasReportAndSettings)
{
    scratch.write("m.txt", "COM1=9999");
    const std::string file = scratch.dir() + "/m.txt";
    const Case cases[] = {
        {LINKORA_PATH, {}, {"LINKORA_MACHINE=standaard", "LINKORA_TIME=virtual"},
         "1:LINKORA 1.2a : onderzoek van de seriele poorten COM1 tot en met COM4 en de muis\n\n"
         "COM1: UART 16550A (FIFO)  IRQ 2\b3\b4\b4 HAYES MODEM \n"
         "COM2: UART 16450  IRQ 2\b3\b4\b5\b6\b7\b8\b? geen HAYES MODEM \n"
         "COM3: afwezig\nCOM4: afwezig\n\nMUIS: IRQ 3\n2:",
         "1:LINKORA 1.2a : examination of the serial ports COM1 to COM4 and the mouse\n\n"
         "COM1: UART 16550A (FIFO)  IRQ 2\b3\b4\b4 HAYES MODEM \n"
         "COM2: UART 16450  IRQ 2\b3\b4\b5\b6\b7\b8\b? no HAYES MODEM \n"
         "COM3: absent\nCOM4: absent\n\nMOUSE: IRQ 3\n2:",
         0},
        {LINKORA_PATH, {}, {"LINKORA_MACHINE=COM1=16550 COM2=NONE COM3=NONE COM4=NONE MOUSE=NONE", "LINKORA_TIME=virtual"},
         "1:LINKORA 1.2a : onderzoek van de seriele poorten COM1 tot en met COM4 en de muis\n\n"
         "COM1: UART 16550 (GEEN FIFO)  IRQ 2\b3\b4\b5\b6\b7\b8\b? geen HAYES MODEM \n"
         "COM2: afwezig\nCOM3: afwezig\nCOM4: afwezig\n2:",
         "1:LINKORA 1.2a : examination of the serial ports COM1 to COM4 and the mouse\n\n"
         "COM1: UART 16550 (NO FIFO)  IRQ 2\b3\b4\b5\b6\b7\b8\b? no HAYES MODEM \n"
         "COM2: absent\nCOM3: absent\nCOM4: absent\n2:",
         0},
        {LINKORA_PATH, {}, {"LINKORA_MACHINE=COM1=16550A,IRQ=9"},
         "1:2:linkora: LINKORA_MACHINE (geen leesbaar bestand, dus gelezen als beschrijving): COM1: \"IRQ=9\": de IRQ "
         "moet 2 tot en met 7 zijn\n",
         "1:2:linkora: LINKORA_MACHINE (not a readable file, so read as a description): COM1: \"IRQ=9\": the IRQ must "
         "be 2 to 7\n",
         2},
        {LINKORA_PATH, {}, {"LINKORA_MACHINE=" + file},
         "1:2:linkora: LINKORA_MACHINE-bestand " + file + ": COM1: onbekende UART-soort \"9999\" (NONE, 8250, 16450, "
         "16550, 16550A)\n",
         "1:2:linkora: LINKORA_MACHINE file " + file + ": COM1: unknown kind of UART \"9999\" (NONE, 8250, 16450, "
         "16550, 16550A)\n",
         2},
        {LINKORA_PATH, {}, {"LINKORA_MACHINE=" + scratch.dir()},
         "1:2:linkora: LINKORA_MACHINE-bestand " + scratch.dir() + " is geen gewoon bestand\n",
         "1:2:linkora: LINKORA_MACHINE file " + scratch.dir() + " is not a regular file\n", 2},
        {LINKORA_PATH, {}, {"LINKORA_MACHINE=\"abc"},
         "1:2:linkora: LINKORA_MACHINE (geen leesbaar bestand, dus gelezen als beschrijving): aanhalingsteken niet "
         "gesloten\n",
         "1:2:linkora: LINKORA_MACHINE (not a readable file, so read as a description): quotation mark not closed\n", 2},
        {LINKORA_PATH, {}, {"LINKORA_MACHINE=KLOK=1"},
         "1:2:linkora: LINKORA_MACHINE (geen leesbaar bestand, dus gelezen als beschrijving): onbekend onderdeel "
         "\"KLOK\" (COM1 tot en met COM4, MOUSE, PULSE, TIME)\n",
         "1:2:linkora: LINKORA_MACHINE (not a readable file, so read as a description): unknown item \"KLOK\" (COM1 to "
         "COM4, MOUSE, PULSE, TIME)\n",
         2},
        {LINKORA_PATH, {}, {"LINKORA_MACHINE=PULSE="},
         "1:2:linkora: LINKORA_MACHINE (geen leesbaar bestand, dus gelezen als beschrijving): PULSE: geen IRQ "
         "opgegeven\n",
         "1:2:linkora: LINKORA_MACHINE (not a readable file, so read as a description): PULSE: no IRQ given\n", 2},
        {LINKORA_PATH, {}, {"LINKORA_MACHINE=standaard", "LINKORA_TIME=vandaag"},
         "1:2:linkora: LINKORA_TIME=vandaag: geef \"real\" of \"virtual\"\n",
         "1:2:linkora: LINKORA_TIME=vandaag: give \"real\" or \"virtual\"\n", 2},
        {LINKORA_PATH, {"--alle"}, {"LINKORA_MACHINE=standaard"},
         "1:2:linkora: --alle geldt alleen voor de poorten van deze computer, niet met LINKORA_MACHINE\n",
         "1:2:linkora: --alle applies only to the ports of this computer, not with LINKORA_MACHINE\n", 2},
    };
    for (const Case &c : cases) check(scratch, c);
}

// VERBINDO's refusals before it shows its screen.
TEST_F(Texts, VerbindosRefusals)
{
    scratch.write("here.log", "");
    const std::string exists = scratch.dir() + "/here.log", nowhere = scratch.dir() + "/weg/x.log";
    const Case cases[] = {
        {VERBINDO_PATH, {"--line"}, {}, "1:2:verbindo: --line zonder apparaat (zie verbindo --help)\n",
         "1:2:verbindo: --line without a device (see verbindo --help)\n", 1},
        {VERBINDO_PATH, {"127.0.0.1:1", exists}, {}, "1:Het logbestand " + exists + " bestaat al\n2:",
         "1:The log file " + exists + " already exists\n2:", 1},
        {VERBINDO_PATH, {"127.0.0.1:1", nowhere}, {}, "1:Het logbestand " + nowhere + " kan niet worden aangemaakt\n2:",
         "1:The log file " + nowhere + " cannot be created\n2:", 1},
        {VERBINDO_PATH, {"--line", "/dev/null", "123"}, {}, "1:/dev/null is geen seriele poort\n2:",
         "1:/dev/null is not a serial port\n2:", 2},
        {VERBINDO_PATH, {"--line", nowhere, "123"}, {}, "1:Kan " + nowhere + " niet openen: No such file or directory\n2:",
         "1:Cannot open " + nowhere + ": No such file or directory\n2:", 2},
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

// The catalogue as the programs read it, in this process.
class Catalogue : public Texts {
protected:
    void SetUp() override
    {
        Texts::SetUp();
        if (IsSkipped()) return;
        setenv("LANGUAGE", "en", 1);
        ASSERT_NE(setlocale(LC_MESSAGES, "en_GB.UTF-8"), nullptr);
        bindtextdomain(KZ_TEXT_DOMAIN, KZ_LOCALE_BUILD_DIR);
    }
    static const char *english(const char *dutch) { return dgettext(KZ_TEXT_DOMAIN, dutch); }
};

// The texts of the screen's frame in English fit where the Dutch do: the status line of the
// 40-column layouts, the notices beside the banner (9 and 15 columns), the status lines that
// a COM port, a number or a speed follows (as much room left for it as the Dutch leaves).
TEST_F(Catalogue, ScreenTextsFitTheirRoom)
{
    struct Room {
        const char *dutch;
        size_t columns;
    };
    const Room rooms[] = {
        {" F3=Einde  F7/PgUp=Terug  F8/PgDn=Verder", 40}, {"  Logboek", 9}, {"  Logboek tonen", 15},
        {"  Op lijn", 9}, {"  Op de lijn", 15}, {"  Offline", 9}, {"  Zoeken", 9}, {"  Modem zoeken", 15},
        {" Modem zoeken op COM", 40 - 6}, {" F3=Ophangen  Kiezen: ", 22}, {" F3=Einde  Verbinding verbroken", 40},
        // Beside the page, in a window without the status line: a speed or count follows.
        {"Modem zoeken", 18}, {"Kiezen", 18}, {"Verbonden ", 18 - 6}, {"Verbroken", 18}, {"F3=Ophangen", 18},
        {"F3=Einde", 18}, {"Log: fout", 18},
    };
    for (const Room &r : rooms) {
        const std::string shown = english(r.dutch);
        if (!dutch_words(r.dutch).empty()) {
            EXPECT_NE(shown, r.dutch) << "no English for \"" << r.dutch << "\"";
        }
        EXPECT_LE(shown.size(), r.columns) << "\"" << shown << "\"";
        // A notice starts with two blanks: in the centred frame the first lies under the bar.
        EXPECT_EQ(shown.substr(0, 2) == "  ", std::string(r.dutch).substr(0, 2) == "  ") << "\"" << shown << "\"";
    }
    // The connected status line is made of parts: in English, all of them at once take no more
    // room than in Dutch.
    size_t dutch_width = 0, english_width = 0;
    for (const char *part : {" F3=Ophangen", "  Log: fout", "  Verloren: ", "  #=Zenden", "  Verbonden "}) {
        dutch_width += strlen(part);
        english_width += strlen(english(part));
    }
    EXPECT_LE(english_width, dutch_width);
    // The keys as an English user calls them.
    EXPECT_EQ(std::string(english(" F3=Ophangen")) + english("  #=Zenden"), " F3=Quit  #=Send");
    EXPECT_EQ(std::string(english("F3=Ophangen")), "F3=Quit");
    EXPECT_EQ(std::string(english("F3=Einde")), "F3=Quit");
}

// Every English text of the catalogue: ASCII (the screen is code page 437, a terminal may be
// Latin-1) and without a Dutch word.
TEST_F(Catalogue, EveryEnglishTextIsEnglish)
{
    std::ifstream po(std::string(getenv("KZ_SOURCE_DIR")) + "/po/en.po");
    ASSERT_TRUE(po.good());
    std::string line, text;
    bool in_msgstr = false;
    size_t texts = 0;
    auto done = [&] {
        // The export's HTML names its language by its code.
        if (text == "en") text = "English";
        if (!text.empty()) {
            ++texts;
            EXPECT_EQ(dutch_words(text), std::vector<std::string>{}) << text;
            for (unsigned char c : text) EXPECT_LT(c, 0x80) << text;
        }
        text.clear();
    };
    while (std::getline(po, line)) {
        if (line.compare(0, 6, "msgstr") == 0) {
            in_msgstr = true;
            line.erase(0, line.find('"'));
        } else if (line.empty() || line[0] != '"') {
            if (in_msgstr) done();
            in_msgstr = false;
            continue;
        }
        if (in_msgstr && texts > 0) text += line.substr(1, line.size() - 2);
        if (in_msgstr && texts == 0) text = "header";
    }
    done();
    EXPECT_GT(texts, 200u);
}

// The msgids of a template, each with the files it stands in (its "#:" lines).
std::vector<std::pair<std::string, std::string>> template_texts(const std::string &path)
{
    std::vector<std::pair<std::string, std::string>> texts;
    std::ifstream in(path);
    std::string line, files, text;
    bool in_msgid = false;
    auto done = [&] {
        if (!text.empty()) texts.push_back({text, files});
        text.clear();
        files.clear();
        in_msgid = false;
    };
    while (std::getline(in, line)) {
        if (line.compare(0, 3, "#: ") == 0) {
            if (in_msgid) done();
            files += line.substr(3) + " ";
        } else if (line.compare(0, 6, "msgid ") == 0 || line.compare(0, 13, "msgid_plural ") == 0) {
            if (in_msgid) texts.push_back({text, files});
            text.clear();
            in_msgid = true;
            line.erase(0, line.find('"'));
        }
        if (line.empty()) done();
        if (in_msgid && !line.empty() && line[0] == '"') text += line.substr(1, line.size() - 2);
        if (line.compare(0, 6, "msgstr") == 0) done();
    }
    done();
    return texts;
}

// A Dutch text in the sources that no TR marks would stay Dutch in English: every string
// of the sources with a Dutch word in it is in the template, but for the Dutch errno texts
// (English gets strerror's words in their place) and names that are no texts (the export's
// CSS classes, a key's escape sequence).
TEST(Sources, EveryDutchTextIsMarked)
{
    if (system("command -v xgettext >/dev/null 2>&1") != 0) GTEST_SKIP() << "xgettext is not installed (package gettext)";
    const std::string source = getenv("KZ_SOURCE_DIR");
    char dir[] = "/tmp/kz-texts-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string every = std::string(dir) + "/every.pot";
    const std::string extract = "cd '" + source + "' && find common videotex display console replay serial terminal porttest pc "
                                "-path pc/dos -prune -o \\( -name '*.cpp' -o -name '*.h' \\) -print | LC_ALL=C sort | "
                                "xargs xgettext --language=C++ --from-code=UTF-8 --extract-all --no-wrap --omit-header "
                                "--add-location=file --output='" + every + "' 2>/dev/null";
    ASSERT_EQ(system(extract.c_str()), 0);
    std::set<std::string> marked;
    for (const auto &t : template_texts(source + "/po/kz-videotex-tools.pot")) marked.insert(t.first);
    const auto texts = template_texts(every);
    (void)!system(("rm -rf '" + std::string(dir) + "'").c_str());
    EXPECT_GT(texts.size(), marked.size());
    for (const auto &t : texts) {
        if (marked.count(t.first) != 0 || dutch_words(t.first).empty()) continue;
        if (t.second == "pc/texts/error_text.cpp " || t.first.find("scherm") != std::string::npos || t.first == "OM") continue;
        ADD_FAILURE() << t.second << "\"" << t.first << "\" is Dutch and not marked TR (scripts/update-po)";
    }
}

}  // namespace
