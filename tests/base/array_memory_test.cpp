// The bound on what the toolkit's arrays hold at once: growth past it fails with the
// array error and leaves the array as it was; blocks given back make room again.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/array.h"
#include "base/array_memory.h"
#include "base/reusable_obj_array.h"

using namespace velmor;

namespace
{
    constexpr int64_t MB = 1 << 20;

    std::string refusal(const std::function<void()>& action)
    {
        try
        {
            action();
        }
        catch (const ArrayError& e)
        {
            return e.what();
        }
        return "(no error)";
    }
}

TEST(ArrayMemoryTest, CountsEveryBlockWhileItLives)
{
    const int64_t before = ArrayMemory::held();
    {
        Array<int> a;
        a.reserve(1000);
        EXPECT_EQ(ArrayMemory::held() - before, 4000);
        a.reserve(3000);
        EXPECT_EQ(ArrayMemory::held() - before, 12000);
        Array<int> moved(std::move(a));
        EXPECT_EQ(ArrayMemory::held() - before, 12000);
    }
    EXPECT_EQ(ArrayMemory::held(), before);
    {
        ReusableObjArray<Array<char>> nested;
        nested.push().resize(500);
        EXPECT_GE(ArrayMemory::held() - before, 500);
    }
    EXPECT_EQ(ArrayMemory::held(), before);
}

TEST(ArrayMemoryTest, GrowthPastTheLimitFailsAndKeepsTheArray)
{
    ScopedArrayMemoryLimit limit(ArrayMemory::held() + 8 * MB);
    Array<char> small;
    small.resize(MB);
    small[0] = 'x';

    struct Case
    {
        const char* name;
        std::function<void()> grow;
    };
    Array<int> ints;
    ints.push(7);
    const Case cases[] = {
        {"reserve", [&] { small.reserve(16 * MB); }},
        {"resize", [&] { ints.resize(4 * MB); }},
        {"push loop", [&] {
             Array<int> grown;
             for (int i = 0; i < 8 * MB; i++)
                 grown.push(i);
         }},
    };
    for (const Case& c : cases)
    {
        const std::string message = refusal(c.grow);
        EXPECT_NE(message.find("array: "), std::string::npos) << c.name << ": " << message;
        EXPECT_NE(message.find("past its limit of"), std::string::npos) << c.name << ": " << message;
    }
    EXPECT_EQ(small.size(), MB);
    EXPECT_EQ(small[0], 'x');
    EXPECT_EQ(ints.size(), 1);
    EXPECT_EQ(ints[0], 7);
}

TEST(ArrayMemoryTest, NoLimitAndRoomGivenBack)
{
    {
        ScopedArrayMemoryLimit none(0);
        Array<char> big;
        big.resize(32 * MB);
        EXPECT_EQ(big.size(), 32 * MB);
    }
    ScopedArrayMemoryLimit limit(ArrayMemory::held() + 4 * MB);
    for (int round = 0; round < 3; round++)
    {
        // reserve takes the exact size (resize would double it as it grows).
        Array<char> block;
        block.reserve(3 * MB);
        block.resize(3 * MB);
        EXPECT_EQ(block.size(), 3 * MB);
    }
    EXPECT_GT(ArrayMemory::limit(), 0);
}
