#include "tests/export/failing_file.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/fuse.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

constexpr uint64_t FILE_NODE = 2;
constexpr uint64_t MTIME = 1700000000;

fuse_attr attributes(uint64_t node, size_t size)
{
    fuse_attr a;
    memset(&a, 0, sizeof a);
    a.ino = node;
    a.mode = node == FUSE_ROOT_ID ? (S_IFDIR | 0755) : (S_IFREG | 0644);
    a.nlink = node == FUSE_ROOT_ID ? 2 : 1;
    a.size = node == FUSE_ROOT_ID ? 0 : size;
    a.blocks = (a.size + 511) / 512;
    a.atime = a.mtime = a.ctime = MTIME;
    a.blksize = 4096;
    return a;
}

}  // namespace

FailingFile::FailingFile(const std::string &folder, const std::string &name, const std::string &bytes, size_t good)
    : folder_(folder), name_(name), bytes_(bytes), good_(good)
{
    fd_ = open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
        why_ = std::string("/dev/fuse: ") + strerror(errno);
        return;
    }
    const std::string options = "fd=" + std::to_string(fd_) + ",rootmode=40000,user_id=0,group_id=0,allow_other";
    if (mount("kz-failing-file", folder.c_str(), "fuse.kz-failing-file", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
        why_ = std::string("mount: ") + strerror(errno);
        close(fd_);
        fd_ = -1;
        return;
    }
    mounted_ = true;
    server_ = std::thread([this] { serve(); });
}

FailingFile::~FailingFile()
{
    if (mounted_) umount2(folder_.c_str(), MNT_DETACH);
    if (server_.joinable()) server_.join();
    if (fd_ >= 0) close(fd_);
}

void FailingFile::serve()
{
    std::vector<char> in(1 << 20 | 4096);
    for (;;) {
        ssize_t n = read(fd_, in.data(), in.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == ENOENT)) continue;
        if (n < (ssize_t)sizeof(fuse_in_header)) return;   // unmounted
        fuse_in_header header;
        memcpy(&header, in.data(), sizeof header);
        const char *body = in.data() + sizeof header;
        std::string reply;
        int error = 0;
        auto put = [&reply](const void *p, size_t size) { reply.append(static_cast<const char *>(p), size); };
        switch (header.opcode) {
        case FUSE_INIT: {
            fuse_init_in init;
            memcpy(&init, body, sizeof init);
            fuse_init_out out;
            memset(&out, 0, sizeof out);
            out.major = FUSE_KERNEL_VERSION;
            out.minor = FUSE_KERNEL_MINOR_VERSION < init.minor ? FUSE_KERNEL_MINOR_VERSION : init.minor;
            out.max_readahead = init.max_readahead;
            out.max_write = 65536;
            out.time_gran = 1;
            put(&out, sizeof out);
            break;
        }
        case FUSE_LOOKUP:
            if (header.nodeid == FUSE_ROOT_ID && name_ == body) {
                fuse_entry_out out;
                memset(&out, 0, sizeof out);
                out.nodeid = FILE_NODE;
                out.entry_valid = out.attr_valid = 1;
                out.attr = attributes(FILE_NODE, bytes_.size());
                put(&out, sizeof out);
            } else {
                error = -ENOENT;
            }
            break;
        case FUSE_GETATTR: {
            fuse_attr_out out;
            memset(&out, 0, sizeof out);
            out.attr_valid = 1;
            out.attr = attributes(header.nodeid, bytes_.size());
            put(&out, sizeof out);
            break;
        }
        case FUSE_OPEN: {
            // Every read comes here, none from a cache: the bad part stays bad.
            fuse_open_out out;
            memset(&out, 0, sizeof out);
            out.open_flags = FOPEN_DIRECT_IO;
            put(&out, sizeof out);
            break;
        }
        case FUSE_READ: {
            fuse_read_in r;
            memcpy(&r, body, sizeof r);
            if (r.offset >= good_ && r.offset < bytes_.size()) {
                error = -EIO;
            } else if (r.offset < bytes_.size()) {
                size_t end = r.offset + r.size;
                if (end > good_) end = good_;
                put(bytes_.data() + r.offset, end - r.offset);
            }
            break;
        }
        case FUSE_FLUSH:
        case FUSE_RELEASE:
        case FUSE_RELEASEDIR:
            break;
        case FUSE_FORGET:
        case FUSE_BATCH_FORGET:
        case FUSE_INTERRUPT:
            continue;   // no answer
        case FUSE_DESTROY:
            break;
        default:
            error = -ENOSYS;
            break;
        }
        fuse_out_header out;
        out.len = (uint32_t)(sizeof out + (error == 0 ? reply.size() : 0));
        out.error = error;
        out.unique = header.unique;
        std::string message(reinterpret_cast<const char *>(&out), sizeof out);
        if (error == 0) message += reply;
        if (write(fd_, message.data(), message.size()) < 0 && errno == ENODEV) return;
        if (header.opcode == FUSE_DESTROY) return;
    }
}
