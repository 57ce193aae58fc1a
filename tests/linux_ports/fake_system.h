// A tree of the kernel's files, lock files and devices under a directory of its own, and
// pseudo-terminals standing in for serial ports, with a Hayes modem of our own on one.
#ifndef TESTS_LINUX_PORTS_FAKE_SYSTEM_H
#define TESTS_LINUX_PORTS_FAKE_SYSTEM_H

#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <pty.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "pc/linux_ports/port_report.h"
#include "pc/linux_ports/system_root.h"

namespace fake_system {

class FakeSystem {
public:
    FakeSystem()
    {
        char dir[] = "/tmp/kz_fake_system_XXXXXX";
        root_ = mkdtemp(dir);
        chmod(root_.c_str(), 0755);
        system_root_set(root_);
    }
    ~FakeSystem()
    {
        system_root_set("");
        nftw(root_.c_str(), [](const char *p, const struct stat *, int, struct FTW *) { return remove(p); }, 16,
             FTW_DEPTH | FTW_PHYS);
    }
    const std::string &root() const { return root_; }

    // A file at an absolute path of the fake system, its folders made as needed.
    void file(const std::string &path, const std::string &text)
    {
        make_parents(path);
        std::ofstream(root_ + path, std::ios::binary) << text;
    }
    void link(const std::string &path, const std::string &target)
    {
        make_parents(path);
        ASSERT_EQ(symlink(target.c_str(), (root_ + path).c_str()), 0) << path;
    }
    void folder(const std::string &path) { make_parents(path + "/x"); }

    // What the kernel tells of ttySn.
    void serial(int n, int kernel_type, int irq)
    {
        const std::string dir = "/sys/class/tty/ttyS" + std::to_string(n) + "/";
        file(dir + "type", std::to_string(kernel_type) + "\n");
        file(dir + "irq", std::to_string(irq) + "\n");
    }

private:
    void make_parents(const std::string &path)
    {
        for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1)) {
            mkdir((root_ + path.substr(0, at)).c_str(), 0755);
        }
    }
    std::string root_;
};

// A pseudo-terminal for a serial line. With `modem`, the far end answers a command line as a
// Hayes modem does: each byte echoed, and "\r\nOK\r\n" after a line that began with AT.
class Line {
public:
    explicit Line(bool modem) : modem_(modem)
    {
        EXPECT_EQ(openpty(&master_, &slave_, name_, nullptr, nullptr), 0);
        peer_ = std::thread([this] { run(); });
    }
    ~Line()
    {
        stop_ = true;
        peer_.join();
        close(master_);
        close(slave_);
    }
    std::string device() const { return name_; }
    int slave() const { return slave_; }
    // Every byte that reached the far end.
    std::string received()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return received_;
    }

private:
    void run()
    {
        std::string line;
        while (!stop_) {
            struct pollfd p = {master_, POLLIN, 0};
            if (poll(&p, 1, 20) <= 0) continue;
            char c;
            if (read(master_, &c, 1) != 1) continue;
            {
                std::lock_guard<std::mutex> hold(lock_);
                received_ += c;
            }
            if (!modem_) continue;
            (void)!write(master_, &c, 1);
            if (c != '\r') {
                line += c;
                continue;
            }
            if (line.compare(0, 2, "AT") == 0) (void)!write(master_, "\r\nOK\r\n", 6);
            line.clear();
        }
    }
    bool modem_;
    int master_ = -1, slave_ = -1;
    char name_[256] = {};
    std::thread peer_;
    std::atomic<bool> stop_{false};
    std::mutex lock_;
    std::string received_;
};

// The report as the program writes it, from a process of its own (as `uid`, when given;
// after `prepare`, when given).
inline std::string report(const PortReportOptions &options, uid_t uid = (uid_t)-1,
                          const std::function<void()> &prepare = nullptr)
{
    char path[] = "/tmp/kz_port_report_XXXXXX";
    const int fd = mkstemp(path);
    fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(fd, 1);
        if (uid != (uid_t)-1 && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(126);
        if (prepare) prepare();
        const int status = port_report(options);
        fflush(stdout);
        _exit(status);
    }
    int status = -1;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    close(fd);
    unlink(path);
    return text;
}

}  // namespace fake_system

#endif
