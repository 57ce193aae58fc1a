// linkora on Linux: without LINKORA_MACHINE the report is on this machine's own serial ports,
// as the kernel tells of them. With it, boots the virtual PC it describes (a description,
// the path of a file holding one, or "standaard" for the built-in machine) and runs the port
// tester on it; LINKORA_TIME=virtual then runs on virtual time instead of the host's clock.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "pc/entry/command_line.h"
#include "pc/texts/message_text.h"
#include "pc/texts/catalogue.h"
#include "pc/linux_ports/port_report.h"
#include "pc/virtual/vpc.h"
#include "porttest/report.h"

namespace {

const size_t LARGEST_DESCRIPTION = 64 * 1024;

enum class DescriptionFile { none, read, refused };

// Whether the setting names a file, and its text when it does. A pipe without a writer, a
// terminal or a device would block or never end, so the file is opened without blocking and
// read only when it is a regular file of at most 64 KB.
DescriptionFile read_description_file(const char *path, std::string &text)
{
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR || errno == ENAMETOOLONG) return DescriptionFile::none;
        fprintf(stderr, TR("linkora: LINKORA_MACHINE-bestand %s kan niet gelezen worden\n"), message_text(path, stderr).c_str());
        return DescriptionFile::refused;
    }
    struct stat st;
    std::string s;
    const char *fault = nullptr;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        fault = TR("is geen gewoon bestand");
    } else if ((unsigned long long)st.st_size > LARGEST_DESCRIPTION) {
        fault = TR("is groter dan 64 KB");
    } else {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // One byte beyond the limit tells a file that grew since fstat.
        char buf[4096];
        ssize_t n = 0;
        while (s.size() <= LARGEST_DESCRIPTION && (n = read(fd, buf, sizeof buf)) > 0) s.append(buf, (size_t)n);
        if (n < 0) fault = TR("kan niet gelezen worden");
        else if (s.size() > LARGEST_DESCRIPTION) fault = TR("is groter dan 64 KB");
    }
    close(fd);
    if (fault != nullptr) {
        fprintf(stderr, TR("linkora: LINKORA_MACHINE-bestand %s %s\n"), message_text(path, stderr).c_str(), fault);
        return DescriptionFile::refused;
    }
    text = s;
    return DescriptionFile::read;
}

// On real time the port tester's waits are busy loops; a short sleep at every call into the
// machine keeps them from taking a whole processor, and is far below a character time.
void pause_briefly()
{
    struct timespec t = {0, 50000};
    nanosleep(&t, nullptr);
}

// LINKORA_TIME's choice, or false (told) when it is neither.
bool time_setting(bool &real_time)
{
    const char *time = getenv("LINKORA_TIME");
    if (time == nullptr || time[0] == '\0') return true;
    if (strcasecmp(time, "real") == 0) {
        real_time = true;
    } else if (strcasecmp(time, "virtual") == 0) {
        real_time = false;
    } else {
        fprintf(stderr, TR("linkora: LINKORA_TIME=%s: geef \"real\" of \"virtual\"\n"), message_text(time, stderr).c_str());
        return false;
    }
    return true;
}

int own_ports(const FrontCommandLine &front)
{
    bool real_time = true;
    if (!time_setting(real_time)) return 2;
    PortReportOptions options;
    options.usb_modems = front.find("--alle") != nullptr;
    options.irq_search = front.find("--irq-zoeken") != nullptr;
    if (options.irq_search && geteuid() != 0) {
        fprintf(stderr, TR("linkora: --irq-zoeken kan alleen als root: alleen root mag de kernel een IRQ laten zoeken\n"));
        return 2;
    }
    return port_report(options);
}

}  // namespace

int main(int argc, char **argv)
{
    texts_start();
    vpc_use_text_lookup(shown_text);
    FrontCommandLine front = take_front_options(FrontProgram::linkora, argc, argv);
    if (front.answered) return front.exit_status;
    // LINKORA reads no arguments; a mistyped one must not set the ports' probe going.
    if (argc > 1) {
        fprintf(stderr, TR("linkora: onbekend argument \"%s\"\n%s"), message_text(argv[1], stderr).c_str(),
                front_usage(FrontProgram::linkora).c_str());
        return 2;
    }
    const char *setting = getenv("LINKORA_MACHINE");
    if (setting == nullptr || setting[0] == '\0') return own_ports(front);
    for (const char *own : {"--alle", "--irq-zoeken"}) {
        if (front.find(own) != nullptr) {
            fprintf(stderr, TR("linkora: %s geldt alleen voor de poorten van deze computer, niet met LINKORA_MACHINE\n"), own);
            return 2;
        }
    }
    std::string description = VPC_DEFAULT_DEVICES;
    std::string source = TR("de ingebouwde machine");
    if (strcasecmp(setting, "standaard") != 0) {
        const DescriptionFile file = read_description_file(setting, description);
        if (file == DescriptionFile::refused) return 2;
        if (file == DescriptionFile::read) {
            source = formatted(TR("LINKORA_MACHINE-bestand %s"), setting);
        } else {
            description = setting;
            source = TR("LINKORA_MACHINE (geen leesbaar bestand, dus gelezen als beschrijving)");
        }
    }
    VpcMachine machine;
    machine.real_time = true;   // a description's TIME= item may still choose
    std::string error;
    if (!vpc_parse_machine(description, machine, error)) {
        fprintf(stderr, "linkora: %s: %s\n", message_text(source, stderr).c_str(), message_text(error, stderr).c_str());
        return 2;
    }

    if (!time_setting(machine.real_time)) return 2;

    vpc_boot(machine);
    if (machine.real_time) vpc_set_host_hooks(VpcHostHooks{nullptr, pause_briefly});
    return linkora_main(argc, argv);
}
