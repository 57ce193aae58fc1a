#include "pc/linux_ports/system_root.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

std::string &root()
{
    static std::string directory;
    return directory;
}

// Kernel files are small; a limit keeps a strange one from being read without end.
const size_t LARGEST_FILE = 1024 * 1024;

}  // namespace

void system_root_set(const std::string &directory) { root() = directory; }

std::string system_path(const std::string &absolute) { return root() + absolute; }

bool system_root_is_real() { return root().empty(); }

bool read_small_file(const std::string &path, std::string &text)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    text.clear();
    char buf[4096];
    ssize_t n = 0;
    while (text.size() < LARGEST_FILE && (n = read(fd, buf, sizeof buf)) > 0) text.append(buf, (size_t)n);
    const bool ok = n >= 0;
    close(fd);
    return ok;
}
