/*
 * Tests a bitset of 64-bit words that can own its storage or work directly on a serialised image.
 * The image is the bit count, the number of words in use and then the words. Words in use is one
 * past the last non-zero word; setting, clearing, ANDing and ORing must keep it exact, since
 * searches stop there and it is stored in the image. Several tests run the same changes on a
 * simple model, or on a second bitset, and compare the results bit by bit or byte by byte.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "pg_common/zolta_pg_ext_bitset.h"

using zolta::ZoltaPgExternalBitset;

namespace
{
    // Copies the bytes instead of casting the pointer, so p needs no alignment. The value is read
    // in the byte order of the host.
    uint64_t le64(const char* p)
    {
        uint64_t v = 0;
        std::memcpy(&v, p, 8);
        return v;
    }

    // Makes a zeroed image of size bytes and writes just the header fields that fit: with 8 bytes
    // there is a bit count but no words-in-use value. The values are not checked here, so damaged
    // headers can be built.
    std::vector<char> image(int64_t bits, uint64_t inUse, int words, int size)
    {
        std::vector<char> data(static_cast<size_t>(size), 0);
        if (size >= 8)
            std::memcpy(data.data(), &bits, 8);
        if (size >= 16)
            std::memcpy(data.data() + 8, &inUse, 8);
        (void)words;
        return data;
    }
}

// 64000 bits make 1000 words, and the image is 16 + 1000 * 8 = 8016 bytes long whatever is set.
// Bit 130 is bit 2 of word 2, so three words are in use and the word lies at byte 16 + 2 * 8.
TEST(ExternalBitset, SectionSetSerialisesToItsImage)
{
    ZoltaPgExternalBitset bits(64000);
    EXPECT_EQ(1000, bits.wordCount());
    bits.set(130, true);
    int size = 0;
    const char* data = bits.serialize(size);
    EXPECT_EQ(8016, size);
    EXPECT_EQ(64000u, le64(data));
    EXPECT_EQ(3u, le64(data + 8));
    EXPECT_EQ(uint64_t(1) << 2, le64(data + 16 + 16));
}

TEST(ExternalBitset, WordsInUseFollowSetAndClear)
{
    struct Case
    {
        std::vector<int> set;
        std::vector<int> cleared;
        uint64_t wordsInUse;
        int count;
    };
    // Bit 5 lies in word 0, bit 200 in word 3 and bit 640 in word 10, hence 11 words in use with
    // 640 set, 4 once it is cleared and 200 is left, and 1 with just bit 5.
    const Case cases[] = {
        {{}, {}, 0, 0},
        {{0}, {}, 1, 1},
        {{5, 640}, {}, 11, 2},
        // Clearing the highest bit drops to one past the next non-zero word.
        {{5, 640}, {640}, 1, 1},
        {{5, 200, 640}, {640}, 4, 2},
        // Clearing below the last word in use, or a bit of a last word that keeps another,
        // leaves words in use as they were.
        {{5, 200, 640}, {200}, 11, 2},
        {{5, 640, 641}, {640}, 11, 2},
        {{5, 200, 640}, {640, 200}, 1, 1},
        // A bit in a word at or above words in use: nothing changes.
        {{5}, {6400}, 1, 1},
        {{5}, {5}, 0, 0},
    };
    for (const Case& c : cases)
    {
        ZoltaPgExternalBitset bits(64000);
        for (int b : c.set)
            bits.set(b, true);
        for (int b : c.cleared)
            bits.set(b, false);
        EXPECT_EQ(c.wordsInUse, bits.wordsInUse());
        EXPECT_EQ(c.count, bits.bitsNumber());
        EXPECT_EQ(c.count > 0, bits.hasBits());
        for (int b : c.set)
        {
            // All sets run before all clears, so a bit named in both lists must end up cleared.
            bool cleared = false;
            for (int x : c.cleared)
                cleared = cleared || x == b;
            EXPECT_EQ(!cleared, bits.get(b)) << b;
        }
    }
}

TEST(ExternalBitset, NextSetBitFindsTheFirstAtOrAfter)
{
    // The bits sit at word edges: 63 ends word 0, 64 begins word 1, and 63999 is the last bit of
    // the set.
    ZoltaPgExternalBitset bits(64000);
    for (int b : {3, 63, 64, 1000, 63999})
        bits.set(b, true);
    struct Case
    {
        int from;
        int expected;
    };
    const Case cases[] = {{0, 3}, {3, 3}, {4, 63}, {64, 64}, {65, 1000}, {1001, 63999}, {63999, 63999}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, bits.nextSetBit(c.from)) << c.from;
    // Without 63999 the last bit is 1000 in word 15, so 16 words are in use. A search from 1001
    // still looks at the rest of word 15 and finds nothing, while 1024 / 64 = 16 is already past
    // the end.
    bits.set(63999, false);
    EXPECT_EQ(-1, bits.nextSetBit(1001));
    // from / 64 at or past words in use.
    EXPECT_EQ(-1, bits.nextSetBit(1024));
}

// The other set has two words in use, so bit 5000 in word 78 must go although the other set has no
// word in use to AND it with. Bits 2 and 70 are common; 71 is in the other set alone and must not
// be added.
TEST(ExternalBitset, AndWithZeroesWordsBeyondTheOthersWordsInUse)
{
    ZoltaPgExternalBitset a(64000);
    ZoltaPgExternalBitset b(64000);
    for (int x : {1, 2, 70, 5000})
        a.set(x, true);
    for (int x : {2, 70, 71})
        b.set(x, true);
    a.andWith(b);
    EXPECT_EQ(2u, a.wordsInUse());
    EXPECT_FALSE(a.get(5000));
    EXPECT_FALSE(a.get(1));
    EXPECT_TRUE(a.get(2));
    EXPECT_TRUE(a.get(70));
    EXPECT_EQ(2, a.bitsNumber());
}

// Chains of ANDs as screening runs them: a dense start, sets that turn sparse and back
// (a set or copy between two ANDs), against a plain set of bits.
TEST(ExternalBitset, ChainedAndsKeepExactlyTheCommonBits)
{
    enum Step
    {
        AND_EVERY,
        SET,
        CLEAR,
        COPY_BACK,
        // ORs in a word of all ones at word index value.
        OR_WORD
    };
    // The meaning of value depends on the step: a divisor for AND_EVERY, a bit number for SET and
    // CLEAR, a word index for OR_WORD. COPY_BACK does not look at it.
    struct Operation
    {
        Step step;
        int value;
    };
    struct Case
    {
        const char* name;
        // The distance between the bits set at the start: 1 sets them all, and 63936 = 999 * 64
        // sets bit 0 and the first bit of the last word.
        int start;
        std::vector<Operation> operations;
    };
    // AND_EVERY n: with the multiples of n; the start is the multiples of start.
    const Case cases[] = {
        {"dense to empty", 1, {{AND_EVERY, 2}, {AND_EVERY, 3}, {AND_EVERY, 7001}, {AND_EVERY, 5}}},
        {"sparse stays sparse", 1, {{AND_EVERY, 997}, {AND_EVERY, 2}, {AND_EVERY, 3}, {AND_EVERY, 1}}},
        {"a bit set after a sparse AND is ANDed by the next", 1,
         {{AND_EVERY, 997}, {SET, 12346}, {AND_EVERY, 5}, {AND_EVERY, 1}}},
        {"a bit set in a word that held none", 1, {{AND_EVERY, 6400}, {SET, 63999}, {SET, 65}, {AND_EVERY, 1}}},
        {"a cleared bit after a sparse AND stays cleared", 1,
         {{AND_EVERY, 1000}, {CLEAR, 2000}, {AND_EVERY, 2}, {AND_EVERY, 1}}},
        {"a copy after a sparse AND replaces the words", 1, {{AND_EVERY, 3000}, {COPY_BACK, 0}, {AND_EVERY, 3}}},
        {"words ORed in after a sparse AND are ANDed by the next", 1,
         {{AND_EVERY, 3000}, {OR_WORD, 500}, {OR_WORD, 999}, {AND_EVERY, 2}}},
        {"the last word alone", 63936, {{AND_EVERY, 1}, {AND_EVERY, 63936}}},
    };
    for (const Case& c : cases)
    {
        ZoltaPgExternalBitset bits(64000);
        ZoltaPgExternalBitset saved(64000);
        // The model keeps one flag per bit and has no notion of words, so it cannot share a
        // mistake about words in use with the bitset.
        std::vector<bool> expected(64000, false);
        for (int b = 0; b < 64000; b += c.start)
        {
            bits.set(b, true);
            saved.set(b, true);
            expected[b] = true;
        }
        for (const Operation& o : c.operations)
        {
            if (o.step == AND_EVERY)
            {
                // Bit 0 is a multiple of any divisor, so it is in each of these masks. In the
                // first case the divisors 2, 3 and 7001 leave bits 0 and 42006, and 5 then leaves
                // bit 0 alone.
                ZoltaPgExternalBitset mask(64000);
                for (int b = 0; b < 64000; b += o.value)
                    mask.set(b, true);
                // andWith returns the number of bits left, which must equal a fresh count after
                // each AND of the chain and not just at its end.
                const int left = bits.andWith(mask);
                EXPECT_EQ(bits.bitsNumber(), left) << c.name << ": the bits an AND says it left";
                for (int b = 0; b < 64000; b++)
                    expected[b] = expected[b] && b % o.value == 0;
            }
            else if (o.step == SET || o.step == CLEAR)
            {
                // A change between two ANDs must be seen by the next one: 12346 set after the
                // multiples of 997 is dropped by the divisor 5, while 63999 and 65 must survive an
                // AND with all bits.
                bits.set(o.value, o.step == SET);
                expected[o.value] = o.step == SET;
            }
            else if (o.step == OR_WORD)
            {
                const uint64_t ones = ~uint64_t(0);
                // One full word is ORed in. Word 999 covers bits 63936 to 63999, and the AND with
                // even numbers that follows must leave 32 of its bits.
                bits.orWords(o.value, &ones, 1);
                for (int b = o.value * 64; b < o.value * 64 + 64; b++)
                    expected[b] = true;
            }
            else
            {
                bits.copy(saved);
                for (int b = 0; b < 64000; b++)
                    expected[b] = b % c.start == 0;
            }
        }
        int count = 0;
        int last = -1;
        for (int b = 0; b < 64000; b++)
        {
            ASSERT_EQ(expected[b], bits.get(b)) << c.name << " bit " << b;
            if (expected[b])
            {
                count++;
                last = b;
            }
        }
        EXPECT_EQ(count, bits.bitsNumber()) << c.name;
        // Words in use must be exact, not merely large enough: one past the word of the last set
        // bit, and 0 for an empty set.
        EXPECT_EQ(last < 0 ? 0u : static_cast<uint64_t>(last / 64 + 1), bits.wordsInUse()) << c.name;
        std::vector<int> walked;
        // Where the last bit is 63999 the walk ends by asking for bit 64000, so a start just past
        // the set must give -1.
        for (int b = bits.nextSetBit(0); b >= 0; b = bits.nextSetBit(b + 1))
            walked.push_back(b);
        EXPECT_EQ(count, static_cast<int>(walked.size())) << c.name;
    }
}

// copy works only between sets with the same number of words. Otherwise it leaves the target as it
// was, without an error, in whichever direction the sizes differ.
TEST(ExternalBitset, CopyBetweenDifferentWordCountsDoesNothing)
{
    ZoltaPgExternalBitset small;
    ZoltaPgExternalBitset big(64000);
    small.set(3, true);
    big.set(5000, true);
    big.copy(small);
    EXPECT_TRUE(big.get(5000));
    EXPECT_FALSE(big.get(3));
    small.copy(big);
    EXPECT_TRUE(small.get(3));
    ZoltaPgExternalBitset other(64000);
    other.copy(big);
    EXPECT_TRUE(other.get(5000));
    EXPECT_EQ(big.wordsInUse(), other.wordsInUse());
}

TEST(ExternalBitset, ClearAndZeroFillEmptyTheSet)
{
    ZoltaPgExternalBitset bits(64000);
    bits.set(10, true);
    bits.set(60000, true);
    bits.clear();
    EXPECT_FALSE(bits.hasBits());
    EXPECT_EQ(-1, bits.nextSetBit(0));
    // A bit is set again after clear, so that zeroFill has something to remove and the cleared set
    // is shown to be still usable.
    bits.set(7, true);
    bits.zeroFill();
    EXPECT_EQ(0u, bits.wordsInUse());
    EXPECT_FALSE(bits.get(7));
}

TEST(ExternalBitset, ExternalViewChangesTheImageInPlace)
{
    ZoltaPgExternalBitset source(64000);
    int size = 0;
    const char* made = source.serialize(size);
    // The buffer is made of 64-bit words because the view works on it in place as such words, and
    // a plain char buffer need not be aligned for them.
    std::vector<uint64_t> storage(static_cast<size_t>(size / 8));
    char* data = reinterpret_cast<char*>(storage.data());
    std::memcpy(data, made, static_cast<size_t>(size));

    ZoltaPgExternalBitset view;
    // With true as the last argument the bitset keeps using the given memory, so the buffer must
    // outlive the view. Setting bit 5 shows up in byte 16, the low byte of word 0, and clearing it
    // brings the stored words in use back to 0.
    view.deserialize(data, size, true);
    view.set(5, true);
    EXPECT_TRUE((static_cast<unsigned char>(data[16]) & (1 << 5)) != 0);
    EXPECT_GE(le64(data + 8), 1u);
    view.set(5, false);
    EXPECT_EQ(0u, le64(data + 8));

    ZoltaPgExternalBitset own;
    view.set(9, true);
    // With false the data is copied: bit 70 raises words in use to 2 in the new set, while the
    // image keeps 1. Bit 9, set through the view before the copy, is carried over.
    own.deserialize(data, size, false);
    own.set(70, true);
    EXPECT_EQ(1u, le64(data + 8));
    EXPECT_TRUE(own.get(9));
    EXPECT_EQ(2u, own.wordsInUse());
}

TEST(ExternalBitset, DamagedImagesAreRefused)
{
    struct Case
    {
        int64_t bits;
        uint64_t inUse;
        int size;
        bool nullData;
        const char* message;
    };
    // Each case sits just past a limit: 2147483648 is one more than an int holds, 8015 is one byte
    // short of 16 + 8000, and 1001 exceeds the 1000 words. The size is printed as unsigned, so -5
    // appears as 2^64 - 5.
    const Case cases[] = {
        {64000, 0, 8, false, "invalid zolta bitset data length 8"},
        {64000, 0, 16, true, "invalid zolta bitset data length 16"},
        {0, 0, 8016, false, "invalid zolta bitset size 0"},
        {-5, 0, 8016, false, "invalid zolta bitset size 18446744073709551611"},
        {2147483648LL, 0, 8016, false, "invalid zolta bitset size 2147483648"},
        {64000, 0, 8015, false, "zolta bitset size 64000 exceeds serialized data length 8015"},
        {64000, 1001, 8016, false, "invalid zolta bitset words-in-use value 1001 for 1000 words"},
    };
    for (const Case& c : cases)
    {
        std::vector<char> data = image(c.bits, c.inUse, 1000, c.size);
        // The target has one word and a known bit, so a call that changed its size or words before
        // all checks had passed would show.
        ZoltaPgExternalBitset bits(64);
        bits.set(1, true);
        try
        {
            bits.deserialize(c.nullData ? nullptr : data.data(), c.size, true);
            ADD_FAILURE() << c.message;
        }
        catch (const velmor::Exception& e)
        {
            EXPECT_STREQ(c.message, e.message());
        }
        // The failed call leaves the bitset as it was.
        EXPECT_EQ(1, bits.wordCount());
        EXPECT_TRUE(bits.get(1));
    }
}

// A build lays whole words in: the result is the bitset the same bits set one by one give.
TEST(ExternalBitset, OredWordsEqualTheirBitsSetOneByOne)
{
    struct Case
    {
        std::vector<int> before;
        int first;
        std::vector<uint64_t> words;
        uint64_t wordsInUse;
    };
    // Zero words must not raise words in use: from word 2 the values 0, bit 63, 0 end at word 3,
    // so 4 are in use. Nor may ORing low words reduce it: bit 6399 in word 99 keeps it at 100.
    const Case cases[] = {
        {{}, 0, {}, 0},
        {{}, 0, {0, 0, 0}, 0},
        {{}, 0, {1}, 1},
        {{}, 2, {0, uint64_t(1) << 63, 0}, 4},
        {{6399}, 3, {5, 0}, 100},
        {{70}, 0, {uint64_t(1) << 6}, 2},
        // Words past the set's end are left out.
        {{}, 999, {1, 1}, 1000},
    };
    for (const Case& c : cases)
    {
        ZoltaPgExternalBitset ored(64000);
        ZoltaPgExternalBitset single(64000);
        for (int b : c.before)
        {
            ored.set(b, true);
            single.set(b, true);
        }
        ored.orWords(c.first, c.words.data(), static_cast<int>(c.words.size()));
        for (size_t w = 0; w < c.words.size(); w++)
            for (int b = 0; b < 64; b++)
                if ((c.words[w] >> b) & 1)
                {
                    const int bit = (c.first + static_cast<int>(w)) * 64 + b;
                    if (bit < 64000)
                        single.set(bit, true);
                }
        EXPECT_EQ(c.wordsInUse, ored.wordsInUse()) << c.first;
        int size = 0;
        const char* orImage = ored.serialize(size);
        // Comparing whole images covers the header and all 1000 words at once, including words
        // that should have stayed zero.
        const std::string oredBytes(orImage, static_cast<size_t>(size));
        const char* singleImage = single.serialize(size);
        EXPECT_EQ(std::string(singleImage, static_cast<size_t>(size)), oredBytes) << c.first;
    }
}

// An insert logs the change that setting a bit makes instead of the page: applying the
// planned change to an image must give exactly the image that set(bit, true) gives.
TEST(ExternalBitset, PlannedSetChangesWhatSetChanges)
{
    struct Case
    {
        const char* name;
        std::vector<int> before;
        int bit;
    };
    const Case cases[] = {
        {"empty set, first bit", {}, 0},
        {"empty set, last bit", {}, 63999},
        {"bit in the last word in use", {3, 70}, 100},
        {"bit beyond the words in use", {3}, 640},
        {"bit already set", {3, 640}, 640},
        {"bit below the words in use", {6000}, 64},
    };
    for (const Case& c : cases)
    {
        ZoltaPgExternalBitset source(64000);
        for (int bit : c.before)
            source.set(bit, true);
        int size = 0;
        const char* made = source.serialize(size);
        // Two equal copies of the image are made: the planned change is applied by hand to one,
        // and set runs on the other through a view.
        std::vector<uint64_t> planned(static_cast<size_t>(size / 8));
        std::vector<uint64_t> expected(static_cast<size_t>(size / 8));
        std::memcpy(planned.data(), made, static_cast<size_t>(size));
        std::memcpy(expected.data(), made, static_cast<size_t>(size));

        ZoltaPgExternalBitset view;
        view.deserialize(reinterpret_cast<char*>(planned.data()), size, true);
        // The change holds addresses inside the image and the values to store there, so it is
        // valid only while that buffer lives and stays unchanged. A null inUse means that the
        // header keeps its value.
        const ZoltaPgExternalBitset::SetChange change = view.changeForSet(c.bit);
        // Planning writes nothing.
        EXPECT_EQ(0, std::memcmp(planned.data(), expected.data(), static_cast<size_t>(size))) << c.name;
        *change.word = change.wordValue;
        if (change.inUse != nullptr)
            *change.inUse = change.inUseValue;

        ZoltaPgExternalBitset reference;
        reference.deserialize(reinterpret_cast<char*>(expected.data()), size, true);
        reference.set(c.bit, true);
        EXPECT_EQ(0, std::memcmp(planned.data(), expected.data(), static_cast<size_t>(size))) << c.name;
        // The header changes only if the bit lies beyond the words in use. Bit 640 needs 11 words
        // where 1 was in use, while bit 100 lies in word 1, which bit 70 already uses.
        EXPECT_EQ(change.inUse != nullptr, static_cast<int>(c.bit / 64) + 1 > static_cast<int>(source.wordsInUse()))
            << c.name;
    }
}
