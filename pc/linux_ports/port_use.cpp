#include "pc/linux_ports/port_use.h"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/linux_ports/system_root.h"

namespace {

bool is_console(const std::string &tty)
{
    // One line per console, its name first: "ttyS0   -W- (EC p a)    4:64".
    std::string text;
    if (!read_small_file(system_path("/proc/consoles"), text)) return false;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        const size_t name_end = line.find_first_of(" \t");
        if (line.substr(0, name_end) == tty) return true;
        at = end + 1;
    }
    return false;
}

std::string program_of(long pid)
{
    std::string name;
    if (!read_small_file(system_path("/proc/" + std::to_string(pid) + "/comm"), name)) return "";
    while (!name.empty() && (name.back() == '\n' || name.back() == '\0')) name.pop_back();
    return name;
}

bool process_lives(long pid)
{
    struct stat st;
    if (stat(system_path("/proc/" + std::to_string(pid)).c_str(), &st) == 0) return true;
    // /proc mounted with hidepid hides other users' processes; the signal test still sees them.
    return system_root_is_real() && pid <= 0x7FFFFFFF && (kill((pid_t)pid, 0) == 0 || errno == EPERM);
}

// The pid a UUCP lock file holds: ten ASCII digits and a line feed, or, in the oldest form,
// the pid as a binary int. 0 when it cannot be read as either.
long lock_pid(const std::string &text)
{
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    if (i < text.size() && isdigit((unsigned char)text[i])) {
        char *end = nullptr;
        const long pid = strtol(text.c_str() + i, &end, 10);
        return pid > 0 ? pid : 0;
    }
    if (text.size() == sizeof(int)) {
        int pid;
        memcpy(&pid, text.data(), sizeof pid);
        return pid > 0 ? pid : 0;
    }
    return 0;
}

// Which process holds the lock file, if a living one does. A lock whose process has ended is
// stale and holds nothing; one that cannot be read is taken as held, to be safe.
bool locked_by(const std::string &tty, long &pid)
{
    std::string text;
    const std::string path = system_path("/var/lock/LCK.." + tty);
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    pid = 0;
    if (!read_small_file(path, text)) return true;
    pid = lock_pid(text);
    return pid == 0 || process_lives(pid);
}

// Another process with the device open, found among the open files /proc lets us see. The
// device itself is compared: a process may hold it under another name (a link, a node made
// elsewhere), and root's open is not stopped by its exclusive hold.
bool opened_by(const std::string &tty, long &pid)
{
    struct stat device;
    if (stat(system_path("/dev/" + tty).c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) return false;
    const std::string proc = system_path("/proc");
    DIR *processes = opendir(proc.c_str());
    if (processes == nullptr) return false;
    const long self = system_root_is_real() ? (long)getpid() : -1;
    bool found = false;
    while (!found) {
        const dirent *p = readdir(processes);
        if (p == nullptr) break;
        char *end = nullptr;
        const long candidate = strtol(p->d_name, &end, 10);
        if (end == p->d_name || *end != '\0' || candidate == self) continue;
        const std::string fds = proc + "/" + p->d_name + "/fd";
        DIR *files = opendir(fds.c_str());
        if (files == nullptr) continue;   // another user's process
        while (const dirent *f = readdir(files)) {
            struct stat opened;
            const std::string link = fds + "/" + f->d_name;
            if (stat(link.c_str(), &opened) != 0) continue;
            if (S_ISCHR(opened.st_mode) && opened.st_rdev == device.st_rdev) {
                pid = candidate;
                found = true;
                break;
            }
        }
        closedir(files);
    }
    closedir(processes);
    return found;
}

}  // namespace

PortUse port_use(const std::string &tty)
{
    PortUse use;
    if (is_console(tty)) {
        use.kind = PortUse::console;
    } else if (locked_by(tty, use.pid)) {
        use.kind = PortUse::locked;
    } else if (opened_by(tty, use.pid)) {
        use.kind = PortUse::open_elsewhere;
    }
    if (use.pid > 0) use.program = program_of(use.pid);
    return use;
}
