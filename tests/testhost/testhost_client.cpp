#include "tests/testhost/testhost_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace {

constexpr int QUIET_LIMIT_MS = 20000;

}  // namespace

std::string read_whole_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TestHostProcess::TestHostProcess(const std::vector<std::string> &args)
{
    char tmpl[] = "/tmp/kz_testhost_XXXXXX";
    if (mkdtemp(tmpl) != nullptr) dir_ = tmpl;
    std::vector<std::string> all = {KZ_TESTHOST_PATH, "--received", dir_ + "/received", "--sent", dir_ + "/sent"};
    all.insert(all.end(), args.begin(), args.end());
    int out[2];
    if (pipe(out) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        std::vector<char *> argv;
        for (std::string &a : all) argv.push_back(&a[0]);
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    if (line.compare(0, 5, "port ") == 0) port_ = atoi(line.c_str() + 5);
}

TestHostProcess::~TestHostProcess()
{
    stop();
    if (!dir_.empty()) {
        unlink((dir_ + "/received").c_str());
        unlink((dir_ + "/sent").c_str());
        rmdir(dir_.c_str());
    }
}

int TestHostProcess::wait()
{
    if (pid_ <= 0) return -1;
    int status = 0;
    pid_t r = waitpid(pid_, &status, 0);
    pid_ = -1;
    if (r <= 0 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

void TestHostProcess::stop()
{
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    wait();
}

std::string TestHostProcess::received() const { return read_whole_file(dir_ + "/received"); }
std::string TestHostProcess::sent() const { return read_whole_file(dir_ + "/sent"); }

LoopbackCaller::LoopbackCaller(int port)
{
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    struct sockaddr_in a;
    memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons((uint16_t)port);
    if (fd_ >= 0 && connect(fd_, (struct sockaddr *)&a, sizeof a) != 0) close_now();
}

LoopbackCaller::~LoopbackCaller() { close_now(); }

void LoopbackCaller::close_now()
{
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

void LoopbackCaller::send(const std::string &bytes)
{
    if (fd_ >= 0 && ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) != (ssize_t)bytes.size()) close_now();
}

std::string LoopbackCaller::read_at_least(size_t bytes)
{
    std::string got;
    while (fd_ >= 0 && got.size() < bytes) {
        struct pollfd p = {fd_, POLLIN, 0};
        if (poll(&p, 1, QUIET_LIMIT_MS) <= 0) break;
        char buf[4096];
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, (size_t)n);
    }
    return got;
}

bool LoopbackCaller::read_to_end(std::string &got)
{
    while (fd_ >= 0) {
        struct pollfd p = {fd_, POLLIN, 0};
        if (poll(&p, 1, QUIET_LIMIT_MS) <= 0) return false;
        char buf[4096];
        ssize_t n = read(fd_, buf, sizeof buf);
        if (n == 0) return true;
        if (n < 0) return false;
        got.append(buf, (size_t)n);
    }
    return false;
}
