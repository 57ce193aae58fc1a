#include "pc/export/staged_directory.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/export/error_text.h"

namespace {

volatile sig_atomic_t caught_signal = 0;

void note_signal(int sig) { caught_signal = sig; }

const int INTERRUPTS[] = {SIGINT, SIGTERM, SIGHUP};

bool write_all(int fd, const std::string &bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        done += (size_t)n;
    }
    return true;
}

mode_t file_mode()
{
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

bool StagedDirectory::open(const std::string &path, std::string &error)
{
    path_ = path;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT || mkdir(path.c_str(), 0777) != 0) {
            error = "Kan de map " + path + " niet maken: " + error_text(errno);
            return false;
        }
        made_ = true;
    } else if (!S_ISDIR(st.st_mode)) {
        error = path + " is geen map";
        return false;
    }
    if (access(path.c_str(), W_OK | X_OK) != 0) {
        error = "Kan niet schrijven in de map " + path + ": " + error_text(errno);
        return false;
    }
    return true;
}

bool StagedDirectory::stage(const std::string &name, const std::string &bytes, std::string &error)
{
    std::string temporary = path_ + "/." + name + ".XXXXXX";
    int fd = mkstemp(&temporary[0]);
    if (fd < 0) {
        error = "Kan " + path_ + "/" + name + " niet schrijven: " + error_text(errno);
        return false;
    }
    staged_.push_back({temporary, path_ + "/" + name});
    bool ok = fchmod(fd, file_mode()) == 0 && write_all(fd, bytes);
    int saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok) error = "Kan " + path_ + "/" + name + " niet schrijven: " + error_text(saved);
    return ok;
}

bool StagedDirectory::commit(std::string &error)
{
    for (size_t i = 0; i < staged_.size(); ++i) {
        if (rename(staged_[i].temporary.c_str(), staged_[i].final_name.c_str()) != 0) {
            error = "Kan " + staged_[i].final_name + " niet schrijven: " + error_text(errno);
            staged_.erase(staged_.begin(), staged_.begin() + (long)i);
            committed_ = i > 0;
            return false;
        }
    }
    committed_ = committed_ || !staged_.empty();
    staged_.clear();
    return true;
}

void StagedDirectory::discard()
{
    for (const Staged &s : staged_) unlink(s.temporary.c_str());
    staged_.clear();
    if (made_ && !committed_) rmdir(path_.c_str());
    made_ = false;
}

void export_catch_interrupts()
{
    for (int sig : INTERRUPTS) {
        struct sigaction old;
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN) continue;
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_handler = note_signal;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, nullptr);
    }
}

bool export_interrupted() { return caught_signal != 0; }

void export_die_of_interrupt()
{
    int sig = caught_signal;
    signal(sig, SIG_DFL);
    raise(sig);
    _exit(128 + sig);
}
