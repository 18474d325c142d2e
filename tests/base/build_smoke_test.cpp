/*
 * Passes whenever the test program builds and can run a test.
 */
#include <gtest/gtest.h>

TEST(Build, TestHarnessRuns)
{
    EXPECT_EQ(2 + 2, 4);
}
