// Following a program's reads of its log: the virtual PC's read tap sees every byte the
// program's fgetc gets and every seek, and leaves the reads as they were; the log follower
// keeps the page the program waits on, starts a page clean where the program goes back,
// and keeps a frame's 25th row for the page it belongs to.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "pc/picture/live_page.h"
#include "pc/picture/log_follower.h"
#include "pc/virtual/vpc.h"

namespace {

std::vector<std::pair<long, int>> seen;   // (offset, byte), or (offset, -1) for a move

void on_byte(long offset, uint8_t value) { seen.push_back({offset, value}); }
void on_moved(long offset) { seen.push_back({offset, -1}); }

std::string temp_file(const std::string &bytes)
{
    char name[] = "/tmp/kz-follow-XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), (ssize_t)bytes.size());
    close(fd);
    return name;
}

TEST(ReadTap, SeesEachByteAndMoveAsTheProgramReadsAndChangesNothing)
{
    const std::string name = temp_file("abc\x0c" "de");
    seen.clear();
    vpc_tap_reads(name, VpcReadTap{on_byte, on_moved});
    FILE *f = fopen(name.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fgetc(f), 'a');
    EXPECT_EQ(fgetc(f), 'b');
    EXPECT_EQ(seen, (std::vector<std::pair<long, int>>{{0, 'a'}, {1, 'b'}})) << "no byte is seen before it is read";
    EXPECT_EQ(ftell(f), 2);
    EXPECT_EQ(seen.size(), 2u) << "asking where the file is moves nothing";
    EXPECT_EQ(fseek(f, 3, SEEK_SET), 0);
    EXPECT_EQ(fgetc(f), 0x0c);
    rewind(f);
    EXPECT_EQ(fgetc(f), 'a');
    EXPECT_EQ(fseek(f, 0, SEEK_END), 0);
    EXPECT_EQ(fgetc(f), EOF);
    EXPECT_NE(feof(f), 0);
    EXPECT_EQ(seen, (std::vector<std::pair<long, int>>{{0, 'a'}, {1, 'b'}, {3, -1}, {3, 0x0c}, {0, -1}, {0, 'a'}, {6, -1}}));
    fclose(f);

    // Another file is not followed.
    const std::string other = temp_file("xyz");
    seen.clear();
    FILE *g = fopen(other.c_str(), "rb");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(fgetc(g), 'x');
    fclose(g);
    EXPECT_TRUE(seen.empty());
    vpc_tap_reads(std::string(), VpcReadTap{nullptr, nullptr});
    unlink(name.c_str());
    unlink(other.c_str());
}

uint8_t code_at(int row, int col) { return live_page().codes[row][col]; }

TEST(LogFollower, KeepsThePageWaitedOnAndStartsCleanWhereTheProgramGoesBack)
{
    // A page before the first form feed is no page; a form feed ends a page without
    // clearing it; the page after starts clean with the first byte read after it.
    const std::string log = "junk\x0c" "AB\x0c" "C";
    const std::string name = temp_file(log);
    std::array<uint8_t, VT_COLUMNS> row24;
    row24.fill('z');
    follow_log(name, LastRows{{8, row24}});
    FILE *f = fopen(name.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    for (int i = 0; i < 5; ++i) fgetc(f);   // "junk" and its form feed
    EXPECT_EQ(code_at(0, 0), ' ') << "bytes before the first form feed are not drawn";
    fgetc(f);
    fgetc(f);
    fgetc(f);                               // "AB" and the form feed that ends the page
    EXPECT_EQ(code_at(0, 0), 'A');
    EXPECT_EQ(code_at(0, 1), 'B') << "the page waited on stays";
    EXPECT_EQ(live_page().rows, 24);
    fgetc(f);                               // "C", the next page's first byte
    EXPECT_EQ(code_at(0, 0), 'C');
    EXPECT_EQ(code_at(0, 1), ' ');
    EXPECT_EQ(live_page().rows, 25) << "the page beginning at offset 8 has its 25th row";
    EXPECT_EQ(code_at(24, 0), 'z');
    // Back to the page at offset 5: clean, without that row, drawn again from its bytes.
    fseek(f, 5, SEEK_SET);
    EXPECT_EQ(code_at(0, 0), ' ');
    EXPECT_EQ(live_page().rows, 24);
    const unsigned long before = live_page_version();
    fgetc(f);
    EXPECT_EQ(code_at(0, 0), 'A');
    EXPECT_GT(live_page_version(), before);
    fclose(f);
    vpc_tap_reads(std::string(), VpcReadTap{nullptr, nullptr});
    unlink(name.c_str());
}

}  // namespace
