// Bit-array functions: sets of bits kept in caller-owned byte buffers (fingerprints,
// index screening, the aromatizer and the matching searches). Bit i is bit (i mod 8) of
// byte (i div 8), least significant first. No function allocates or touches a byte
// beyond the size it is given. Exported with C linkage under their plain names.
#pragma once

#include <cstdint>

extern "C"
{
    // Number of bytes that hold nbits bits: (nbits + 7) / 8.
    int bitGetSize(int nbits);

    int bitGetBit(const void* bitarray, int bitno);
    // Sets the bit when value is non-zero, clears it otherwise.
    void bitSetBit(void* bitarray, int bitno, int value);
    void bitFlipBit(void* bitarray, int bitno);

    // dest[i] &= src[i] (|= src[i]) for each of the nbytes bytes.
    void bitAnd(void* dest, const void* src, int nbytes);
    void bitOr(void* dest, const void* src, int nbytes);

    int bitIsAllZero(const void* bitarray, int nbytes);
    int bitGetOnesCount(const void* bitarray, int nbytes);
    // Set bits of the low byte of value.
    int bitGetOnesCountByte(int value);
    int bitGetOnesCountDword(uint32_t value);
    int bitGetOnesCountQword(uint64_t value);

    // Position 0-7 of the lowest set bit of the low byte; 8 when that byte is 0.
    int bitGetOneLOIndex(int value);
    // Significant bits of the low byte: 0 for 0, 1 for 1, 2 for 2-3, ... 8 for 128-255.
    int bitGetOneHOIndex(int value);
    // Binary digits of value: 0 for 0, 1 for 1, 2 for 2-3, ... 32 with the top bit set.
    int bitLog2Dword(uint32_t value);

    // Counts over nbytes bytes of two buffers: a AND b, a OR b, a AND NOT b, a XOR b,
    // and the agreeing positions (8 x nbytes minus the differing ones).
    int bitCommonOnes(const void* a, const void* b, int nbytes);
    int bitUnionOnes(const void* a, const void* b, int nbytes);
    int bitUniqueOnes(const void* a, const void* b, int nbytes);
    int bitDifferentOnes(const void* a, const void* b, int nbytes);
    int bitIdecticalBits(const void* a, const void* b, int nbytes);

    // 1 when every bit set in a is also set in b.
    int bitTestOnes(const void* a, const void* b, int nbytes);
    // 1 when the first nbits bits of a and b agree.
    int bitTestEquality(const void* a, const void* b, int nbits);
    // 1 when (a AND mask) and (b AND mask) agree in the first nbits bits.
    int bitTestEqualityByMask(const void* a, const void* b, const void* mask, int nbits);
    // 1 when bit i of small equals bit (start + i) of big for every i below count.
    int bitTestEquality_Array(const void* small, const void* big, int start, int count);
    // out = a AND (b XOR NOT c) over every byte holding one of the first nbits bits (the
    // partial last byte computed whole); returns 1.
    int bitGetAandBxorNotC(const void* a, const void* b, const void* c, void* out, int nbits);
}
