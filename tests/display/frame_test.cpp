#include "display/frame.h"

#include <gtest/gtest.h>

#include "console/screen.h"
#include "tests/display/display_support.h"

namespace {

const char BANNER[] = " KZ 1.9d  VideoTex ";
const char STATUS[] = " F3=Einde  F7/PgUp=Terug  F8/PgDn=Verder";

}  // namespace

namespace {

struct RoleCase {
    const char *name;
    uint8_t start_mode;
    uint16_t equipment;
    const char *scherm;
    int16_t banner, background, status;
};

const RoleCase ROLE_CASES[] = {
    {"colour", 3, 0x4463, nullptr, 0x1F, 0x71, 0x30},
    {"mode7", 7, 0x4463, nullptr, 0x0F, 0x07, 0x70},
    {"scherm_m", 3, 0x4463, "M", 0x0F, 0x07, 0x70},
    {"scherm_l", 3, 0x4463, "L", 0x0F, 0x07, 0x70},
    {"scherm_c_on_mode7", 7, 0x4463, "C", 0x1F, 0x71, 0x30},
    {"small_screen_machine", 3, 0x023D, nullptr, 0x0F, 0x07, 0x70},
    {"small_screen_machine_scherm_c", 3, 0x023D, "C", 0x0F, 0x07, 0x70},
};

void PrintTo(const RoleCase &c, std::ostream *os) { *os << c.name; }

class FrameColourRoles : public ::testing::TestWithParam<RoleCase> {};

}  // namespace

TEST_P(FrameColourRoles, FollowTheKindOfScreen)
{
    const RoleCase &c = GetParam();
    VpcMachine m = machine_in_mode(c.start_mode);
    m.equipment_word = c.equipment;
    open_screen_on(m, c.scherm);
    EXPECT_EQ(banner_attribute(), c.banner);
    EXPECT_EQ(background_attribute(), c.background);
    EXPECT_EQ(status_attribute(), c.status);
}

INSTANTIATE_TEST_SUITE_P(Screens, FrameColourRoles, ::testing::ValuesIn(ROLE_CASES),
                         [](const ::testing::TestParamInfo<RoleCase> &param_info) { return std::string(param_info.param.name); });

TEST(FrameCentred, BannerBarsPageAreaNoticeAndStatusLine)
{
    open_screen_on(machine_in_mode(3));
    draw_frame_centred();
    EXPECT_EQ(page_column, 20);
    EXPECT_EQ(text_at(0, 0, 19), BANNER);
    EXPECT_TRUE(attributes_are(0, 0, 19, 0x1F));
    for (int row = 0; row < 24; ++row) {
        EXPECT_EQ(glyph_at(row, 19), 0xDD) << row;
        EXPECT_EQ(attribute_at(row, 19), 4) << row;
        EXPECT_EQ(text_at(row, 20, 40), blanks(40)) << row;
        EXPECT_TRUE(attributes_are(row, 20, 40, 0x07)) << row;
        EXPECT_EQ(glyph_at(row, 60), 0xDE) << row;
        EXPECT_EQ(attribute_at(row, 60), 4) << row;
    }
    // The bar covers the notice's first blank; the notice shows from column 61 on.
    EXPECT_EQ(text_at(0, 61, 19), " Logboek" + blanks(11));
    EXPECT_TRUE(attributes_are(0, 61, 19, 0x1F));
    for (int row = 1; row < 24; ++row) {
        EXPECT_EQ(text_at(row, 0, 19) + text_at(row, 61, 19), blanks(38)) << row;
        EXPECT_TRUE(attributes_are(row, 0, 19, 0x71)) << row;
        EXPECT_TRUE(attributes_are(row, 61, 19, 0x71)) << row;
    }
    EXPECT_EQ(text_at(24, 0, 80), STATUS + blanks(40));
    EXPECT_TRUE(attributes_are(24, 0, 80, 0x30));
}

// The notice field runs from column 60 to the last usable column, however wide SCHERM
// makes the screen. Beyond the 80 columns of mode 3 the cells are counted on through video
// memory, as the screen layer counts them.
TEST(FrameCentred, NoticeFieldRunsToTheLastUsableColumn)
{
    struct Case { const char *scherm; int columns; } cases[] = {{nullptr, 80}, {"C,25,85", 85}, {"C,25,99", 99}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.columns);
        open_screen_on(machine_in_mode(3), k.scherm);
        draw_frame_centred();
        const int field = k.columns - 61;   // after the right bar
        EXPECT_EQ(text_at(0, 61, field), " Logboek" + blanks(field - 8));
        EXPECT_TRUE(attributes_are(0, 61, field, 0x1F));
        EXPECT_NE(attribute_at(0, k.columns), 0x1F);
    }
}

TEST(FrameNarrow, BannerAndNoticeFillRowZeroAndAreNotPartOfTheBlankFrame)
{
    VpcMachine small = machine_in_mode(3);
    small.equipment_word = 0x023D;
    open_screen_on(small);
    put_cell(5, 50, 0x4E, 'Q');
    put_cell(20, 45, 0x4E, 'R');
    draw_frame_narrow();
    EXPECT_EQ(page_column, 0);
    EXPECT_EQ(text_at(0, 0, 40), std::string(BANNER) + " " + "  Logboek tonen" + blanks(5));
    EXPECT_TRUE(attributes_are(0, 0, 40, 0x0F));
    EXPECT_EQ(text_at(24, 0, 40), STATUS);
    EXPECT_TRUE(attributes_are(24, 0, 40, 0x70));
    // Clearing keeps to the usable 16 rows by 40 columns; the page area still has 24 rows.
    EXPECT_EQ(vpc_cell(5, 50), 0x4E00 | 'Q');
    EXPECT_EQ(vpc_cell(20, 45), 0x4E00 | 'R');
    EXPECT_EQ(text_at(20, 0, 40), blanks(40));
    EXPECT_TRUE(attributes_are(20, 0, 40, 0x07));
    restore_blank_frame();
    EXPECT_EQ(text_at(0, 0, 40), blanks(40));
    EXPECT_TRUE(attributes_are(0, 0, 40, 0x07));
    EXPECT_EQ(text_at(24, 0, 40), STATUS);
}

TEST(FrameWide, BannerRowPaddedToTheUsableWidthAndGoneAfterTheFirstClear)
{
    open_screen_on(machine_in_mode(3));
    page_column = 13;
    draw_frame_wide();
    EXPECT_EQ(page_column, 13);   // the wide layout does not use it
    EXPECT_EQ(text_at(0, 0, 60), BANNER + blanks(41));
    EXPECT_EQ(text_at(0, 60, 20), "  Logboek tonen" + blanks(5));
    EXPECT_TRUE(attributes_are(0, 0, 80, 0x1F));
    for (int row = 1; row < 24; ++row) {
        EXPECT_TRUE(attributes_are(row, 0, 80, 0x07)) << row;
    }
    EXPECT_EQ(text_at(24, 0, 80), STATUS + blanks(40));
    EXPECT_TRUE(attributes_are(24, 0, 80, 0x30));
    restore_blank_frame();
    EXPECT_EQ(text_at(0, 0, 80), blanks(80));
    EXPECT_TRUE(attributes_are(0, 0, 80, 0x07));
}

TEST(FrameRestore, BringsTheBlankFrameBackEveryTime)
{
    open_screen_on(machine_in_mode(3));
    draw_frame_centred();
    for (int round = 0; round < 3; ++round) {
        put_cell(5, 25, 0x1E, 'X');
        put_text(0, 70, 8, 0x1F, "12:00:00");
        restore_blank_frame();
        EXPECT_EQ(glyph_at(5, 25), ' ') << round;
        EXPECT_EQ(attribute_at(5, 25), 0x07) << round;
        EXPECT_EQ(text_at(0, 61, 19), " Logboek" + blanks(11)) << round;
        EXPECT_EQ(text_at(0, 0, 19), BANNER) << round;
    }
}

TEST(FrameStatusLine, SameTextInTheStatusAttributeOverTheUsableWidth)
{
    open_screen_on(machine_in_mode(3), "L 25 60");
    put_text(24, 0, 80, 0x4E, "rommel rommel rommel rommel rommel rommel rommel rommel rommel");
    draw_status_line();
    EXPECT_EQ(text_at(24, 0, 60), STATUS + blanks(20));
    EXPECT_TRUE(attributes_are(24, 0, 60, 0x70));
    // Beyond the usable width nothing is written.
    EXPECT_EQ(attribute_at(24, 60), 0x4E);
}
