// What the terminal tests share: a private tmux server running one command in a pane, a
// fresh directory for a run, and the shell commands around them.
#ifndef TESTS_HOST_TMUX_SUPPORT_H
#define TESTS_HOST_TMUX_SUPPORT_H

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace tmux_support {

inline std::string env_or(const char *name, const char *fallback)
{
    const char *v = getenv(name);
    return v != nullptr ? v : fallback;
}

inline std::string run_command(const std::string &command)
{
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

inline std::string quote(const std::string &s)
{
    std::string q = "'";
    for (char c : s) {
        if (c == '\'') {
            q += "'\\''";
        } else {
            q += c;
        }
    }
    return q + "'";
}

// Whether a program of this name is on PATH.
inline bool installed(const std::string &program)
{
    const std::string path = env_or("PATH", "/usr/bin:/bin");
    size_t from = 0;
    for (;;) {
        const size_t colon = path.find(':', from);
        const std::string dir = path.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        if (access(((dir.empty() ? "." : dir) + "/" + program).c_str(), X_OK) == 0) return true;
        if (colon == std::string::npos) return false;
        from = colon + 1;
    }
}

inline bool tmux_installed()
{
    static const bool found = installed("tmux");
    return found;
}

inline const char *const NO_TMUX = "tmux is not installed (the Debian package tmux; scripts/test installs it)";

// A private tmux server running one command in an 80x25 pane; the shell around the command
// prints a line before it and the exit code after it. The server's socket is in a fresh
// directory, so no later server can have its name. The server is stopped at the end, and
// should the test process die first, by a watcher in the pane that waits for the lock the
// test process holds.
class Tmux {
public:
    Tmux(const std::string &dir, const std::string &command, int cols = 80, int rows = 25)
    {
        char tmpl[] = "/tmp/kz_tmux_XXXXXX";
        EXPECT_NE(mkdtemp(tmpl), nullptr);
        home_ = tmpl;
        socket_ = home_ + "/server";
        const std::string lock = home_ + "/lock";
        lock_fd_ = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        EXPECT_EQ(flock(lock_fd_, LOCK_EX), 0);
        // Beside the command, what stops the server once the test process has let go of the
        // lock. The exit line also tells whether the terminal's modes are as they were before.
        const std::string stop = "(trap '' HUP; flock -s " + quote(lock) + " tmux -S " + quote(socket_) + " kill-server; rm -rf " +
                                 quote(home_) + ") </dev/null >/dev/null 2>&1 & ";
        std::string script = stop + "cd " + quote(dir) + " && tty_before=$(stty -g) && printf 'SHELL-BEFORE\\n' && " +
                             command + "; code=$?; if [ \"$(stty -g)\" = \"$tty_before\" ]; then tty=same; " +
                             "else tty=changed; fi; echo EXIT=$code TTY=$tty; exec flock -s " + quote(lock) + " true";
        tmux("-f /dev/null new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
             " " + quote("sh -c " + quote(script)));
    }
    ~Tmux()
    {
        tmux("kill-server");
        if (lock_fd_ >= 0) close(lock_fd_);
        run_command("rm -rf " + quote(home_));
    }
    std::string tmux(const std::string &args) const
    {
        return run_command("LANG=C.UTF-8 tmux -S " + quote(socket_) + " " + args + " 2>/dev/null");
    }
    std::vector<std::string> lines(bool escapes = false) const
    {
        std::vector<std::string> out;
        std::istringstream in(tmux(std::string("capture-pane -p") + (escapes ? " -e -N" : "")));
        std::string line;
        while (std::getline(in, line)) out.push_back(line);
        return out;
    }
    std::string text() const { return tmux("capture-pane -p"); }
    void keys(const std::string &names) const { tmux("send-keys " + names); }
    std::string show(const std::string &format) const
    {
        std::string s = tmux("display -p " + quote(format));
        while (!s.empty() && s.back() == '\n') s.pop_back();
        return s;
    }
    // Polls until the condition holds, for at most half a minute (a loaded machine is slow).
    bool wait_for(const std::function<bool()> &condition) const
    {
        struct timespec start, now;
        clock_gettime(CLOCK_MONOTONIC, &start);
        for (;;) {
            if (condition()) return true;
            clock_gettime(CLOCK_MONOTONIC, &now);
            if (now.tv_sec - start.tv_sec > 30) return condition();
            usleep(50000);
        }
    }
    bool wait_for_text(const std::string &needle) const
    {
        return wait_for([&] { return text().find(needle) != std::string::npos; });
    }
    // The program has taken over the terminal: its keys are read raw from now on, not
    // echoed by the terminal's line discipline.
    bool wait_for_program() const
    {
        return wait_for([&] { return show("#{alternate_on}") == "1"; });
    }
    int pane_pid() const { return atoi(show("#{pane_pid}").c_str()); }

private:
    std::string home_;
    std::string socket_;
    int lock_fd_ = -1;
};

// A fresh directory for one run.
class TempDir {
public:
    TempDir()
    {
        char tmpl[] = "/tmp/kz_host_XXXXXX";
        path_ = mkdtemp(tmpl);
    }
    ~TempDir() { run_command("rm -rf " + quote(path_)); }
    const std::string &path() const { return path_; }
    void write(const std::string &name, const std::string &bytes) const
    {
        std::ofstream(path_ + "/" + name, std::ios::binary) << bytes;
    }
    std::string read(const std::string &name) const
    {
        std::ifstream in(path_ + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    std::string path_;
};

}  // namespace tmux_support

using tmux_support::env_or;
using tmux_support::installed;
using tmux_support::NO_TMUX;
using tmux_support::quote;
using tmux_support::run_command;
using tmux_support::TempDir;
using tmux_support::Tmux;
using tmux_support::tmux_installed;

#endif
