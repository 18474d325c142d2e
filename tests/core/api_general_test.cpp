// The general exported calls: version, name, profiling and the memory self-test.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "session_registry.h"
#include "core_test_support.h"
#include "zolta_api.h"
#include "zolta_core.h"

namespace
{
    using core_test_support::inNewSession;
}

TEST(ApiGeneral, VersionTextIsConstant)
{
    const std::string version = zoltaGetVersion();
    // Searching backwards from position 0 can only match at the very start, so this tests for the
    // prefix.
    EXPECT_EQ(version.rfind("zolta ", 0), 0u);
    // Compares the two pointers and not the characters: repeated calls must return the same
    // address.
    EXPECT_EQ(zoltaGetVersion(), zoltaGetVersion());
}

TEST(ApiGeneral, NameCoreAnswersFromTheResultBuffer)
{
    inNewSession([] {
        // The input is a structure followed by its name, and the answer is the name alone. The
        // length passed is 11, without the terminating zero.
        const char text[] = "CCO ethanol";
        EXPECT_STREQ(zoltaGetNameCore(text, static_cast<int>(std::strlen(text))), "ethanol");
    });
}

TEST(ApiGeneral, MemorySelfTestFillsBytesModulo256)
{
    struct Case
    {
        int size;
        int result;
        const char* error;
    };
    // Size 300 runs past one byte's range, so the pattern wraps: byte 255 holds 255, byte 256
    // holds 0 and byte 299 holds 43. Size 0 counts as success, while -1 fails with -1 and its own
    // text.
    const Case cases[] = {
        {300, 1, ""},
        {1, 1, ""},
        {0, 1, ""},
        {-1, -1, "self.test_ptr == 0"},
    };
    for (const Case& c : cases)
    {
        inNewSession([&] {
            int handlerCalls = 0;
            // A lambda without captures converts to the plain function pointer the API takes, so
            // the counter travels through the context argument.
            zoltaSetErrorHandler([](const char*, void* calls) { ++*static_cast<int*>(calls); }, &handlerCalls);
            EXPECT_EQ(zoltaCheckMemoryAllocate(c.size), c.result);
            EXPECT_STREQ(zoltaGetError(), c.error);
            // Holds for the failing size too: the self-test stores its error text without calling
            // the handler, unlike the calls that fail through the usual frame.
            EXPECT_EQ(handlerCalls, 0);
            zolta::ZoltaCore& core = zolta::currentSessionCore();
            // For sizes 0 and -1 the loop does not run, so the block is not read when there may be
            // none.
            for (int i = 0; i < c.size; i++)
                ASSERT_EQ(core.testBlock()[i], i % 256) << i;
            // Freeing answers 1 even after the refused size, and leaves a null block in each case.
            EXPECT_EQ(zoltaCheckMemoryFree(), 1);
            EXPECT_EQ(core.testBlock(), nullptr);
        });
    }
}

TEST(ApiGeneral, ProfilingCountsLabelsAcrossCalls)
{
    inNewSession([] {
        // Clears both sets first, so counts left by earlier work in the process cannot add to the
        // exact numbers below.
        zoltaProfilingReset(1);
        // Count is the number of calls and value their sum, so 5 and 7 give 2 and 12.
        zoltaProfIncCounter("core test counter", 5);
        zoltaProfIncCounter("core test counter", 7);
        // Timers take nanoseconds and are read back in seconds: 2000000000 becomes 2.0.
        zoltaProfIncTimer("core test timer", 2000000000ULL);

        struct Case
        {
            const char* label;
            long long count;
            long long value;
            float seconds;
        };
        const Case cases[] = {
            {"core test counter", 2, 12, 0.0f},
            {"core test timer", 1, 2000000000LL, 2.0f},
        };
        for (const Case& c : cases)
        {
            // 0 asks for the session's set and 1 for the whole one. Both agree here because
            // nothing has been reset since the first call.
            for (int whole = 0; whole <= 1; whole++)
            {
                EXPECT_EQ(zoltaProfilingGetCount(c.label, whole), c.count) << c.label;
                EXPECT_EQ(zoltaProfilingGetValue(c.label, whole), c.value) << c.label;
                // Zero seconds marks a row that is a counter, for which no time is checked.
                if (c.seconds > 0)
                {
                    EXPECT_FLOAT_EQ(zoltaProfilingGetTime(c.label, whole), c.seconds) << c.label;
                }
            }
        }
        const std::string statistics = zoltaProfilingGetStatistics(1);
        EXPECT_NE(statistics.find("core test counter"), std::string::npos) << statistics;

        // A session reset zeroes the first set only; a whole reset both.
        zoltaProfilingReset(0);
        EXPECT_EQ(zoltaProfilingGetCount("core test counter", 0), 0);
        EXPECT_EQ(zoltaProfilingGetCount("core test counter", 1), 2);
        zoltaProfilingReset(1);
        EXPECT_EQ(zoltaProfilingGetCount("core test counter", 1), 0);
    });
}

TEST(ApiGeneral, NanoClockMovesForward)
{
    const unsigned long long first = zoltaProfNanoClock();
    const unsigned long long second = zoltaProfNanoClock();
    // Two readings may fall on the same tick, so equal values are allowed.
    EXPECT_GE(second, first);
    EXPECT_GT(first, 0ULL);
}
