// linkora on Linux: boots the virtual PC that LINKORA_MACHINE describes (a description, or
// the path of a file holding one; the built-in machine without it) and runs the port tester
// on it. LINKORA_TIME=virtual runs on virtual time instead of the host's clock.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

#include "pc/host/command_line.h"
#include "pc/virtual/vpc.h"
#include "porttest/report.h"

namespace {

bool read_file(const char *path, std::string &text)
{
    FILE *f = fopen(path, "rb");   // a directory is refused, as on DOS
    if (f == nullptr) return false;
    std::string s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    bool ok = ferror(f) == 0;
    fclose(f);
    if (ok) text = s;
    return ok;
}

// On real time the port tester's waits are busy loops; a short sleep at every call into the
// machine keeps them from taking a whole processor, and is far below a character time.
void pause_briefly()
{
    struct timespec t = {0, 50000};
    nanosleep(&t, nullptr);
}

}  // namespace

int main(int argc, char **argv)
{
    FrontCommandLine front = take_front_options(FrontProgram::linkora, argc, argv);
    if (front.answered) return front.exit_status;
    std::string description = VPC_DEFAULT_DEVICES;
    std::string source = "de ingebouwde machine";
    const char *setting = getenv("LINKORA_MACHINE");
    if (setting != nullptr && setting[0] != '\0') {
        if (read_file(setting, description)) {
            source = std::string("LINKORA_MACHINE-bestand ") + setting;
        } else {
            description = setting;
            source = "LINKORA_MACHINE (geen leesbaar bestand, dus gelezen als beschrijving)";
        }
    }
    VpcMachine machine;
    machine.real_time = true;   // a description's TIME= item may still choose
    std::string error;
    if (!vpc_parse_machine(description, machine, error)) {
        fprintf(stderr, "linkora: %s: %s\n", source.c_str(), error.c_str());
        return 2;
    }

    const char *time = getenv("LINKORA_TIME");
    if (time != nullptr && time[0] != '\0') {
        if (strcmp(time, "real") == 0) {
            machine.real_time = true;
        } else if (strcmp(time, "virtual") == 0) {
            machine.real_time = false;
        } else {
            fprintf(stderr, "linkora: LINKORA_TIME=%s: geef \"real\" of \"virtual\"\n", time);
            return 2;
        }
    }

    vpc_boot(machine);
    if (machine.real_time) vpc_set_host_hooks(VpcHostHooks{nullptr, pause_briefly});
    return linkora_main(argc, argv);
}
