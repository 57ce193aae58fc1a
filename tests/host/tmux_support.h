// What the terminal tests share: a private tmux server running one command in a pane, a
// fresh directory for a run, and the shell commands around them.
#ifndef TESTS_HOST_TMUX_SUPPORT_H
#define TESTS_HOST_TMUX_SUPPORT_H

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace tmux_support {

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

// A private tmux server running one command in an 80x25 pane; the shell around the command
// prints a line before it and the exit code after it.
class Tmux {
public:
    Tmux(const std::string &dir, const std::string &command, int cols = 80, int rows = 25)
    {
        static int serial = 0;
        name_ = "kzhost" + std::to_string(getpid()) + "_" + std::to_string(serial++);
        // The exit line also tells whether the terminal's modes are as they were before.
        std::string script = "cd " + quote(dir) + " && tty_before=$(stty -g) && printf 'SHELL-BEFORE\\n' && " +
                             command + "; code=$?; if [ \"$(stty -g)\" = \"$tty_before\" ]; then tty=same; " +
                             "else tty=changed; fi; echo EXIT=$code TTY=$tty; sleep 300";
        tmux("-f /dev/null new-session -d -x " + std::to_string(cols) + " -y " + std::to_string(rows) +
             " " + quote("sh -c " + quote(script)));
        socket_ = show("#{socket_path}");
    }
    ~Tmux()
    {
        tmux("kill-server");
        if (!socket_.empty()) unlink(socket_.c_str());
    }
    std::string tmux(const std::string &args) const
    {
        return run_command("LANG=C.UTF-8 tmux -L " + name_ + " " + args + " 2>/dev/null");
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
    // Polls until the condition holds, for at most ten seconds.
    bool wait_for(const std::function<bool()> &condition) const
    {
        for (int i = 0; i < 200; ++i) {
            if (condition()) return true;
            usleep(50000);
        }
        return condition();
    }
    bool wait_for_text(const std::string &needle) const
    {
        return wait_for([&] { return text().find(needle) != std::string::npos; });
    }
    int pane_pid() const { return atoi(show("#{pane_pid}").c_str()); }

private:
    std::string name_;
    std::string socket_;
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

using tmux_support::quote;
using tmux_support::run_command;
using tmux_support::TempDir;
using tmux_support::Tmux;

#endif
