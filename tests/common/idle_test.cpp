#include "common/idle.h"

#include <gtest/gtest.h>

namespace {

int calls[5];
void f0() { ++calls[0]; }
void f1() { ++calls[1]; }
void f2() { ++calls[2]; }
void f3() { ++calls[3]; }
void f4() { ++calls[4]; }

}  // namespace

TEST(IdleRegistry, FifthRegistrationIsRefusedAndChangesNothing)
{
    EXPECT_EQ(idle_register(f0), 0);
    EXPECT_EQ(idle_register(f1), 0);
    EXPECT_EQ(idle_register(f2), 0);
    EXPECT_EQ(idle_register(f3), 0);
    EXPECT_EQ(idle_register(f4), 1);
    for (int i = 0; i < 8; ++i) idle_run();
    EXPECT_EQ(calls[0], 2);
    EXPECT_EQ(calls[1], 2);
    EXPECT_EQ(calls[2], 2);
    EXPECT_EQ(calls[3], 2);
    EXPECT_EQ(calls[4], 0);
}

TEST(IdleRegistry, UnregisterOfUnknownFunctionReturnsOne)
{
    EXPECT_EQ(idle_register(f0), 0);
    EXPECT_EQ(idle_unregister(f1), 1);
    EXPECT_EQ(idle_unregister(f0), 0);
    EXPECT_EQ(idle_unregister(f0), 1);
}

TEST(IdleRegistry, UnregisterOfNullFindsAnEmptySlotAndChangesNothing)
{
    EXPECT_EQ(idle_register(f0), 0);
    EXPECT_EQ(idle_unregister(nullptr), 0);
    idle_run();
    EXPECT_EQ(calls[0], 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(idle_register(f1), i < 3 ? 0 : 1);
}

TEST(IdleRegistry, RunWithNothingRegisteredStillAdvances)
{
    EXPECT_EQ(idle_run(), 0);
    EXPECT_EQ(idle_run(), 0);
    // Slot 2 is looked at by the third call from program start.
    ASSERT_EQ(idle_register(f0), 0);  // slot 0
    ASSERT_EQ(idle_register(f1), 0);  // slot 1
    ASSERT_EQ(idle_register(f2), 0);  // slot 2
    idle_run();
    EXPECT_EQ(calls[2], 1);
    EXPECT_EQ(calls[0], 0);
}

TEST(IdleRegistry, FunctionInSlotTwoRunsOnThirdSeventhEleventhCall)
{
    ASSERT_EQ(idle_register(f0), 0);
    ASSERT_EQ(idle_register(f1), 0);
    ASSERT_EQ(idle_register(f2), 0);
    ASSERT_EQ(idle_unregister(f0), 0);
    ASSERT_EQ(idle_unregister(f1), 0);
    std::vector<int> ran_on;
    for (int call = 1; call <= 12; ++call) {
        int before = calls[2];
        idle_run();
        if (calls[2] != before) ran_on.push_back(call);
    }
    EXPECT_EQ(ran_on, (std::vector<int>{3, 7, 11}));
}

TEST(IdleRegistry, FreedSlotZeroIsFilledFirst)
{
    for (IdleCallback f : {f0, f1, f2, f3}) ASSERT_EQ(idle_register(f), 0);
    ASSERT_EQ(idle_unregister(f0), 0);
    ASSERT_EQ(idle_register(f4), 0);
    idle_run();  // slot 0
    EXPECT_EQ(calls[4], 1);
    EXPECT_EQ(calls[0], 0);
}

TEST(IdleRegistry, DoubleRegistrationRunsTwicePerFourCalls)
{
    ASSERT_EQ(idle_register(f0), 0);
    ASSERT_EQ(idle_register(f0), 0);
    for (int i = 0; i < 4; ++i) idle_run();
    EXPECT_EQ(calls[0], 2);
    ASSERT_EQ(idle_unregister(f0), 0);  // one slot only
    for (int i = 0; i < 4; ++i) idle_run();
    EXPECT_EQ(calls[0], 3);
}
