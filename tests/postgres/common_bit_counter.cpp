#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "pg_common/zolta_pg_common_bit_counter.h"
#include "pg_common/zolta_pg_ext_bitset.h"

using zolta::ZoltaPgCommonBitCounter;
using zolta::ZoltaPgExternalBitset;

namespace
{
    // A small section: structure j has fingerprint bit b when (j * 7 + b * 3) % 5 < 2, or
    // when b is below hasLow[j]; sets of 64000 bits, as the index keeps them.
    bool hasBit(int structure, int bit)
    {
        return (structure * 7 + bit * 3) % 5 < 2 || bit < structure % 4;
    }

    void fillBlock(int bit, int structures, ZoltaPgExternalBitset& block)
    {
        block.clear();
        for (int j = 0; j < structures; j++)
            if (hasBit(j, bit))
                block.set(j, true);
    }
}

// The counts equal a count done structure by structure, for candidates spread over many
// words, blocks added one at a time or in groups (short ones too), with and without
// prunings between the additions, and a selection by bounds keeps exactly the structures
// whose count lies within their bit count's bounds.
TEST(CommonBitCounter, CountsAndSelectionEqualAStructureByStructureCount)
{
    struct Case
    {
        int structures;
        int bits;
        int step;       // every step-th structure is a candidate
        int pruneAt;    // least count passed to prune after every 3 blocks or every group, 0 for none
        int group;      // blocks per addition
    };
    const Case cases[] = {
        {1, 1, 1, 0, 1}, {64, 5, 1, 0, 1}, {200, 17, 3, 0, 1}, {1000, 40, 2, 0, 1}, {4000, 100, 7, 0, 1},
        {1000, 40, 2, 20, 1}, {4000, 100, 1, 45, 1}, {300, 9, 1, 9, 1}, {300, 9, 1, 10, 1},
        {1, 1, 1, 0, 8}, {64, 5, 1, 0, 8}, {200, 17, 3, 0, 8}, {4000, 100, 7, 0, 8}, {4000, 100, 1, 45, 8},
        {1000, 40, 2, 20, 3}, {300, 9, 1, 9, 8}, {64000, 30, 1, 0, 8}, {70, 255, 1, 0, 8}, {70, 256, 1, 200, 8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.structures << " structures, " << c.bits << " bits, prune " << c.pruneAt
                                        << ", groups of " << c.group);
        ZoltaPgExternalBitset candidates(ZoltaPgExternalBitset::SECTION_BITS);
        for (int j = 0; j < c.structures; j += c.step)
            candidates.set(j, true);
        ZoltaPgCommonBitCounter counter;
        counter.reset(candidates, c.bits);
        std::vector<std::unique_ptr<ZoltaPgExternalBitset>> blocks;
        for (int i = 0; i < c.group; i++)
            blocks.push_back(std::make_unique<ZoltaPgExternalBitset>(ZoltaPgExternalBitset::SECTION_BITS));
        for (int b = 0; b < c.bits;)
        {
            const ZoltaPgExternalBitset* group[ZoltaPgCommonBitCounter::GROUP];
            int count = 0;
            for (; count < c.group && b < c.bits; count++, b++)
            {
                fillBlock(b, c.structures, *blocks[count]);
                group[count] = blocks[count].get();
            }
            if (c.group == 1)
                counter.add(*group[0]);
            else
                counter.add(group, count);
            if (c.pruneAt > 0 && (c.group > 1 || b % 3 == 0))
                counter.prune(c.pruneAt);
        }
        if (c.pruneAt > 0)
            counter.prune(c.pruneAt);
        std::vector<int> expected(c.structures, 0);
        for (int j = 0; j < c.structures; j += c.step)
            for (int b = 0; b < c.bits; b++)
                expected[j] += hasBit(j, b) ? 1 : 0;
        for (int j = 0; j < c.structures; j++)
        {
            const bool kept = j % c.step == 0 && expected[j] >= c.pruneAt;
            ASSERT_EQ(kept ? expected[j] : 0, counter.count(j)) << "structure " << j;
        }

        // Bounds by bit count t: [t / 4, t / 2]; the bit count of j is j % 23, and the last
        // structure has no bit count.
        const int bounded = c.structures - 1;
        std::vector<int> bitCounts(bounded);
        for (int j = 0; j < bounded; j++)
            bitCounts[j] = j % 23;
        std::vector<int> lower(23);
        std::vector<int> upper(23);
        for (int t = 0; t < 23; t++)
        {
            lower[t] = t / 4;
            upper[t] = t / 2 + c.bits / 3;
        }
        ZoltaPgExternalBitset selected(ZoltaPgExternalBitset::SECTION_BITS);
        selected.set(c.structures + 5, true);
        counter.selectWithin(bitCounts.data(), bounded, lower.data(), upper.data(), 23, selected);
        for (int j = 0; j < c.structures + 10; j++)
        {
            const bool candidate = j < bounded && j % c.step == 0 && expected[j] >= c.pruneAt;
            const bool within = candidate && expected[j] >= lower[j % 23] && expected[j] <= upper[j % 23];
            ASSERT_EQ(within, selected.get(j)) << "structure " << j;
        }
    }
}

// Adding more blocks than announced would overflow the counts: it is refused, and a
// prune that no candidate survives leaves no live words.
TEST(CommonBitCounter, ExtraBlocksAreRefusedAndHopelessCandidatesGo)
{
    ZoltaPgExternalBitset candidates(ZoltaPgExternalBitset::SECTION_BITS);
    candidates.set(3, true);
    candidates.set(700, true);
    ZoltaPgExternalBitset block(ZoltaPgExternalBitset::SECTION_BITS);
    block.set(3, true);
    ZoltaPgCommonBitCounter counter;
    counter.reset(candidates, 2);
    EXPECT_EQ(2, counter.liveWords());
    counter.add(block);
    // Structure 700 has 0 and one block is to come: it cannot reach 2.
    counter.prune(2);
    EXPECT_EQ(1, counter.liveWords());
    EXPECT_EQ(1, counter.count(3));
    EXPECT_EQ(0, counter.count(700));
    counter.add(block);
    EXPECT_EQ(2, counter.count(3));
    EXPECT_THROW(counter.add(block), velmor::Exception);
    counter.prune(3);
    EXPECT_EQ(0, counter.liveWords());
    EXPECT_EQ(0, counter.count(3));

    // A group counts every block of it against the announced number, and holds 1 to GROUP.
    const ZoltaPgExternalBitset* group[ZoltaPgCommonBitCounter::GROUP + 1];
    for (const ZoltaPgExternalBitset*& member : group)
        member = &block;
    counter.reset(candidates, 3);
    EXPECT_THROW(counter.add(group, 4), velmor::Exception);
    EXPECT_THROW(counter.add(group, 0), velmor::Exception);
    counter.add(group, 3);
    EXPECT_EQ(3, counter.count(3));
    EXPECT_EQ(0, counter.count(700));
    counter.reset(candidates, 20);
    EXPECT_THROW(counter.add(group, ZoltaPgCommonBitCounter::GROUP + 1), velmor::Exception);
}
