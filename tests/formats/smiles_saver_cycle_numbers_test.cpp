// SmilesSaverCycleNumbers: the lowest free number at or above a start, across word and
// summary boundaries, after releases; checked against a plain scan of a table.
#include <gtest/gtest.h>

#include <vector>

#include "formats/smiles_saver_cycle_numbers.h"

using namespace velmor;

namespace
{
    // The rule the pool must follow: the lowest number at or above start not taken.
    int scan(std::vector<bool>& taken, int start)
    {
        int n = start;
        while (n < static_cast<int>(taken.size()) && taken[n])
            n++;
        if (n >= static_cast<int>(taken.size()))
            taken.resize(n + 1, false);
        taken[n] = true;
        return n;
    }

    struct Case
    {
        const char* name;
        int takes;      // numbers taken from 1 first
        int releaseEvery;
        int highStart;  // then alternate takes from 1 and from here
    };

    TEST(SmilesSaverCycleNumbersTest, TakesTheLowestFreeNumberAtOrAboveTheStart)
    {
        const Case cases[] = {
            {"few rings", 5, 2, 91},
            {"one word boundary", 70, 3, 91},
            {"summary boundary", 5000, 7, 91},
            {"many open, high range below the word end", 9000, 1000, 40},
            {"high range from 1", 300, 5, 1},
        };
        SmilesSaverCycleNumbers pool;
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            pool.clear();
            std::vector<bool> taken(1, true);
            for (int k = 0; k < c.takes; k++)
                ASSERT_EQ(scan(taken, 1), pool.take(1));
            for (int n = 1; n < static_cast<int>(taken.size()); n += c.releaseEvery)
            {
                taken[n] = false;
                pool.release(n);
            }
            for (int k = 0; k < c.takes; k++)
            {
                const int start = k % 2 == 0 ? 1 : c.highStart;
                ASSERT_EQ(scan(taken, start), pool.take(start));
            }
        }
    }
}
