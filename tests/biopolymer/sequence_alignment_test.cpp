/*
 * Checks a global alignment of two strands through its two results: the index pairs written to the
 * caller's vector, and the returned number of positions where both strands have a letter. A helper
 * builds the score table for plain matching, which rewards equal letters. The other cases fix the
 * key order of that table and the length limit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "biopolymer/sequence_alignment.h"

using namespace velmor;

namespace
{
    using Pairs = std::vector<std::pair<int64_t, int64_t>>;

    AlignmentScores identity(const std::string& letters)
    {
        AlignmentScores scores;
        for (char c : letters)
            scores[{c, c}] = 1;
        return scores;
    }
}

TEST(SequenceAlignmentTest, AlignsGlobally)
{
    struct Case
    {
        const char* first;
        const char* second;
        Pairs pairs;
        size_t paired;
    };
    // An index of -1 marks a gap. ACGT against AGT gives four pairs, but (1, -1) has no partner,
    // so the count is 3.
    const Case cases[] = {
        {"AC", "", {{0, -1}, {1, -1}}, 0},
        {"", "AC", {{-1, 0}, {-1, 1}}, 0},
        {"ACGT", "ACGT", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}, 4},
        {"ACGT", "AGT", {{0, 0}, {1, -1}, {2, 1}, {3, 2}}, 3},
        {"", "", {}, 0},
    };
    for (const Case& c : cases)
    {
        Pairs pairs;
        EXPECT_EQ(c.paired, alignSequences(c.first, c.second, pairs, identity("ACGT"), -1, -1))
            << c.first << "/" << c.second;
        EXPECT_EQ(c.pairs, pairs) << c.first << "/" << c.second;
    }
}

TEST(SequenceAlignmentTest, ScoresPairsOfSecondThenFirst)
{
    // Only (T in second, A in first) scores: a complementary strand pairs up.
    AlignmentScores scores;
    scores[{'T', 'A'}] = 2;
    Pairs pairs;
    EXPECT_EQ(2u, alignSequences("AA", "TT", pairs, scores, -1, -1));
    pairs.clear();
    // With the strands swapped the key would be ('A', 'T'), which the table lacks, yet both
    // positions still count as paired.
    EXPECT_EQ(2u, alignSequences("TT", "AA", pairs, scores, -1, -1));
}

TEST(SequenceAlignmentTest, RefusesStrandsBeyondTheCap)
{
    const std::string longStrand(SequenceAlignment::MAX_LENGTH + 1, 'A');
    Pairs pairs;
    EXPECT_THROW(alignSequences(longStrand, "A", pairs, {}, -1, -1), SequenceAlignment::Error);
    EXPECT_THROW(alignSequences("A", longStrand, pairs, {}, -1, -1), SequenceAlignment::Error);
    EXPECT_TRUE(pairs.empty());
}
