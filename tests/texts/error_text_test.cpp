// The system's error texts inside the export's Dutch messages.
#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "pc/texts/error_text.h"
#include "pc/texts/log_read_error.h"

namespace {

class CommonErrors : public ::testing::TestWithParam<int> {};

// The common errors are told in Dutch: not the C library's English, in lower case, to
// follow a colon, without a full stop.
TEST_P(CommonErrors, AreToldInDutch)
{
    const int e = GetParam();
    const std::string text = error_text(e);
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text, strerror(e));
    EXPECT_TRUE(text[0] >= 'a' && text[0] <= 'z') << text;
    EXPECT_NE(text.back(), '.') << text;
    for (int other : {EEXIST, EISDIR, ENOTDIR, EACCES, ENOENT, ENOSPC, EROFS, EDQUOT, EMFILE, ENOMEM, EIO, EFBIG}) {
        if (other != e && !(e == EPERM && other == EACCES)) {
            EXPECT_NE(text, error_text(other)) << e << " " << other;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Errors, CommonErrors,
    ::testing::Values(EEXIST, EISDIR, ENOTDIR, EACCES, EPERM, ENOENT, ENOSPC, EROFS, EDQUOT, EMFILE, ENFILE, ENOMEM,
                      EIO, EFBIG, ENAMETOOLONG, ELOOP, ENOTEMPTY, EBUSY, EXDEV, ENOTTY,
                      // a name a FAT or exFAT stick does not allow, a network share without
                      // locks, a stale or gone network or FUSE file system
                      EINVAL, ENOLCK, ESTALE, ENOTCONN, EOPNOTSUPP));

// Any other comes as the C library gives it.
TEST(RareErrors, AreTheLibrarysOwn)
{
    for (int e : {EHOSTUNREACH, EPROTO, ENOEXEC}) EXPECT_EQ(error_text(e), strerror(e)) << e;
}

}  // namespace

// A log's pages are counted at its form feeds, in one place for every front: the whole file,
// its first bytes only, or until the count is past what the caller needs; and the page a read
// stopped in.
TEST(LogPages, CountedAtTheFormFeeds)
{
    char path[] = "/tmp/kz_log_pages_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const std::string log = "kop\feen\ftwee\f\fvier";
    ASSERT_EQ(write(fd, log.data(), log.size()), (ssize_t)log.size());
    close(fd);
    struct Case { long up_to; size_t breaks; } cases[] = {
        {-1, 4}, {0, 0}, {3, 0}, {4, 1}, {(long)log.size(), 4},
    };
    for (const Case &c : cases) EXPECT_EQ(log_file_page_breaks(path, c.up_to), c.breaks) << c.up_to;
    // Enough for the caller: more than it asked about, whether or not the count went on.
    EXPECT_GT(log_file_page_breaks(path, -1, 1), 1u);
    EXPECT_EQ(log_file_page_breaks(path, -1, 3), 4u);
    EXPECT_EQ(log_page_breaks(log.data(), log.size()), 4u);
    EXPECT_EQ(log_page_at(path, 0), 1u);
    EXPECT_EQ(log_page_at(path, 9), 2u);
    EXPECT_EQ(log_file_page_breaks("/kz-nergens/kz.log", -1), 0u);
    unlink(path);
}
