#include <gtest/gtest.h>

#include <vector>

#include "pg_core/zolta_pg_screen_order.h"

using zolta::ZoltaPgScreenOrder;

namespace
{
    std::vector<int> orderOf(const ZoltaPgScreenOrder& order)
    {
        std::vector<int> bits;
        for (int k = 0; k < order.bits(); k++)
            bits.push_back(order.at(k));
        return bits;
    }
}

// After a section, the bits that kept the smallest share of candidates go first, then the
// bits not tried, then those that kept all; every bit stays in the order exactly once.
// Seeded with the counts of a section's build, the rarest bits go first, and ties of what
// is learned later keep that order.
TEST(ScreenOrder, LearnsTheMostSelectiveBitsFirst)
{
    struct AndRecord
    {
        int bit;
        int before;
        int after;
    };
    struct Case
    {
        const char* name;
        int bits;
        std::vector<int> seed;
        std::vector<AndRecord> ands;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {"nothing learned keeps the query's order", 4, {}, {}, {0, 1, 2, 3}},
        {"selective bits first", 4, {}, {{0, 100, 90}, {1, 90, 9}, {2, 9, 3}}, {1, 2, 0, 3}},
        {"bits that removed nothing go last", 4, {}, {{0, 100, 100}, {1, 100, 50}}, {1, 2, 3, 0}},
        {"equal shares keep the query's order", 3, {}, {{2, 10, 5}, {1, 10, 5}}, {1, 2, 0}},
        {"an AND seeing no candidates teaches nothing", 3, {}, {{0, 0, 0}, {2, 10, 1}}, {2, 0, 1}},
        {"records out of range are ignored", 2, {}, {{-1, 10, 1}, {5, 10, 1}, {1, 10, 2}}, {1, 0}},
        {"seeded: rarest first, equal counts in the query's order", 4, {50, 3, 50, 7}, {}, {1, 3, 0, 2}},
        {"seeded order kept by untried and kept-all bits", 5, {9, 1, 8, 2, 7},
         {{1, 100, 100}, {4, 100, 20}}, {4, 3, 2, 0, 1}},
        {"counts of another query are ignored", 3, {5, 1}, {}, {0, 1, 2}},
        {"seeded: counts of several bytes, equal ones in the query's order", 7, {70000, 513, 2, 513, 256, 255, 65536},
         {}, {2, 5, 4, 1, 3, 6, 0}},
    };
    for (const Case& c : cases)
    {
        ZoltaPgScreenOrder order;
        order.reset(c.bits);
        if (!c.seed.empty())
            order.seed(c.seed);
        for (const AndRecord& r : c.ands)
            order.record(r.bit, r.before, r.after);
        order.learn();
        EXPECT_EQ(c.expected, orderOf(order)) << c.name;
    }
}

// The screen of a section stops after a long run of ANDs that removed nothing, and once
// learned, at the bits that never removed a candidate; a new query forgets all of it.
TEST(ScreenOrder, StopsAtBitsThatRemoveNothing)
{
    ZoltaPgScreenOrder order;
    order.reset(3);
    EXPECT_TRUE(order.worthAnding(0, 0));
    EXPECT_FALSE(order.worthAnding(0, 1000));
    order.record(0, 50, 50);
    order.record(1, 50, 10);
    order.learn();
    EXPECT_TRUE(order.worthAnding(0, 0));
    EXPECT_TRUE(order.worthAnding(1, 0));
    EXPECT_FALSE(order.worthAnding(2, 0));
    order.reset(3);
    EXPECT_TRUE(order.worthAnding(2, 0));
    EXPECT_EQ((std::vector<int>{0, 1, 2}), orderOf(order));
}
