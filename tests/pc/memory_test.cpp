// Real-mode memory through pc/pc.h: block copies, segment wrap, and the count of writes
// into the video area that fall outside the current mode's page.
#include <gtest/gtest.h>

#include <vector>

#include "pc/pc.h"
#include "pc/virtual/vpc.h"

namespace {

std::vector<uint16_t> pattern(uint16_t words)
{
    std::vector<uint16_t> v(words);
    for (uint16_t i = 0; i < words; ++i) v[i] = (uint16_t)(0x1F00 | (0x41 + i % 26));
    return v;
}

}  // namespace

TEST(BlockCopies, WordsGoToVideoMemoryAndComeBack)
{
    vpc_boot(VpcMachine());
    std::vector<uint16_t> words = pattern(2000);
    pc_copy_to_far(0xB800, 0, words.data(), 2000);
    EXPECT_EQ(vpc_cell(0, 0), 0x1F41);
    EXPECT_EQ(vpc_cell(24, 79), words[1999]);
    std::vector<uint16_t> back(2000);
    pc_copy_from_far(0xB800, 0, back.data(), 2000);
    EXPECT_EQ(back, words);
    EXPECT_EQ(vpc_stats().video_writes_outside, 0u);
}

TEST(BlockCopies, CountEveryByteBeyondTheCurrentPage)
{
    struct Case { const char *name; uint16_t segment, offset, words; uint64_t outside; };
    const Case cases[] = {
        {"page exactly", 0xB800, 0, 2000, 0},
        {"ten words past the page", 0xB800, 20, 2000, 20},
        {"wholly past the page", 0xB800, 4000, 100, 200},
        {"mono segment in a colour mode", 0xB000, 0, 50, 100},
        {"ordinary memory", 0x2000, 0, 3000, 0},
        {"ends where the video area starts", 0xA000, 0xFF00, 128, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vpc_boot(VpcMachine());
        std::vector<uint16_t> words = pattern(c.words);
        pc_copy_to_far(c.segment, c.offset, words.data(), c.words);
        EXPECT_EQ(vpc_stats().video_writes_outside, c.outside);
        // The same bytes poked one word at a time count the same.
        vpc_boot(VpcMachine());
        for (uint16_t i = 0; i < c.words; ++i) pc_pokew(c.segment, (uint16_t)(c.offset + 2 * i), words[i]);
        EXPECT_EQ(vpc_stats().video_writes_outside, c.outside);
    }
}

TEST(BlockCopies, AnOffsetPastTheSegmentEndWrapsToItsStart)
{
    vpc_boot(VpcMachine());
    const uint16_t words[3] = {0x1111, 0x2222, 0x3333};
    pc_copy_to_far(0x3000, 0xFFFC, words, 3);
    EXPECT_EQ(pc_peekw(0x3000, 0xFFFC), 0x1111);
    EXPECT_EQ(pc_peekw(0x3000, 0xFFFE), 0x2222);
    EXPECT_EQ(pc_peekw(0x3000, 0x0000), 0x3333);
    EXPECT_EQ(pc_peekw(0x4000, 0x0000), 0x0000);   // not the next segment's bytes
    uint16_t back[3] = {};
    pc_copy_from_far(0x3000, 0xFFFC, back, 3);
    EXPECT_EQ(back[2], 0x3333);
}
