/*
 * Checks the bit functions on byte arrays, mostly by comparing them with slow bit-by-bit results
 * computed here. Random buffers come from generators with fixed seeds, so a failing run can be
 * repeated. The buffers are larger than the length passed in many tests, and the extra bytes
 * reveal a function that reads or writes too far. Some functions take their length in bytes and
 * others in bits, so the unit has to be checked at each call.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "base/bit_array.h"

namespace
{
    typedef std::vector<unsigned char> Bytes;

    // Bit i is bit i % 8 of byte i / 8, counted from the lowest bit: bit 10 is the bit of value 4
    // in byte 1. SingleBitAccess expects the same order from the library.
    std::vector<bool> toBits(const Bytes& bytes)
    {
        std::vector<bool> bits(bytes.size() * 8);
        for (size_t i = 0; i < bits.size(); i++)
            bits[i] = ((bytes[i / 8] >> (i % 8)) & 1) != 0;
        return bits;
    }

    // Random bytes; a quarter of the buffers all zero and a quarter all ones, so that
    // the zero, subset and equality tests see both outcomes.
    Bytes randomBytes(std::mt19937& rng, int n)
    {
        Bytes bytes(static_cast<size_t>(n));
        // Kinds 2 and 3 both give random bytes, which makes up the remaining half of the buffers.
        const int kind = static_cast<int>(rng() % 4);
        for (auto& b : bytes)
            b = kind == 0 ? 0 : kind == 1 ? 0xFF : static_cast<unsigned char>(rng());
        return bytes;
    }

    // Lengths in bytes. They include empty input and both sides of 8 and 16, so whole 8-byte
    // groups occur with and without leftover bytes.
    const int LENGTHS[] = {0, 1, 3, 7, 8, 9, 13, 15, 16, 17, 31, 64, 127};
}

// Builds the expected counts from one pass over the unpacked bits, then calls the functions on
// padded copies with the unpadded length n.
TEST(BitArray, CountingFunctionsMatchBitVectorReference)
{
    std::mt19937 rng(12345);
    for (int n : LENGTHS)
        for (int round = 0; round < 50; round++)
        {
            Bytes a = randomBytes(rng, n);
            Bytes b = randomBytes(rng, n);
            // Independent random buffers are rarely equal, so every fifth round forces equality.
            // That gives a zero difference and a true subset at each length.
            if (round % 5 == 0)
                b = a;
            // Bytes beyond the given length must not count: place noise right after them.
            Bytes aPadded = a;
            Bytes bPadded = b;
            // The two noise bytes have no common one bit and differ in all 8 bits. Reading one
            // byte too far would add 4 to the ones of a, 8 to the union and 8 to the difference.
            aPadded.insert(aPadded.end(), 9, 0xA5);
            bPadded.insert(bPadded.end(), 9, 0x5A);

            const std::vector<bool> ba = toBits(a);
            const std::vector<bool> bb = toBits(b);
            int ones = 0, common = 0, uni = 0, unique = 0, diff = 0;
            // Stays true for n = 0: an empty array counts as a subset, and bitTestOnes() must
            // return 1 for it.
            bool subset = true;
            for (size_t i = 0; i < ba.size(); i++)
            {
                ones += ba[i];
                common += ba[i] && bb[i];
                uni += ba[i] || bb[i];
                unique += ba[i] && !bb[i];
                diff += ba[i] != bb[i];
                if (ba[i] && !bb[i])
                    subset = false;
            }
            const unsigned char* pa = aPadded.data();
            const unsigned char* pb = bPadded.data();
            SCOPED_TRACE(n);
            EXPECT_EQ(bitGetOnesCount(pa, n), ones);
            EXPECT_EQ(bitIsAllZero(pa, n), ones == 0 ? 1 : 0);
            EXPECT_EQ(bitCommonOnes(pa, pb, n), common);
            EXPECT_EQ(bitUnionOnes(pa, pb, n), uni);
            EXPECT_EQ(bitUniqueOnes(pa, pb, n), unique);
            EXPECT_EQ(bitDifferentOnes(pa, pb, n), diff);
            // n counts bytes, so there are 8 * n bits, and those that do not differ are identical.
            EXPECT_EQ(bitIdecticalBits(pa, pb, n), 8 * n - diff);
            // The order of arguments matters: this asks whether the ones of a all occur in b, not
            // the reverse.
            EXPECT_EQ(bitTestOnes(pa, pb, n), subset ? 1 : 0);
        }
}

// The buffers differ in exactly one bit, so the expected answer depends just on where that bit
// lies and whether the mask selects it.
TEST(BitArray, EqualityTestsLookOnlyAtTheFirstBits)
{
    std::mt19937 rng(777);
    for (int nbits = 0; nbits <= 80; nbits++)
        for (int round = 0; round < 20; round++)
        {
            // The extra byte guarantees bits past nbits and keeps the modulus below above zero.
            // For nbits = 9 there are 3 bytes, and the flipped bit lies in 0 to 23.
            const int nbytes = bitGetSize(nbits) + 1;
            Bytes a = randomBytes(rng, nbytes);
            Bytes b = a;
            Bytes mask = randomBytes(rng, nbytes);
            // Flip one random bit anywhere in the buffers (also past nbits).
            const int flipped = static_cast<int>(rng() % (8 * nbytes));
            bitFlipBit(b.data(), flipped);
            const bool inside = flipped < nbits;
            // A difference counts under the mask only if it is within nbits and its mask bit is
            // set. An all-zero mask therefore makes the arrays equal.
            const bool masked = inside && bitGetBit(mask.data(), flipped);
            SCOPED_TRACE(nbits);
            EXPECT_EQ(bitTestEquality(a.data(), b.data(), nbits), inside ? 0 : 1);
            EXPECT_EQ(bitTestEqualityByMask(a.data(), b.data(), mask.data(), nbits), masked ? 0 : 1);
        }
}

TEST(BitArray, EqualityOfArrayAgainstShiftedWindow)
{
    std::mt19937 rng(99);
    for (int round = 0; round < 200; round++)
    {
        Bytes big = randomBytes(rng, 9);
        // The largest start and count are 39 and 29, so the last bit read is 67, inside the 72
        // bits of big. The 29 bits also fit the 32 of small.
        const int start = static_cast<int>(rng() % 40);
        const int count = static_cast<int>(rng() % 30);
        Bytes small(4, 0);
        // Copies the window bit by bit, so bit i of small equals bit start + i of big even when
        // start is not a multiple of 8.
        for (int i = 0; i < count; i++)
            bitSetBit(small.data(), i, bitGetBit(big.data(), start + i));
        EXPECT_EQ(bitTestEquality_Array(small.data(), big.data(), start, count), 1);
        // An empty window has no bit to flip, and a modulus of zero would be undefined.
        if (count > 0)
        {
            const int bit = static_cast<int>(rng() % count);
            bitFlipBit(small.data(), bit);
            EXPECT_EQ(bitTestEquality_Array(small.data(), big.data(), start, count), 0);
        }
    }
    const unsigned char zero = 0, ones = 0xFF;
    EXPECT_EQ(bitTestEquality_Array(&zero, &ones, 0, 0), 1);
    // A negative count behaves like an empty window: the result is 1 although the bytes differ.
    EXPECT_EQ(bitTestEquality_Array(&zero, &ones, 0, -3), 1);
}

TEST(BitArray, BytewiseOperationsStayWithinTheirLength)
{
    std::mt19937 rng(4242);
    for (int n : LENGTHS)
    {
        Bytes a = randomBytes(rng, n + 1);
        Bytes b = randomBytes(rng, n + 1);
        Bytes c = randomBytes(rng, n + 1);
        Bytes anded = a, ored = a;
        // Byte n lies just past the processed length and serves as a guard. It must still hold
        // 0x3C after both calls.
        anded[n] = ored[n] = 0x3C;
        bitAnd(anded.data(), b.data(), n);
        bitOr(ored.data(), b.data(), n);
        for (int i = 0; i < n; i++)
        {
            EXPECT_EQ(anded[i], a[i] & b[i]);
            EXPECT_EQ(ored[i], a[i] | b[i]);
        }
        EXPECT_EQ(anded[n], 0x3C);
        EXPECT_EQ(ored[n], 0x3C);

        // bitGetAandBxorNotC works on bytes: 8n - 3 bits still cover n bytes, whole.
        const int nbits = n * 8 - 3;
        Bytes out(n + 1, 0x77);
        EXPECT_EQ(bitGetAandBxorNotC(a.data(), b.data(), c.data(), out.data(), nbits), 1);
        for (int i = 0; i < bitGetSize(nbits); i++)
            EXPECT_EQ(out[i], static_cast<unsigned char>(a[i] & (b[i] ^ static_cast<unsigned char>(~c[i]))));
        // The output bytes past the rounded-up size keep their fill value, which shows that
        // nothing was written there.
        for (int i = bitGetSize(nbits); i <= n; i++)
            EXPECT_EQ(out[i], 0x77);
    }
}

// Uses bits 10 and 23, which are bit 2 of byte 1 and bit 7 of byte 2, hence the values 4 and 0x80.
TEST(BitArray, SingleBitAccess)
{
    unsigned char buf[3] = {0, 0, 0};
    bitSetBit(buf, 10, 1);
    EXPECT_EQ(buf[1], 4);
    EXPECT_EQ(bitGetBit(buf, 10), 1);
    EXPECT_EQ(bitGetBit(buf, 9), 0);
    // Any nonzero value means one: passing 7 sets the single bit and does not spill into its
    // neighbours.
    bitSetBit(buf, 10, 7);
    EXPECT_EQ(buf[1], 4);
    bitSetBit(buf, 10, 0);
    EXPECT_EQ(buf[1], 0);
    bitFlipBit(buf, 23);
    EXPECT_EQ(buf[2], 0x80);
    bitFlipBit(buf, 23);
    EXPECT_EQ(buf[2], 0);
}

TEST(BitArray, ScalarHelpers)
{
    struct Case
    {
        const char* what;
        int actual;
        int expected;
    };
    // The low index counts from 0 and gives 8 when the byte has no ones; the high index counts
    // from 1 and gives 0. For 12, binary 1100, they are 2 and 4. bitLog2Dword() gives the number
    // of bits needed, so 7 gives 3 and 8 gives 4.
    const Case cases[] = {
        {"bitGetSize(0)", bitGetSize(0), 0},
        {"bitGetSize(1)", bitGetSize(1), 1},
        {"bitGetSize(8)", bitGetSize(8), 1},
        {"bitGetSize(9)", bitGetSize(9), 2},
        {"bitGetOneLOIndex(0)", bitGetOneLOIndex(0), 8},
        {"bitGetOneLOIndex(12)", bitGetOneLOIndex(12), 2},
        {"bitGetOneLOIndex(128)", bitGetOneLOIndex(128), 7},
        {"bitGetOneLOIndex(0x100) low byte only", bitGetOneLOIndex(0x100), 8},
        {"bitGetOneHOIndex(0)", bitGetOneHOIndex(0), 0},
        {"bitGetOneHOIndex(1)", bitGetOneHOIndex(1), 1},
        {"bitGetOneHOIndex(3)", bitGetOneHOIndex(3), 2},
        {"bitGetOneHOIndex(12)", bitGetOneHOIndex(12), 4},
        {"bitGetOneHOIndex(255)", bitGetOneHOIndex(255), 8},
        {"bitGetOneHOIndex(0x1FF) low byte only", bitGetOneHOIndex(0x1FF), 8},
        {"bitLog2Dword(0)", bitLog2Dword(0), 0},
        {"bitLog2Dword(1)", bitLog2Dword(1), 1},
        {"bitLog2Dword(7)", bitLog2Dword(7), 3},
        {"bitLog2Dword(8)", bitLog2Dword(8), 4},
        {"bitLog2Dword(-1)", bitLog2Dword(static_cast<uint32_t>(-1)), 32},
        {"bitGetOnesCountByte(0x1FF)", bitGetOnesCountByte(0x1FF), 8},
        {"bitGetOnesCountByte(0x100)", bitGetOnesCountByte(0x100), 0},
        {"bitGetOnesCountDword(0xF0F0F0F1)", bitGetOnesCountDword(0xF0F0F0F1u), 17},
        {"bitGetOnesCountQword(all ones)", bitGetOnesCountQword(~uint64_t(0)), 64},
        {"bitGetOnesCountQword(top bit)", bitGetOnesCountQword(uint64_t(1) << 63), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.what;
}

TEST(BitArray, ThirteenBytesCountOneWordAndFiveBytes)
{
    // The three bytes past the tested 13 hold the same patterns, so counting them too would give
    // 128 instead of 104.
    unsigned char a[16], b[16];
    for (int i = 0; i < 16; i++)
    {
        a[i] = 0xFF;
        b[i] = 0x0F;
    }
    EXPECT_EQ(bitGetOnesCount(a, 13), 104);
    // Each byte pair shares the four low ones, and 13 * 4 = 52.
    EXPECT_EQ(bitCommonOnes(a, b, 13), 52);
    EXPECT_EQ(bitUnionOnes(a, b, 13), 104);
    EXPECT_EQ(bitUniqueOnes(a, b, 13), 52);
    EXPECT_EQ(bitDifferentOnes(a, b, 13), 52);
    EXPECT_EQ(bitIdecticalBits(a, b, 13), 52);
    EXPECT_EQ(bitTestOnes(b, a, 13), 1);
    EXPECT_EQ(bitTestOnes(a, b, 13), 0);
}
