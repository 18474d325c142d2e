/*
 * Works on bit sets held in the caller's byte buffers and keeps no state between calls. Counts and
 * the subset test take eight bytes per step, and the leftover bytes go into one zero-padded word.
 * The equality tests take a length in bits and mask the last partial byte, so stray bits behind
 * the length do not matter there. Functions with a length in bytes do see such bits, so a caller
 * who counts must keep them clear.
 */
#include "base/bit_array.h"

#include <cstring>

namespace
{
    typedef unsigned char byte;

    inline const byte* _bytes(const void* p)
    {
        return static_cast<const byte*>(p);
    }

    // Unaligned 8-byte load; the byte order does not matter to any caller below, which
    // only combine two words position by position and count or test the result.
    inline uint64_t _load(const byte* p)
    {
        // Copying instead of casting the pointer keeps the load valid at an address that is not a
        // multiple of eight.
        uint64_t w;
        memcpy(&w, p, sizeof(w));
        return w;
    }

    // The last nbytes mod 8 bytes as a word whose other bytes are zero.
    inline uint64_t _loadPartial(const byte* p, int count)
    {
        // Bytes that are not copied must stay zero, since the callers rely on the padding adding
        // no set bits.
        uint64_t w = 0;
        memcpy(&w, p, static_cast<size_t>(count));
        return w;
    }

    inline int _popcount(uint64_t w)
    {
        return __builtin_popcountll(w);
    }

    // Counts the set bits of op(a-word, b-word) over nbytes bytes, 8 bytes per step.
    template <typename Op> int _countWords(const void* a, const void* b, int nbytes, Op op)
    {
        if (nbytes <= 0)
            return 0;
        const byte* pa = _bytes(a);
        const byte* pb = _bytes(b);
        // For 13 bytes this gives one whole word and a rest of 5, loaded from offset 8.
        const int words = nbytes / 8;
        const int rest = nbytes % 8;
        int count = 0;
        for (int i = 0; i < words; i++)
            count += _popcount(op(_load(pa + 8 * i), _load(pb + 8 * i)));
        if (rest > 0)
        {
            const uint64_t wa = _loadPartial(pa + 8 * words, rest);
            const uint64_t wb = _loadPartial(pb + 8 * words, rest);
            // Every op maps two zero padding bytes to zero, so the padding never counts.
            count += _popcount(op(wa, wb));
        }
        return count;
    }

    inline int _lowByteMask(int nbits)
    {
        // 11 bits leave 3 in the last byte, so the mask is 7. A multiple of eight gives 0, which
        // is why callers test for a partial byte first.
        return (1 << (nbits % 8)) - 1;
    }
}

extern "C"
{
    int bitGetSize(int nbits)
    {
        return (nbits + 7) / 8;
    }

    int bitGetBit(const void* bitarray, int bitno)
    {
        // Bit 10 is bit 2 of byte 1. The position is not checked, so it must be non-negative and
        // lie inside the buffer.
        return (_bytes(bitarray)[bitno >> 3] >> (bitno & 7)) & 1;
    }

    void bitSetBit(void* bitarray, int bitno, int value)
    {
        byte* p = static_cast<byte*>(bitarray) + (bitno >> 3);
        // Arithmetic on bytes is done in int, so the results are cut back to a byte before they
        // are stored.
        const byte bit = static_cast<byte>(1u << (bitno & 7));
        if (value != 0)
            *p = static_cast<byte>(*p | bit);
        else
            *p = static_cast<byte>(*p & ~bit);
    }

    void bitFlipBit(void* bitarray, int bitno)
    {
        byte* p = static_cast<byte*>(bitarray) + (bitno >> 3);
        *p = static_cast<byte>(*p ^ (1u << (bitno & 7)));
    }

    void bitAnd(void* dest, const void* src, int nbytes)
    {
        byte* d = static_cast<byte*>(dest);
        const byte* s = _bytes(src);
        for (int i = 0; i < nbytes; i++)
            d[i] = static_cast<byte>(d[i] & s[i]);
    }

    void bitOr(void* dest, const void* src, int nbytes)
    {
        byte* d = static_cast<byte*>(dest);
        const byte* s = _bytes(src);
        for (int i = 0; i < nbytes; i++)
            d[i] = static_cast<byte>(d[i] | s[i]);
    }

    int bitIsAllZero(const void* bitarray, int nbytes)
    {
        const byte* p = _bytes(bitarray);
        // Stops at the first non-zero byte; an empty range counts as all zero.
        for (int i = 0; i < nbytes; i++)
            if (p[i] != 0)
                return 0;
        return 1;
    }

    int bitGetOnesCount(const void* bitarray, int nbytes)
    {
        if (nbytes <= 0)
            return 0;
        const byte* p = _bytes(bitarray);
        const int words = nbytes / 8;
        int count = 0;
        for (int i = 0; i < words; i++)
            count += _popcount(_load(p + 8 * i));
        if (nbytes % 8 > 0)
            count += _popcount(_loadPartial(p + 8 * words, nbytes % 8));
        return count;
    }

    int bitGetOnesCountByte(int value)
    {
        // The mask keeps the sign bits of a negative int out of the count: -1 gives 8, not 64.
        return _popcount(static_cast<uint64_t>(value & 0xFF));
    }

    int bitGetOnesCountDword(uint32_t value)
    {
        return __builtin_popcount(value);
    }

    int bitGetOnesCountQword(uint64_t value)
    {
        return _popcount(value);
    }

    int bitGetOneLOIndex(int value)
    {
        const unsigned v = static_cast<unsigned>(value) & 0xFFu;
        // The builtin is undefined for 0, hence the separate case. 0x18 gives 3.
        return v == 0 ? 8 : __builtin_ctz(v);
    }

    int bitGetOneHOIndex(int value)
    {
        const unsigned v = static_cast<unsigned>(value) & 0xFFu;
        // The value is counted as a 32-bit word, so 0x14 has 27 leading zeros and gives 5. Zero
        // needs its own case because the builtin is undefined there.
        return v == 0 ? 0 : 32 - __builtin_clz(v);
    }

    int bitLog2Dword(uint32_t value)
    {
        // One more than the rounded-down logarithm: 5 gives 3 and 8 gives 4.
        return value == 0 ? 0 : 32 - __builtin_clz(value);
    }

    int bitCommonOnes(const void* a, const void* b, int nbytes)
    {
        return _countWords(a, b, nbytes, [](uint64_t x, uint64_t y) { return x & y; });
    }

    int bitUnionOnes(const void* a, const void* b, int nbytes)
    {
        return _countWords(a, b, nbytes, [](uint64_t x, uint64_t y) { return x | y; });
    }

    int bitUniqueOnes(const void* a, const void* b, int nbytes)
    {
        // The order of the operands matters: bits found in a alone count, those found in b alone
        // do not.
        return _countWords(a, b, nbytes, [](uint64_t x, uint64_t y) { return x & ~y; });
    }

    int bitDifferentOnes(const void* a, const void* b, int nbytes)
    {
        return _countWords(a, b, nbytes, [](uint64_t x, uint64_t y) { return x ^ y; });
    }

    int bitIdecticalBits(const void* a, const void* b, int nbytes)
    {
        if (nbytes <= 0)
            return 0;
        // With one byte 0xF0 against 0xFF four positions differ, so the result is 8 - 4 = 4.
        return 8 * nbytes - bitDifferentOnes(a, b, nbytes);
    }

    int bitTestOnes(const void* a, const void* b, int nbytes)
    {
        // An empty set is contained in any other.
        if (nbytes <= 0)
            return 1;
        const byte* pa = _bytes(a);
        const byte* pb = _bytes(b);
        const int words = nbytes / 8;
        for (int i = 0; i < words; i++)
            if ((_load(pa + 8 * i) & ~_load(pb + 8 * i)) != 0)
                return 0;
        const int rest = nbytes % 8;
        // The complement turns the padding of b into ones, but the zero padding of a clears them
        // again.
        if (rest > 0 && (_loadPartial(pa + 8 * words, rest) & ~_loadPartial(pb + 8 * words, rest)) != 0)
            return 0;
        return 1;
    }

    int bitTestEquality(const void* a, const void* b, int nbits)
    {
        if (nbits <= 0)
            return 1;
        const byte* pa = _bytes(a);
        const byte* pb = _bytes(b);
        const int full = nbits / 8;
        // Below 8 bits full is 0, and a comparison of no bytes reports equality, leaving the
        // decision to the partial byte.
        if (memcmp(pa, pb, static_cast<size_t>(full)) != 0)
            return 0;
        // The byte at full is read just when some of its bits belong to the range, so a length
        // divisible by eight does not read past the buffers. For 11 bits the low three bits of
        // byte 1 are compared.
        if (nbits % 8 != 0 && ((pa[full] ^ pb[full]) & _lowByteMask(nbits)) != 0)
            return 0;
        return 1;
    }

    int bitTestEqualityByMask(const void* a, const void* b, const void* mask, int nbits)
    {
        if (nbits <= 0)
            return 1;
        const byte* pa = _bytes(a);
        const byte* pb = _bytes(b);
        const byte* pm = _bytes(mask);
        const int full = nbits / 8;
        for (int i = 0; i < full; i++)
            if (((pa[i] ^ pb[i]) & pm[i]) != 0)
                return 0;
        // Both masks apply to the partial byte: the caller's, and the one that drops bits behind
        // nbits.
        if (nbits % 8 != 0 && ((pa[full] ^ pb[full]) & pm[full] & _lowByteMask(nbits)) != 0)
            return 0;
        return 1;
    }

    int bitTestEquality_Array(const void* small, const void* big, int start, int count)
    {
        // Goes bit by bit because start need not fall on a byte boundary. A count of 0 or less
        // yields 1.
        for (int i = 0; i < count; i++)
            if (bitGetBit(small, i) != bitGetBit(big, start + i))
                return 0;
        return 1;
    }

    int bitGetAandBxorNotC(const void* a, const void* b, const void* c, void* out, int nbits)
    {
        const byte* pa = _bytes(a);
        const byte* pb = _bytes(b);
        const byte* pc = _bytes(c);
        byte* po = static_cast<byte*>(out);
        const int nbytes = bitGetSize(nbits);
        // The XOR with the complement is 1 where b and c agree, so out keeps the bits of a at
        // those places: a = 1111, b = 1100, c = 1010 gives 1001. Each byte is read before it is
        // written, so out may be one of the inputs.
        for (int i = 0; i < nbytes; i++)
            po[i] = static_cast<byte>(pa[i] & (pb[i] ^ static_cast<byte>(~pc[i])));
        return 1;
    }
}
