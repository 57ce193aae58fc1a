// The Linux programs' "--" options: what is taken off the command line and what is left for
// the program, and both programs run as a user runs them, in a session of their own whose
// controlling terminal is a pseudo-terminal, so a run shows whether it touched the screen.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc/entry/command_line.h"

namespace {

// --- What take_front_options leaves and hands back ------------------------------------------

struct Taken {
    FrontCommandLine line;
    std::vector<std::string> rest;   // argv[1..argc-1] afterwards
    bool terminated = false;         // argv[argc] is a null pointer
};

Taken take(FrontProgram program, std::vector<std::string> args)
{
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    int argc = (int)args.size();
    Taken t;
    t.line = take_front_options(program, argc, argv.data());
    for (int i = 1; i < argc; ++i) t.rest.push_back(argv[i]);
    t.terminated = argv[argc] == nullptr;
    return t;
}

TEST(FrontOptions, ExportIsHandedBackAndNeverReachesTheProgram)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> rest;
        bool has_value;
        const char *value;
    };
    const Case cases[] = {
        {{"pagino", "--export", "uit", "kz.log", "/S1"}, {"kz.log", "/S1"}, true, "uit"},
        {{"pagino", "kz.log", "--export=uit", "/S2"}, {"kz.log", "/S2"}, true, "uit"},
        {{"pagino", "--export=", "kz.log"}, {"kz.log"}, true, ""},
        // The next argument is the value, whatever it looks like.
        {{"pagino", "--export", "--help", "kz.log"}, {"kz.log"}, true, "--help"},
        {{"pagino", "kz.log", "--export"}, {"kz.log"}, false, ""},
        {{"pagino", "--export"}, {}, false, ""},
    };
    for (const Case &c : cases) {
        Taken t = take(FrontProgram::pagino, c.args);
        std::string label = ::testing::PrintToString(c.args);
        EXPECT_FALSE(t.line.answered) << label;
        EXPECT_EQ(t.rest, c.rest) << label;
        EXPECT_TRUE(t.terminated) << label;
        ASSERT_EQ(t.line.options.size(), 1u) << label;
        const FrontOption *e = t.line.find("--export");
        ASSERT_NE(e, nullptr) << label;
        EXPECT_EQ(e->has_value, c.has_value) << label;
        EXPECT_EQ(e->value, c.value) << label;
        EXPECT_EQ(t.line.find("--help"), nullptr) << label;
    }
    // Given twice, both are handed back in order; the last one counts.
    Taken twice = take(FrontProgram::pagino, {"pagino", "--export", "a", "kz.log", "--export=b"});
    ASSERT_EQ(twice.line.options.size(), 2u);
    EXPECT_EQ(twice.line.options[0].value, "a");
    EXPECT_EQ(twice.line.find("--export")->value, "b");
    EXPECT_EQ(twice.rest, std::vector<std::string>{"kz.log"});
}

TEST(FrontOptions, TelnetAndLineAreHandedBackForTheTerminalProgramAlone)
{
    Taken t = take(FrontProgram::verbindo, {"verbindo", "--telnet", "h:23", "--line", "/dev/ttyS0", "s.log", "/B2400"});
    EXPECT_FALSE(t.line.answered);
    EXPECT_EQ(t.rest, (std::vector<std::string>{"h:23", "s.log", "/B2400"}));
    ASSERT_NE(t.line.find("--telnet"), nullptr);
    EXPECT_FALSE(t.line.find("--telnet")->has_value);
    ASSERT_NE(t.line.find("--line"), nullptr);
    EXPECT_EQ(t.line.find("--line")->value, "/dev/ttyS0");
    Taken inline_value = take(FrontProgram::verbindo, {"verbindo", "--line=/dev/ttyUSB0", "0201234567"});
    EXPECT_EQ(inline_value.line.find("--line")->value, "/dev/ttyUSB0");
    EXPECT_EQ(inline_value.rest, std::vector<std::string>{"0201234567"});
    // --telnet takes no value; the other programs know neither.
    EXPECT_TRUE(take(FrontProgram::verbindo, {"verbindo", "--telnet=ja", "h:23"}).line.answered);
    EXPECT_TRUE(take(FrontProgram::pagino, {"pagino", "--telnet", "kz.log"}).line.answered);
    EXPECT_TRUE(take(FrontProgram::linkora, {"linkora", "--line", "/dev/ttyS0"}).line.answered);
    EXPECT_TRUE(take(FrontProgram::verbindo, {"verbindo", "--export", "uit"}).line.answered);
}

TEST(FrontOptions, EverythingElseIsLeftToTheProgramInItsOrder)
{
    const std::vector<std::vector<std::string>> untouched = {
        {"pagino", "-hx", "/S1", "-", "-x", "-v", "-H"},
        {"pagino", "/S1", "kz.log", "/X", "tekst met spatie"},
        {"linkora", "/?", "-help", "-Vh"},
    };
    for (const auto &args : untouched) {
        Taken t = take(args[0] == "linkora" ? FrontProgram::linkora : FrontProgram::pagino, args);
        EXPECT_FALSE(t.line.answered);
        EXPECT_TRUE(t.line.options.empty());
        EXPECT_EQ(t.rest, std::vector<std::string>(args.begin() + 1, args.end()));
    }
    // A lone "--" goes, and what follows it is the program's, "--" options included.
    Taken ended = take(FrontProgram::pagino, {"pagino", "/S2", "--", "--help", "--", "--export", "x"});
    EXPECT_FALSE(ended.line.answered);
    EXPECT_TRUE(ended.line.options.empty());
    EXPECT_EQ(ended.rest, (std::vector<std::string>{"/S2", "--help", "--", "--export", "x"}));
}

// --- The programs as a user runs them -------------------------------------------------------

std::string env_or(const char *name, const char *fallback)
{
    const char *v = getenv(name);
    return v != nullptr ? v : fallback;
}

std::string read_all(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct ProgramRun {
    std::string out, err;
    std::string terminal;   // what the program sent to its controlling terminal
    int status = -1;
};

// Runs the program in a fresh empty directory, in a session of its own whose controlling
// terminal is an 80x25 pseudo-terminal; standard input is that terminal, standard output and
// standard error are files.
ProgramRun run_program(const std::string &program, const std::vector<std::string> &args,
                const std::vector<std::string> &environment = {})
{
    char dir_template[] = "/tmp/kz_command_line_XXXXXX";
    std::string dir = mkdtemp(dir_template);
    const std::string out_path = dir + "/.out", err_path = dir + "/.err";
    struct winsize ws;
    memset(&ws, 0, sizeof ws);
    ws.ws_col = 80;
    ws.ws_row = 25;
    int master = -1, slave = -1;
    ProgramRun run;
    if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) {
        ADD_FAILURE() << "no pseudo-terminal";
        return run;
    }
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(slave, 0);
        dup2(out, 1);
        dup2(err, 2);
        close(master);
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("TERM", "xterm-256color", 1);
        unsetenv("SCHERM");
        unsetenv("LINKORA_MACHINE");
        unsetenv("LINKORA_TIME");
        for (const std::string &e : environment) putenv(strdup(e.c_str()));
        std::vector<char *> argv = {strdup(program.c_str())};
        for (const std::string &a : args) argv.push_back(strdup(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(slave);
    // A program that waited for a key here would be a fault; it is ended, not waited for.
    const time_t give_up = time(nullptr) + 60;
    for (;;) {
        struct pollfd p = {master, POLLIN, 0};
        if (poll(&p, 1, 100) > 0) {
            char buf[4096];
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0) {
                run.terminal.append(buf, (size_t)n);
                continue;
            }
            break;   // EIO: the program is gone and its terminal drained
        }
        if (time(nullptr) > give_up) {
            kill(pid, SIGKILL);
            ADD_FAILURE() << program << " did not end";
            break;
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = read_all(out_path);
    run.err = read_all(err_path);
    unlink(out_path.c_str());
    unlink(err_path.c_str());
    rmdir(dir.c_str());
    return run;
}

// The usage text as the golden run without arguments has it (the virtual PC's and DOSBox's).
std::string golden_usage_text()
{
    std::istringstream in(read_all(env_or("KZ_SOURCE_DIR", ".") + "/tests/screens/usage.txt"));
    std::string line, text;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.rfind("--- ", 0) == 0) {
            if (inside) break;
            inside = line.rfind("--- standard output", 0) == 0;
        } else if (inside) {
            // Every line of this text ends in an escaped newline and holds no other escape.
            EXPECT_EQ(line.find('\\'), line.size() - 2) << line;
            text += line.substr(0, line.size() - 2) + "\n";
        }
    }
    EXPECT_FALSE(text.empty());
    return text;
}

const std::string PAGINO = PAGINO_PATH;
const std::string LINKORA = LINKORA_PATH;
const std::string VERBINDO = VERBINDO_PATH;
const std::string RELEASE = " (" KZ_PROJECT_NAME " " KZ_PROJECT_VERSION ")\n";
// Expected outputs that stand for another run's: the program's --help alone, and LINKORA's
// report without arguments.
const std::string HELP = "<help>", REPORT = "<report>";

TEST(FrontOptionsAtWork, EachCommandLineAsAUserTypesIt)
{
    struct Case {
        const std::string *program;
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    const std::string usage = golden_usage_text();
    const std::vector<std::string> virtual_time = {"LINKORA_MACHINE=standaard", "LINKORA_TIME=virtual"};
    const Case cases[] = {
        {&PAGINO, {"kz.log", "/S1", "--help"}, 0, HELP, ""},
        {&PAGINO, {"--export", "uit", "--help"}, 0, HELP, ""},
        {&PAGINO, {"--version"}, 0, "pagino 1.9d" + RELEASE, ""},
        // The first of them decides.
        {&PAGINO, {"--version", "--onzin"}, 0, "pagino 1.9d" + RELEASE, ""},
        {&PAGINO, {"--onzin", "--help"}, 1, "", "pagino: onbekende optie --onzin (zie pagino --help)\n"},
        {&PAGINO, {"kz.log", "--Help"}, 1, "", "pagino: onbekende optie --Help (zie pagino --help)\n"},
        {&PAGINO, {"--help=ja"}, 1, "", "pagino: onbekende optie --help=ja (zie pagino --help)\n"},
        {&PAGINO, {}, 1, usage, ""},
        // -h and -V are --help and --version, in every program.
        {&PAGINO, {"-h"}, 0, HELP, ""},
        {&PAGINO, {"kz.log", "/S1", "-h"}, 0, HELP, ""},
        {&PAGINO, {"-V"}, 0, "pagino 1.9d" + RELEASE, ""},
        {&PAGINO, {"-V", "--onzin"}, 0, "pagino 1.9d" + RELEASE, ""},
        {&PAGINO, {"--onzin", "-h"}, 1, "", "pagino: onbekende optie --onzin (zie pagino --help)\n"},
        // After a lone "--" they are the program's own: logs that are not there.
        {&PAGINO, {"--", "-h"}, 1, "Onbekend bestand -h\n", ""},
        {&PAGINO, {"--", "--help"}, 1, "Onbekend bestand --help\n", ""},
        {&PAGINO, {"-hV"}, 1, "Onbekend bestand -hV\n", ""},
        {&VERBINDO, {"127.0.0.1:1", "--help"}, 0, HELP, ""},
        {&VERBINDO, {"--version"}, 0, "verbindo " KZ_PROJECT_VERSION + RELEASE, ""},
        {&VERBINDO, {"-h"}, 0, HELP, ""},
        {&VERBINDO, {"127.0.0.1:1", "-V"}, 0, "verbindo " KZ_PROJECT_VERSION + RELEASE, ""},
        {&VERBINDO, {"--telnet=ja"}, 1, "", "verbindo: onbekende optie --telnet=ja (zie verbindo --help)\n"},
        {&VERBINDO, {"127.0.0.1:1", "--line"}, 1, "", "verbindo: --line zonder apparaat (zie verbindo --help)\n"},
        {&VERBINDO, {"--line=", "0201234567"}, 1, "", "verbindo: --line zonder apparaat (zie verbindo --help)\n"},
        {&VERBINDO, {"--line", "/geen/apparaat", "0201234567"}, 2,
         "Kan /geen/apparaat niet openen: No such file or directory\n", ""},
        {&VERBINDO, {"--line", "/dev/null", "0201234567"}, 2, "/dev/null is geen seriele poort\n", ""},
        // Numbers no TCP call can be made to are refused before anything is dialled.
        {&VERBINDO, {"0201234567", "KZ.LOG"}, 1, "",
         "verbindo: \"0201234567\" is een telefoonnummer, geen adres: een echte modem belt het met --line APPARAAT\n"},
        {&VERBINDO, {"h:99999"}, 1, "", "verbindo: Poort 99999 bestaat niet (een poort is 1 tot 65535) in \"h:99999\"\n"},
        {&VERBINDO, {"/B2400", "[::1]x"}, 1, "", "verbindo: Na ] mag alleen :poort komen in \"[::1]x\"\n"},
        {&VERBINDO, {"--line", "/dev/null", "02\x1b]0;T\a"}, 1, "",
         "verbindo: Het nummer \"02\x1b]0;T\a\" bevat tekens die geen modem kiest\n"},
        // An unknown option is the program's to refuse first, as on DOS.
        {&VERBINDO, {"h:99999", "/X"}, 1, "Onbekende optie /X\n", ""},
        {&LINKORA, {"/X", "--help"}, 0, HELP, ""},
        {&LINKORA, {"--version"}, 0, "linkora 1.2a" + RELEASE, ""},
        {&LINKORA, {"--export", "uit"}, 1, "", "linkora: onbekende optie --export (zie linkora --help)\n"},
        {&LINKORA, {"-h"}, 0, HELP, ""},
        {&LINKORA, {"-V"}, 0, "linkora 1.2a" + RELEASE, ""},
        // The first of them decides, before the argument LINKORA does not know.
        {&LINKORA, {"-h", "/X"}, 0, HELP, ""},
        {&LINKORA, {"/X", "-h"}, 0, HELP, ""},
        {&LINKORA, {}, 0, REPORT, ""},
    };
    for (const Case &c : cases) {
        std::string label = *c.program + " " + ::testing::PrintToString(c.args);
        ProgramRun run = run_program(*c.program, c.args, *c.program == LINKORA ? virtual_time : std::vector<std::string>{});
        EXPECT_EQ(run.status, c.status) << label;
        std::string out = c.out;
        if (out == HELP) out = run_program(*c.program, {"--help"}).out;
        if (out == REPORT) out = run_program(LINKORA, {}, virtual_time).out;
        EXPECT_EQ(run.out, out) << label;
        EXPECT_EQ(run.err, c.err) << label;
        // None of them opens the screen: the refused log ends before the first refresh.
        EXPECT_EQ(run.terminal, "") << label;
    }
}

// Without a number VERBINDO on Linux shows the forms a Linux user calls with, not DOS's
// telephone number.
TEST(FrontOptionsAtWork, VerbindosUsageTextShowsTheLinuxForms)
{
    for (const std::vector<std::string> &args : {std::vector<std::string>{}, std::vector<std::string>{"/B2400", "/S1"}}) {
        ProgramRun run = run_program(VERBINDO, args);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.out.find("Aanroep: verbindo host:poort [logbestand] {opties}\n"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("verbindo --line APPARAAT nummer"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("0201234567"), std::string::npos) << run.out;
        EXPECT_EQ(run.terminal, "");
    }
}

// The one rule for arguments: a path from the root is a file to every program, whether it
// holds a second "/" or names something in the root itself (/proc), and an argument such as
// /S1 is the program's option. Each program's own answer to that file shows which it took.
TEST(ArgumentRule, APathFromTheRootIsAFileToEveryProgram)
{
    struct Case {
        const std::string *program;
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    const std::string nowhere = "/kz-nergens/map/kz.log";
    const Case cases[] = {
        {&PAGINO, {"/proc"}, 1, "Onbekend bestand /proc\n", ""},
        {&PAGINO, {"--frames", "/proc"}, 1, "Onbekend bestand /proc\n", ""},
        {&VERBINDO, {"127.0.0.1:1", "/proc"}, 1, "Het logbestand /proc bestaat al\n", ""},
        {&PAGINO, {nowhere}, 1, "Onbekend bestand " + nowhere + "\n", ""},
        {&PAGINO, {"--frames", nowhere}, 1, "Onbekend bestand " + nowhere + "\n", ""},
        {&VERBINDO, {"127.0.0.1:1", nowhere}, 1, "Het logbestand " + nowhere + " kan niet worden aangemaakt\n", ""},
        // An option stays one: PAGINO takes a lone one for its log, as on DOS.
        {&PAGINO, {"/S1"}, 1, "Onbekend bestand /S1\n", ""},
        {&PAGINO, {"--frames", "/S1"}, 1, "", "pagino: --frames zonder bestand (zie pagino --help)\n"},
    };
    for (const Case &c : cases) {
        const std::string label = *c.program + " " + ::testing::PrintToString(c.args);
        const ProgramRun run = run_program(*c.program, c.args);
        EXPECT_EQ(run.status, c.status) << label;
        EXPECT_EQ(run.out, c.out) << label;
        EXPECT_EQ(run.err, c.err) << label;
    }
}

// What a help text must name, for each program.
TEST(FrontOptionsAtWork, TheHelpNamesTheOptionsKeysAndSettingsInEightyColumns)
{
    struct Case {
        const std::string *program;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {&PAGINO,
         {"Gebruik: pagino logbestand [/S0 | /S1 | /S2]\n", "/S0 ", "/S1 ", "/S2 ", "--export MAP ", "--frames ", "--frames=FORMAAT", "--log UIT ",
          "--reveal ", "--help, -h ", "--version, -V ", "F3 ", "Ctrl-C ", "F2 ", "F7 of PgUp ", "F8 of PgDn ", "SCHERM ", "pagino(1)"}},
        {&LINKORA,
         {"Gebruik: linkora [--alle] [--irq-zoeken]\n", "--alle ", "--irq-zoeken ", "dialout", "--help, -h ",
          "--version, -V ", "LINKORA_MACHINE ", "standaard", "LINKORA_TIME ",
          "  COM1=16550A,IRQ4,MODEM COM2=16450,IRQ3,MOUSE COM3=NONE COM4=NONE MOUSE=IRQ3\n", "linkora(1)"}},
        {&VERBINDO,
         {"Gebruik: verbindo host:poort [logbestand] [/Bsnelheid] [/S0 | /S1 | /S2]\n", "/B", "/S0 ",
          "--telnet ", "--line APPARAAT ", "--help, -h ", "--version, -V ", "F3 ", "# of Enter ", "verbindo(1)"}},
    };
    for (const Case &c : cases) {
        ProgramRun run = run_program(*c.program, {"--help"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.rfind("Gebruik: ", 0), 0u) << run.out;
        for (const std::string &name : c.names) {
            EXPECT_NE(run.out.find(name), std::string::npos) << *c.program << " --help lacks " << name;
        }
        std::istringstream lines(run.out);
        std::string line;
        while (std::getline(lines, line)) EXPECT_LE(line.size(), 80u) << line;
        EXPECT_EQ(run.out.back(), '\n');
    }
    // --export is PAGINO's alone.
    EXPECT_EQ(run_program(LINKORA, {"--help"}).out.find("--export"), std::string::npos);
}

}  // namespace
