// The system's error texts inside the export's Dutch messages.
#include <errno.h>
#include <gtest/gtest.h>
#include <string.h>

#include "pc/texts/error_text.h"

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
