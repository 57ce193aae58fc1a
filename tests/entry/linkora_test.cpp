// build/linkora as a user runs it on a described virtual PC: the machine from LINKORA_MACHINE
// (text, file or "standaard"), virtual or real time from LINKORA_TIME, the report on standard
// output, mistakes on standard error.
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

struct Result {
    std::string out, err;
    int status = -1;
};

Result linkora(const std::string &environment, const std::string &args = "")
{
    char err_path[] = "/tmp/kz_linkora_err_XXXXXX";
    int fd = mkstemp(err_path);
    close(fd);
    std::string command = "env -u LINKORA_MACHINE -u LINKORA_TIME " + environment + " " LINKORA_PATH " " + args + " 2>" + err_path;
    Result run;
    FILE *p = popen(command.c_str(), "r");
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) run.out.append(buf, n);
    int status = pclose(p);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(err_path, std::ios::binary);
    run.err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    unlink(err_path);
    return run;
}

const std::string TITLE =
    "LINKORA 1.2a : onderzoek van de seriele poorten COM1 tot en met COM4 en de muis\n\n";

}  // namespace

TEST(LinkoraProgram, TheBuiltInMachineOnVirtualTime)
{
    // COM1 a 16550A whose modem answers on IRQ 4; COM2 a 16450 with a serial mouse, which
    // answers no modem command; COM3 and COM4 empty; the mouse driver on IRQ 3.
    Result run = linkora("LINKORA_MACHINE=standaard LINKORA_TIME=virtual");
    EXPECT_EQ(run.out, TITLE +
                           "COM1: UART 16550A (FIFO)  IRQ 2\b3\b4\b4 HAYES MODEM \n"
                           "COM2: UART 16450  IRQ 2\b3\b4\b5\b6\b7\b8\b? geen HAYES MODEM \n"
                           "COM3: afwezig\n"
                           "COM4: afwezig\n"
                           "\nMUIS: IRQ 3\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

TEST(LinkoraProgram, AMachineDescribedInTheSettingOrInAFile)
{
    const std::string description = "COM2=8250,IRQ5,MODEM";
    const std::string expected = TITLE +
                                 "COM1: afwezig\n"
                                 "COM2: UART 8250  IRQ 2\b3\b4\b5\b5 HAYES MODEM \n"
                                 "COM3: afwezig\n"
                                 "COM4: afwezig\n";
    Result inline_text = linkora("LINKORA_TIME=virtual LINKORA_MACHINE='" + description + "'");
    EXPECT_EQ(inline_text.out, expected);
    EXPECT_EQ(inline_text.status, 0);

    char path[] = "/tmp/kz_linkora_machine_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_EQ(write(fd, description.data(), description.size()), (ssize_t)description.size());
    close(fd);
    Result from_file = linkora(std::string("LINKORA_TIME=virtual LINKORA_MACHINE=") + path);
    unlink(path);
    EXPECT_EQ(from_file.out, expected);
    EXPECT_EQ(from_file.status, 0);
}

TEST(LinkoraProgram, ABadSettingIsToldAndNothingIsProbed)
{
    struct Case { const char *environment, *message; } cases[] = {
        {"LINKORA_MACHINE='COM1=16551'", "onbekende UART-soort \"16551\""},
        {"LINKORA_MACHINE='COM2=16450,IRQ9'", "de IRQ moet 2 tot en met 7 zijn"},
        {"LINKORA_TIME=soms", "LINKORA_TIME=soms: geef \"real\" of \"virtual\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.environment);
        Result run = linkora(c.environment);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_EQ(run.status, 2);
    }
}

TEST(LinkoraProgram, OnRealTimeEachTextArrivesAsItIsWritten)
{
    // The IRQ digit must count up on a terminal while the probes run: the first digit is
    // there while the program still has seconds of probing ahead.
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        setenv("LINKORA_MACHINE", "standaard", 1);
        setenv("LINKORA_TIME", "real", 1);
        execl(LINKORA_PATH, LINKORA_PATH, (char *)nullptr);
        _exit(127);
    }
    close(out[1]);
    // Each read takes all that has arrived. Held back to the end, the report would come in
    // one write, so the read that brings the first IRQ digit would bring the mouse line too;
    // written as it goes, the mouse line follows nine probes of a second each later.
    std::string seen;
    char buf[4096];
    ssize_t n = 0;
    while (seen.find(" IRQ 2") == std::string::npos && (n = read(out[0], buf, sizeof buf)) > 0) {
        seen.append(buf, (size_t)n);
    }
    EXPECT_NE(seen.find("COM1: UART 16550A (FIFO)  IRQ 2"), std::string::npos) << seen;
    EXPECT_EQ(seen.find("MUIS"), std::string::npos) << "the report was held back until the end";
    int status = 0;
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    EXPECT_EQ(ended, 0) << "the report was held back until the end";
    while ((n = read(out[0], buf, sizeof buf)) > 0) seen.append(buf, (size_t)n);
    close(out[0]);
    if (ended != pid) {
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
    }
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_NE(seen.find("MUIS: IRQ 3\n"), std::string::npos) << seen;
}

TEST(LinkoraProgram, SettingsTakenAsTheUserMayWriteThem)
{
    const std::string no_modem = TITLE +
                                 "COM1: UART 16550A (FIFO)  IRQ 2\b3\b4\b5\b6\b7\b8\b? geen HAYES MODEM \n"
                                 "COM2: afwezig\n"
                                 "COM3: afwezig\n"
                                 "COM4: afwezig\n";
    const std::string modem_on_5 = TITLE +
                                   "COM1: afwezig\n"
                                   "COM2: UART 8250  IRQ 2\b3\b4\b5\b5 HAYES MODEM \n"
                                   "COM3: afwezig\n"
                                   "COM4: afwezig\n";
    // A description file of exactly 64 KB: the description, then blanks.
    char path[] = "/tmp/kz_linkora_machine_XXXXXX";
    int fd = mkstemp(path);
    std::string text = "COM2=8250,IRQ5,MODEM";
    text.resize(64 * 1024, ' ');
    ASSERT_EQ(write(fd, text.data(), text.size()), (ssize_t)text.size());
    close(fd);
    struct Case { std::string environment, out; } cases[] = {
        {"LINKORA_TIME=VIRTUAL LINKORA_MACHINE='COM2=8250,IRQ5,MODEM'", modem_on_5},
        {"LINKORA_TIME=Virtual LINKORA_MACHINE='COM2=8250,IRQ5,MODEM'", modem_on_5},
        // REPLY="": a modem that never answers, so no IRQ is found.
        {"LINKORA_TIME=virtual LINKORA_MACHINE='COM1=16550A,MODEM,REPLY=\"\"'", no_modem},
        {std::string("LINKORA_TIME=virtual LINKORA_MACHINE=") + path, modem_on_5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.environment);
        Result run = linkora(c.environment);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.status, 0);
    }
    unlink(path);
}

TEST(LinkoraProgram, StandaardIsTheBuiltInMachine)
{
    const Result built_in = linkora("LINKORA_MACHINE=standaard LINKORA_TIME=virtual");
    const Result written_out =
        linkora("LINKORA_TIME=virtual LINKORA_MACHINE='COM1=16550A,IRQ4,MODEM COM2=16450,IRQ3,MOUSE MOUSE=IRQ3'");
    EXPECT_EQ(built_in.out, written_out.out);
    EXPECT_EQ(linkora("LINKORA_MACHINE=Standaard LINKORA_TIME=virtual").out, written_out.out);
    EXPECT_EQ(built_in.status, 0);
}

TEST(LinkoraProgram, ThisMachinesOwnOptionsAreRefusedOnADescribedPc)
{
    for (const char *option : {"--alle", "--irq-zoeken"}) {
        SCOPED_TRACE(option);
        const Result run = linkora("LINKORA_MACHINE=standaard LINKORA_TIME=virtual", option);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, std::string("linkora: ") + option +
                               " geldt alleen voor de poorten van deze computer, niet met LINKORA_MACHINE\n");
        EXPECT_EQ(run.status, 2);
    }
}

TEST(LinkoraProgram, TheKernelsIrqSearchIsForRootAlone)
{
    // As root the test makes the run as nobody.
    int err[2], out[2];
    ASSERT_EQ(pipe(err), 0);
    ASSERT_EQ(pipe(out), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(err[1], 2);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(126);
        unsetenv("LINKORA_MACHINE");
        execl(LINKORA_PATH, LINKORA_PATH, "--irq-zoeken", (char *)nullptr);
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    std::string seen_out, seen_err;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0) seen_out.append(buf, (size_t)n);
    while ((n = read(err[0], buf, sizeof buf)) > 0) seen_err.append(buf, (size_t)n);
    close(out[0]);
    close(err[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(seen_out, "");
    EXPECT_EQ(seen_err, "linkora: --irq-zoeken kan alleen als root: alleen root mag de kernel een IRQ laten zoeken\n");
    EXPECT_EQ(WEXITSTATUS(status), 2);
}

// LINKORA reads no arguments: one it does not know, a typo among them, gets the usage text
// and status 2 before anything is probed, on this machine's ports (whose report would begin
// with its title at once) as on a described PC.
TEST(LinkoraProgram, AnArgumentItDoesNotKnowIsRefusedBeforeAnyPort)
{
    const std::string usage = "Gebruik: linkora [--alle] [--irq-zoeken]\n"
                              "         linkora --help | --version\n";
    struct Case { const char *args, *refused; } cases[] = {
        {"foo", "foo"}, {"-x", "-x"}, {"/X", "/X"}, {"-", "-"}, {"--alle foo", "foo"},
        {"/? --irq-zoeken", "/?"}, {"-- --help", "--help"}, {"'' --alle", ""},
    };
    for (const char *environment : {"", "LINKORA_MACHINE=standaard LINKORA_TIME=virtual"}) {
        for (const Case &k : cases) {
            SCOPED_TRACE(std::string(environment) + " linkora " + k.args);
            const Result run = linkora(environment, k.args);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, std::string("linkora: onbekend argument \"") + k.refused + "\"\n" + usage);
            EXPECT_EQ(run.status, 2);
        }
    }
}
