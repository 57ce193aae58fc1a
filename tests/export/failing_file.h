// A file that reads as it should up to a point and fails with EIO from there on, as a disk
// with a bad sector does: the one file of a small FUSE file system of the test's own.
#ifndef TESTS_EXPORT_FAILING_FILE_H
#define TESTS_EXPORT_FAILING_FILE_H

#include <stddef.h>

#include <string>
#include <thread>

class FailingFile {
public:
    // Mounts on `folder` (an empty folder) a file system with one file, `name`, holding
    // `bytes`; a read of anything from byte `good` on fails with EIO.
    FailingFile(const std::string &folder, const std::string &name, const std::string &bytes, size_t good);
    ~FailingFile();
    // false where FUSE file systems cannot be mounted (the reason in why()).
    bool mounted() const { return mounted_; }
    const std::string &why() const { return why_; }
    std::string path() const { return folder_ + "/" + name_; }

private:
    void serve();

    std::string folder_, name_, bytes_;
    size_t good_;
    int fd_ = -1;
    bool mounted_ = false;
    std::string why_;
    std::thread server_;
};

#endif
