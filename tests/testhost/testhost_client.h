// The test host as the tests run it: a child process with its records in a directory of
// its own, its port read from the line it prints.
#ifndef TESTS_TESTHOST_TESTHOST_CLIENT_H
#define TESTS_TESTHOST_TESTHOST_CLIENT_H

#include <sys/types.h>

#include <string>
#include <vector>

class TestHostProcess {
public:
    // Starts testhost with `args` and its records (--received, --sent) in a new directory;
    // returns once it has said its port (port() is 0 when it never did).
    explicit TestHostProcess(const std::vector<std::string> &args);
    ~TestHostProcess();   // ends it if it still runs, removes the directory
    TestHostProcess(const TestHostProcess &) = delete;
    TestHostProcess &operator=(const TestHostProcess &) = delete;

    int port() const { return port_; }
    std::string address() const { return "127.0.0.1:" + std::to_string(port_); }
    // Waits for it to end by itself; its exit status, or -1.
    int wait();
    // Ends it now (SIGTERM) and waits.
    void stop();
    std::string received() const;
    std::string sent() const;
    const std::string &dir() const { return dir_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string dir_;
};

// A plain TCP caller for the host's own tests.
class LoopbackCaller {
public:
    explicit LoopbackCaller(int port);
    ~LoopbackCaller();
    bool connected() const { return fd_ >= 0; }
    void send(const std::string &bytes);
    // Reads until `bytes` bytes have come, the host closes, or 20 s pass without a byte.
    std::string read_at_least(size_t bytes);
    // Reads until the host closes (or 20 s without a byte); false when it did not close.
    bool read_to_end(std::string &got);
    void close_now();

private:
    int fd_ = -1;
};

std::string read_whole_file(const std::string &path);

#endif
