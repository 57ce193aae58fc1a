#include "pc/export/staged_directory.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/texts/catalogue.h"
#include "pc/texts/error_text.h"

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

// The hidden folder of each export in the directory.
const char STAGE_PREFIX[] = ".pagino-";
// What a file of the directory is called there while it is kept aside.
const char KEPT_PREFIX[] = "oud-";

bool is_directory_at(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder `name` in the directory `dir_fd`, if it is of an export that has ended (its
// lock is free): the files an export keeps there go, and the folder once it is empty. A
// folder of another owner, or open to others (mkdtemp makes none so), is no export's, nor
// is a file of another name in it. Everything is reached through descriptors, so that a
// name swapped for a link meanwhile leads nowhere else.
void remove_if_ended(int dir_fd, const std::string &name, bool (*owned)(const std::string &name))
{
    int fd = openat(dir_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    DIR *d = nullptr;
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || (st.st_mode & 077) != 0 || flock(fd, LOCK_EX | LOCK_NB) != 0 ||
        (d = fdopendir(fd)) == nullptr) {
        close(fd);
        return;
    }
    std::vector<std::string> names;
    while (dirent *e = readdir(d)) names.push_back(e->d_name);
    for (const std::string &n : names) {
        const std::string own = n.compare(0, sizeof KEPT_PREFIX - 1, KEPT_PREFIX) == 0 ? n.substr(sizeof KEPT_PREFIX - 1) : n;
        if (owned(own)) unlinkat(fd, n.c_str(), 0);
    }
    unlinkat(dir_fd, name.c_str(), AT_REMOVEDIR);
    closedir(d);
}

// The directory opened and locked against other exports' commits: its descriptor, or -1
// with a message (none when a signal to end came meanwhile).
int lock_directory(const std::string &path, std::string &error)
{
    const int lock = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock < 0) {
        error = formatted(TR("Kan niet schrijven in de map %s: %s"), path.c_str(), error_text(errno).c_str());
        return -1;
    }
    while (flock(lock, LOCK_EX) != 0) {
        if (errno != EINTR || export_interrupted()) {
            if (errno != EINTR) error = formatted(TR("Kan niet schrijven in de map %s: %s"), path.c_str(), error_text(errno).c_str());
            close(lock);
            return -1;
        }
    }
    return lock;
}

// Why mkdir(path) failed. ENOENT is of the folder it would be made in ("weg//uit/" is
// made in "weg"), which is named.
std::string unmade_reason(std::string path, int error)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    size_t end = path.find_last_of('/');
    if (error != ENOENT || end == std::string::npos) return error_text(error);
    while (end > 0 && path[end - 1] == '/') --end;
    if (end == 0) return error_text(error);
    return formatted(TR("de map %s bestaat niet"), path.substr(0, end).c_str());
}

}  // namespace

std::string StagedDirectory::kept_path(const std::string &name) const { return stage_dir_ + "/" + KEPT_PREFIX + name; }

bool StagedDirectory::open(const std::string &path, std::string &error)
{
    path_ = path;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        if (errno != ENOENT) {
            error = formatted(TR("Kan de map %s niet maken: %s"), path.c_str(), error_text(errno).c_str());
            return false;
        }
        // Another export may make it at the same moment: then it is there to use.
        if (mkdir(path.c_str(), 0777) == 0) {
            made_ = true;
        } else if (errno != EEXIST || !is_directory_at(path)) {
            error = formatted(TR("Kan de map %s niet maken: %s"), path.c_str(), unmade_reason(path, errno).c_str());
            return false;
        }
    } else if (!S_ISDIR(st.st_mode)) {
        error = formatted(TR("%s is geen map"), path.c_str());
        return false;
    }
    if (access(path.c_str(), W_OK | X_OK) != 0) {
        error = formatted(TR("Kan niet schrijven in de map %s: %s"), path.c_str(), error_text(errno).c_str());
        return false;
    }
    // Made and locked under the directory's lock: a commit removing the folders of ended
    // exports meanwhile would take a folder not yet locked for one.
    const int lock = lock_directory(path, error);
    if (lock < 0) return false;
    std::string folder = path + "/" + STAGE_PREFIX + "XXXXXX";
    bool ok = mkdtemp(&folder[0]) != nullptr;
    if (ok) {
        stage_dir_ = folder;
        stage_fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ok = stage_fd_ >= 0 && flock(stage_fd_, LOCK_EX) == 0;
    }
    if (!ok) error = formatted(TR("Kan niet schrijven in de map %s: %s"), path.c_str(), error_text(errno).c_str());
    close(lock);
    return ok;
}

bool StagedDirectory::stage(const std::string &name, const std::string &bytes, std::string &error)
{
    reserve(name);
    return write(name, bytes, error);
}

void StagedDirectory::reserve(const std::string &name)
{
    Staged s;
    s.name = name;
    staged_.push_back(s);
}

bool StagedDirectory::write(const std::string &name, const std::string &bytes, std::string &error, int *failure) const
{
    // The file mode is what the user's umask gives a new file.
    int fd = ::open(staged_path(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int saved = errno;
        if (failure != nullptr) *failure = saved;
        error = formatted(TR("Kan %s niet schrijven: %s"), final_path(name).c_str(), error_text(saved).c_str());
        return false;
    }
    bool ok = write_all(fd, bytes);
    int saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        if (failure != nullptr) *failure = saved;
        error = formatted(TR("Kan %s niet schrijven: %s"), final_path(name).c_str(), error_text(saved).c_str());
    }
    return ok;
}

// The file of that name kept in the hidden folder: as a second link where the file system
// has them (the name keeps its file meanwhile), else moved there.
bool StagedDirectory::set_aside(Staged &s, std::string &error)
{
    const std::string from = final_path(s.name), to = kept_path(s.name);
    if (s.placed || !s.existed) return true;
    if (link(from.c_str(), to.c_str()) == 0) {
        s.kept = true;
        return true;
    }
    if (rename(from.c_str(), to.c_str()) == 0) {
        s.kept = s.moved = true;
        return true;
    }
    error = formatted(TR("Kan %s niet vervangen: %s"), from.c_str(), error_text(errno).c_str());
    return false;
}

// Every name as it was before the commit began.
void StagedDirectory::put_back(const std::vector<Staged> &entries)
{
    for (const Staged &s : entries) {
        const std::string name = final_path(s.name);
        bool ok = true;
        if (s.kept && (s.placed || s.moved)) {
            ok = rename(kept_path(s.name).c_str(), name.c_str()) == 0;
        } else if (s.placed) {
            ok = unlink(name.c_str()) == 0;
        }
        if (!ok) unrestored_.push_back(s.name);
    }
}

bool StagedDirectory::commit(bool (*owned)(const std::string &name), std::string &error)
{
    // One commit at a time: two exports into one directory end as the one or the other.
    // The descriptor also reaches the folders of ended exports.
    const int lock = lock_directory(path_, error);
    if (lock < 0) return false;
    bool ok = commit_locked(lock, owned, error);
    close(lock);
    return ok;
}

bool StagedDirectory::commit_locked(int dir_fd, bool (*owned)(const std::string &name), std::string &error)
{
    // What is in the directory: the folders of ended exports go, the export's own names
    // that it does not write now go at the end.
    const std::string own_folder = stage_dir_.substr(path_.size() + 1);
    std::vector<std::string> present;
    if (DIR *d = opendir(path_.c_str())) {
        while (dirent *e = readdir(d)) present.push_back(e->d_name);
        closedir(d);
    }
    stale_.clear();
    for (const std::string &name : present) {
        if (name.compare(0, sizeof STAGE_PREFIX - 1, STAGE_PREFIX) == 0 && name != own_folder) {
            remove_if_ended(dir_fd, name, owned);
            continue;
        }
        if (!owned(name) || is_directory_at(final_path(name))) continue;
        bool written = false;
        for (Staged &s : staged_) written = written || s.name == name;
        if (written) continue;
        Staged s;
        s.name = name;
        s.existed = true;
        stale_.push_back(s);
    }
    for (Staged &s : staged_) {
        struct stat st;
        s.existed = lstat(final_path(s.name).c_str(), &st) == 0;
        if (s.existed && S_ISDIR(st.st_mode)) {
            error = formatted(TR("Kan %s niet schrijven: %s"), final_path(s.name).c_str(), error_text(EISDIR).c_str());
            return false;
        }
    }
    // Every name that is replaced or removed is set aside first, so that a name that cannot
    // be changed is found before anything has changed.
    for (std::vector<Staged> *list : {&staged_, &stale_}) {
        for (Staged &s : *list) {
            if (list == &stale_) {
                if (rename(final_path(s.name).c_str(), kept_path(s.name).c_str()) != 0) {
                    error = formatted(TR("Kan %s niet verwijderen: %s"), final_path(s.name).c_str(), error_text(errno).c_str());
                    put_back(staged_);
                    put_back(stale_);
                    return false;
                }
                s.kept = s.moved = true;
            } else if (!set_aside(s, error)) {
                put_back(staged_);
                return false;
            }
        }
    }
    for (Staged &s : staged_) {
        if (rename(staged_path(s.name).c_str(), final_path(s.name).c_str()) != 0) {
            error = formatted(s.existed ? TR("Kan %s niet vervangen: %s") : TR("Kan %s niet schrijven: %s"),
                              final_path(s.name).c_str(), error_text(errno).c_str());
            put_back(staged_);
            put_back(stale_);
            return false;
        }
        s.placed = true;
    }
    committed_ = true;
    discard();
    return true;
}

void StagedDirectory::discard()
{
    if (stage_fd_ >= 0) close(stage_fd_);
    stage_fd_ = -1;
    if (!stage_dir_.empty()) {
        for (const std::vector<Staged> *list : {&staged_, &stale_}) {
            for (const Staged &s : *list) {
                unlink(staged_path(s.name).c_str());
                // What could not be put back under its own name stays kept.
                bool unrestored = false;
                for (const std::string &n : unrestored_) unrestored = unrestored || n == s.name;
                if (!unrestored) unlink(kept_path(s.name).c_str());
            }
        }
        rmdir(stage_dir_.c_str());
    }
    staged_.clear();
    stale_.clear();
    stage_dir_.clear();
    if (made_ && !committed_) rmdir(path_.c_str());
    made_ = false;
}

void export_catch_interrupts()
{
    signal(SIGXFSZ, SIG_IGN);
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
