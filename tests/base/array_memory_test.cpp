// The bound on what the toolkit's arrays hold at once: growth past it fails with the
// array error and leaves the array as it was; blocks given back make room again; each call
// is bounded from where the count stood when it began.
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

TEST(ArrayMemoryTest, EachCallIsBoundedFromItsOwnStart)
{
    ScopedArrayMemoryLimit limit(4 * MB);
    // What an earlier call (or row) left reserved, three quarters of the bound.
    ArrayMemory::CallScope statement;
    Array<char> kept;
    kept.reserve(3 * MB);

    struct Case
    {
        const char* name;
        int megabytes;
        bool refused;
    };
    const Case cases[] = {
        {"a call may take the whole bound beyond what was kept", 3, false},
        {"but not more", 5, true},
    };
    for (const Case& c : cases)
    {
        ArrayMemory::CallScope call;
        EXPECT_EQ(ArrayMemory::taken(), 0) << c.name;
        Array<char> block;
        const std::string message = refusal([&] { block.reserve(c.megabytes * MB); });
        EXPECT_EQ(message.find("past its limit of 4 MB") != std::string::npos, c.refused) << c.name << ": " << message;
        EXPECT_EQ(ArrayMemory::taken(), c.refused ? 0 : c.megabytes * MB) << c.name;
    }
    // Back in the enclosing call, which holds the kept block: a second one does not fit.
    EXPECT_EQ(ArrayMemory::taken(), 3 * MB);
    Array<char> second;
    EXPECT_NE(refusal([&] { second.reserve(2 * MB); }).find("past its limit"), std::string::npos);
}

TEST(ArrayMemoryTest, CallThatFailsEndsItsAccount)
{
    ScopedArrayMemoryLimit limit(4 * MB);
    ArrayMemory::CallScope statement;
    Array<char> kept;
    kept.reserve(3 * MB);
    try
    {
        ArrayMemory::CallScope call;
        Array<char> block;
        block.reserve(3 * MB);
        throw ArrayError("stopped");
    }
    catch (const ArrayError&)
    {
    }
    EXPECT_EQ(ArrayMemory::taken(), 3 * MB);
    Array<char> second;
    EXPECT_NE(refusal([&] { second.reserve(2 * MB); }).find("past its limit"), std::string::npos);
}
