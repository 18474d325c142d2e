/*
 * Compares Dbitset with a std::vector<bool> model on random contents, then settles boundary cases
 * with hand-picked bits. The helpers move patterns between model and set through single-bit set()
 * and get(), so the bulk operations are judged on the strength of those two. The random generators
 * have fixed seeds, so a failure comes back with the same data. Much of the checking is about the
 * number of 64-bit words in use, which can be smaller than the word array and must shrink when
 * high words become zero.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/dbitset.h"

using namespace velmor;

namespace
{
    typedef std::vector<bool> Bits;

    // Clears first, so the set ends up equal to the model whatever it held. The set must have room
    // for the highest bit that is on in the model.
    void fill(Dbitset& set, const Bits& bits)
    {
        set.clear();
        for (size_t i = 0; i < bits.size(); i++)
            if (bits[i])
                set.set(static_cast<int>(i));
    }

    Bits contents(const Dbitset& set, int nbits)
    {
        Bits bits(static_cast<size_t>(nbits));
        for (int i = 0; i < nbits; i++)
            bits[i] = set.get(i);
        return bits;
    }

    // Sparse, dense or empty random contents, so that the words in use vary.
    Bits randomBits(std::mt19937& rng, int nbits)
    {
        Bits bits(static_cast<size_t>(nbits));
        // Kind 0 is empty, 1 sparse in the lowest third, 2 sparse throughout and 3 about half
        // full. For 200 bits kind 1 stops at 200 / 3 + 1 = 67, so at most two of the four words
        // are in use.
        const int kind = static_cast<int>(rng() % 4);
        if (kind == 0)
            return bits;
        const int limit = kind == 1 ? nbits / 3 + 1 : nbits;
        for (int i = 0; i < limit; i++)
            bits[i] = (rng() % (kind == 3 ? 2 : 9)) == 0;
        return bits;
    }

    int count(const Bits& bits)
    {
        int n = 0;
        for (bool b : bits)
            n += b;
        return n;
    }

    // For Dbitset both numbers count words, not bits: bit 128 in a set of two words is reported as
    // index 2, size 2.
    std::string arrayMessage(int index, int size)
    {
        return "array: invalid index " + std::to_string(index) + " (size=" + std::to_string(size) + ")";
    }
}

TEST(Dbitset, BinaryOperationsMatchBitVectorReference)
{
    std::mt19937 rng(2024);
    // The sizes sit on both sides of the 64-bit word boundary, where masks and word counts are
    // easiest to get wrong.
    const int sizes[] = {1, 63, 64, 65, 130, 200};
    for (int nbits : sizes)
        for (int round = 0; round < 60; round++)
        {
            SCOPED_TRACE(nbits);
            const Bits a = randomBits(rng, nbits);
            const Bits b = randomBits(rng, nbits);
            Dbitset sa(nbits), sb(nbits);
            fill(sa, a);
            fill(sb, b);

            Bits andR(a.size()), andNotR(a.size()), orR(a.size()), xorR(a.size());
            bool intersects = false, subset = true, bHasMore = false;
            for (size_t i = 0; i < a.size(); i++)
            {
                andR[i] = a[i] && b[i];
                andNotR[i] = a[i] && !b[i];
                orR[i] = a[i] || b[i];
                xorR[i] = a[i] != b[i];
                intersects = intersects || andR[i];
                // Starts true and falls at the first bit of a that b lacks, so an empty a is a
                // subset of anything, an empty b included.
                subset = subset && !andNotR[i];
                bHasMore = bHasMore || (b[i] && !a[i]);
            }

            struct Op
            {
                const char* name;
                // A plain function pointer is enough as the lambdas capture nothing. The in-place
                // entries ignore their first operand because the target already holds a copy of
                // it.
                void (*apply)(Dbitset& target, const Dbitset& a, const Dbitset& b);
                const Bits* expected;
            };
            const Op ops[] = {
                {"andWith", [](Dbitset& t, const Dbitset&, const Dbitset& y) { t.andWith(y); }, &andR},
                {"andNotWith", [](Dbitset& t, const Dbitset&, const Dbitset& y) { t.andNotWith(y); }, &andNotR},
                {"orWith", [](Dbitset& t, const Dbitset&, const Dbitset& y) { t.orWith(y); }, &orR},
                {"xorWith", [](Dbitset& t, const Dbitset&, const Dbitset& y) { t.xorWith(y); }, &xorR},
                {"bsAndBs", [](Dbitset& t, const Dbitset& x, const Dbitset& y) { t.bsAndBs(x, y); }, &andR},
                {"bsAndNotBs", [](Dbitset& t, const Dbitset& x, const Dbitset& y) { t.bsAndNotBs(x, y); }, &andNotR},
                {"bsOrBs", [](Dbitset& t, const Dbitset& x, const Dbitset& y) { t.bsOrBs(x, y); }, &orR},
            };
            for (const Op& op : ops)
            {
                // The in-place forms start from a; the three-operand forms from an
                // unrelated full set, whose surplus words must end up zero.
                Dbitset target(nbits);
                // The starting contents are chosen by the first two letters of the name, so a new
                // three-operand entry has to begin with "bs" to be tested against a full target.
                if (std::string(op.name).substr(0, 2) == "bs")
                    target.set();
                else
                    target.copy(sa);
                op.apply(target, sa, sb);
                EXPECT_EQ(contents(target, nbits), *op.expected) << op.name;
                EXPECT_EQ(target.bitsNumber(), count(*op.expected)) << op.name;
                EXPECT_EQ(target.isEmpty(), count(*op.expected) == 0) << op.name;
                // Built bit by bit from the expected result, so equals() also notices a target
                // with the right bits but a wrong number of words in use.
                Dbitset reference(nbits);
                fill(reference, *op.expected);
                EXPECT_TRUE(target.equals(reference)) << op.name;
            }

            EXPECT_EQ(sa.intersects(sb), intersects);
            EXPECT_EQ(sa.isSubsetOf(sb), subset);
            // complements() is expected to be true when the set has a bit that the other lacks,
            // which is the exact negation of isSubsetOf().
            EXPECT_EQ(sa.complements(sb), !subset);
            EXPECT_EQ(sa.isProperSubsetOf(sb), subset && bHasMore);
            EXPECT_EQ(sa.equals(sb), a == b);
        }
}

TEST(Dbitset, RangesMatchBitVectorReference)
{
    std::mt19937 rng(31337);
    const int nbits = 300;
    for (int round = 0; round < 300; round++)
    {
        Bits ref = randomBits(rng, nbits);
        Dbitset set(nbits);
        fill(set, ref);
        // Ranges are half open. Both ends can reach 300, so empty ranges turn up too: from = 300
        // leaves 300 as the one possible end.
        const int from = static_cast<int>(rng() % (nbits + 1));
        const int to = from + static_cast<int>(rng() % (nbits - from + 1));
        const bool doFlip = round % 2 == 1;
        if (doFlip)
            set.flip(from, to);
        else
            set.set(from, to);
        for (int i = from; i < to; i++)
            ref[i] = doFlip ? !ref[i] : true;
        EXPECT_EQ(contents(set, nbits), ref) << from << ".." << to;
        EXPECT_EQ(set.bitsNumber(), count(ref));
        // nextSetBit walks the same contents.
        int expectedNext = -1;
        // Searches from the start of the range, that bit included, and stays at -1 if no later bit
        // is on, which is also what nextSetBit() returns.
        for (int i = from; i < nbits && expectedNext < 0; i++)
            if (ref[i])
                expectedNext = i;
        EXPECT_EQ(set.nextSetBit(from), expectedNext);
    }
}

TEST(Dbitset, WordsInUseFollowSingleBits)
{
    Dbitset empty(0);
    EXPECT_EQ(empty.size(), 0);
    // A set of size 0 answers false for a bit it has no word for, instead of failing.
    EXPECT_FALSE(empty.get(0));
    EXPECT_TRUE(empty.isEmpty());

    Dbitset def;
    EXPECT_EQ(def.size(), 64);
    EXPECT_TRUE(def.isEmpty());
    def.set(63);
    EXPECT_TRUE(def.get(63));

    Dbitset set(65);
    set.set(64);
    EXPECT_FALSE(set.isEmpty());
    EXPECT_TRUE(set.get(64));
    set.set(127);  // two words: 128 bits fit
    set.reset(127);
    // Clearing the last bit of the upper word must bring the words in use back to none, or
    // isEmpty() would be wrong.
    set.reset(64);
    EXPECT_TRUE(set.isEmpty());
    set.reset(100);  // beyond the words in use: nothing
    set.set(5, true);
    set.set(6, false);
    EXPECT_TRUE(set.get(5));
    set.flip(5);
    EXPECT_TRUE(set.isEmpty());
    // Bit 70 lies in the second word while no word is in use, so flip() has to extend the words in
    // use for the bit to be found.
    set.flip(70);
    EXPECT_TRUE(set.get(70));
    EXPECT_EQ(set.nextSetBit(0), 70);
}

TEST(Dbitset, EdgeCasesOfTheOperations)
{
    Dbitset one(64);
    // The range ends exactly on a word boundary, so the mask must cover all 64 bits; shifting a
    // 64-bit value by 64 to build it would be undefined in C++.
    one.flip(0, 64);
    EXPECT_EQ(one.bitsNumber(), 64);
    one.flip();
    EXPECT_TRUE(one.isEmpty());
    one.set(3, 3);
    EXPECT_TRUE(one.isEmpty());
    one.set(10, 5);  // reversed range: nothing either
    EXPECT_TRUE(one.isEmpty());

    Dbitset s(128);
    EXPECT_EQ(s.nextSetBit(0), -1);
    s.set(5);
    s.set(70);
    EXPECT_EQ(s.nextSetBit(6), 70);
    EXPECT_EQ(s.nextSetBit(5), 5);
    EXPECT_EQ(s.nextSetBit(71), -1);
    s.clear();
    EXPECT_TRUE(s.isEmpty());
    EXPECT_FALSE(s.get(70));

    EXPECT_EQ(Dbitset::shiftOne(0), 1u);
    EXPECT_EQ(Dbitset::shiftOne(63), uint64_t(1) << 63);
    // C++ leaves a shift by the full width undefined, so shiftOne() has to produce this 0
    // explicitly.
    EXPECT_EQ(Dbitset::shiftOne(64), 0u);
    EXPECT_EQ(Dbitset::WORD_MASK, ~uint64_t(0));
}

TEST(Dbitset, ProperSubsetLooksAtAllOfTheOtherSet)
{
    struct Case
    {
        std::vector<int> a;
        std::vector<int> b;
        bool proper;
    };
    const Case cases[] = {
        {{0}, {0, 1}, true},
        {{0}, {0}, false},
        {{}, {}, false},
        {{}, {3}, true},
        {{0}, {0, 64}, true},  // other's extra bit lies beyond this set's words in use
        {{0, 64}, {0}, false},
        {{1}, {0, 64}, false},
    };
    for (const Case& c : cases)
    {
        Dbitset a(128), b(128);
        for (int i : c.a)
            a.set(i);
        for (int i : c.b)
            b.set(i);
        // The last row shows that having fewer bits is not enough: {1} is no subset of {0, 64}.
        EXPECT_EQ(a.isProperSubsetOf(b), c.proper);
    }
}

TEST(Dbitset, ThreeOperandOrClearsSurplusWords)
{
    Dbitset target(256), a(256), b(256);
    target.set(0, 256);
    a.set(3);
    b.set(65);
    // The operands reach into the first two words, while the target starts with all four full.
    // Words 2 and 3 must be emptied, which the search from bit 66 confirms.
    target.bsOrBs(a, b);
    EXPECT_EQ(target.bitsNumber(), 2);
    EXPECT_TRUE(target.get(3));
    EXPECT_TRUE(target.get(65));
    EXPECT_EQ(target.nextSetBit(66), -1);
}

TEST(Dbitset, CopyAndCopySubset)
{
    Dbitset small(64), big(200);
    small.set(7);
    big.set(150);
    big.set(7);
    big.set(8);

    Dbitset copied;
    copied.copy(big);
    EXPECT_EQ(copied.size(), 200);
    EXPECT_TRUE(copied.equals(big));

    // A larger set takes the smaller one's words and keeps its own higher ones.
    Dbitset target(200);
    target.copy(big);
    // Whole words are replaced, not merged: bit 8 goes because word 0 now comes from small, and
    // bit 150 stays because word 2 lies beyond small's single word.
    target.copySubset(small);
    EXPECT_TRUE(target.get(7));
    EXPECT_FALSE(target.get(8));
    EXPECT_TRUE(target.get(150));

    // A smaller set ignores a larger one.
    Dbitset tiny(10);
    tiny.set(1);
    tiny.copySubset(big);
    EXPECT_TRUE(tiny.get(1));
    EXPECT_FALSE(tiny.get(7));

    // Zero words of the subset replacing our highest words in use: the count must drop,
    // or equals() would tell two equal sets apart.
    Dbitset high(200), sub(128), expect(200);
    // Bit 100 puts two words in use. The zero second word of sub overwrites it, leaving bit 2 and
    // one word in use.
    high.set(100);
    sub.set(2);
    high.copySubset(sub);
    expect.set(2);
    EXPECT_TRUE(high.equals(expect));
}

TEST(Dbitset, ResizeKeepsBitsAndZeroesNewWords)
{
    Dbitset set(64);
    set.set(10);
    set.resize(300);
    EXPECT_EQ(set.size(), 300);
    EXPECT_TRUE(set.get(10));
    set.set(299);
    EXPECT_EQ(set.bitsNumber(), 2);

    // Shrinking drops the words beyond the new length; the rest stays consistent.
    set.resize(64);
    EXPECT_EQ(set.size(), 64);
    EXPECT_EQ(set.bitsNumber(), 1);
    EXPECT_EQ(set.nextSetBit(11), -1);
    // Growing again must bring zeroed words, not the old contents in which bit 299 was on.
    set.resize(300);
    EXPECT_FALSE(set.get(299));
}

TEST(Dbitset, BadIndicesFailWithTheArrayError)
{
    struct Case
    {
        const char* what;
        void (*run)(Dbitset& set);
        int index;
    };
    // A set of 100 bits has two words, so bits up to 127 are accepted. The expected index is the
    // word: 200 / 64 gives 3, and a range ending before 129 has its last bit, 128, in word 2.
    const Case cases[] = {
        {"set beyond the words", [](Dbitset& s) { s.set(128); }, 2},
        {"set negative", [](Dbitset& s) { s.set(-1); }, -1},
        {"flip beyond the words", [](Dbitset& s) { s.flip(200); }, 3},
        {"range beyond the words", [](Dbitset& s) { s.set(10, 129); }, 2},
        {"flip range beyond the words", [](Dbitset& s) { s.flip(0, 140); }, 2},
    };
    for (const Case& c : cases)
    {
        Dbitset set(100);
        set.set(3);
        try
        {
            c.run(set);
            ADD_FAILURE() << c.what;
        }
        catch (const ArrayError& e)
        {
            EXPECT_EQ(e.message(), arrayMessage(c.index, 2)) << c.what;
        }
        // A failed operation leaves the set as it was.
        EXPECT_EQ(set.bitsNumber(), 1) << c.what;
        // For the range cases this means the end is checked before any word is written; otherwise
        // set(10, 129) would already have turned on bits from 10 up.
        EXPECT_TRUE(set.get(3)) << c.what;
        EXPECT_EQ(set.nextSetBit(4), -1) << c.what;
    }

    // Combining with a set that has more words in use than our word array holds.
    Dbitset small(64), big(256);
    // Bit 200 lies in word 3, so four words are in use against the single word of small.
    big.set(200);
    EXPECT_THROW(small.orWith(big), ArrayError);
    EXPECT_TRUE(small.isEmpty());
    // Comparisons read the missing words as the zeros they are.
    EXPECT_FALSE(big.isSubsetOf(small));
    EXPECT_TRUE(small.isSubsetOf(big));
    EXPECT_TRUE(big.complements(small));
}

TEST(Dbitset, NegativeSizeIsRefused)
{
    try
    {
        Dbitset set(-5);
        ADD_FAILURE();
    }
    catch (const DbitsetError& e)
    {
        EXPECT_STREQ(e.message(), "Dynamic bitset: negative size -5");
    }
    Dbitset set(10);
    EXPECT_THROW(set.resize(-1), DbitsetError);
    // The refused resize must leave the former size in place.
    EXPECT_EQ(set.size(), 10);
}
