// Dbitset: a growable set of bits over 64-bit words that tracks how many low words can
// hold set bits, so that set operations and scans stay within them. Used by the
// maximum-common-substructure search and the dearomatizer.
#pragma once

#include <cstdint>

#include "base/array.h"
#include "base/exception.h"

namespace velmor
{
    // Raised only for a negative bit length; bad bit and word indices are reported by the
    // ArrayError of the word array.
    VELMOR_DECLARE_ERROR(DbitsetError, "Dynamic bitset: ");

    class Dbitset
    {
    public:
        static constexpr uint64_t WORD_MASK = 0xFFFFFFFFFFFFFFFFULL;

        // One zero word, 64 bits.
        Dbitset();
        explicit Dbitset(int nbits);
        ~Dbitset();

        Dbitset(const Dbitset&) = delete;
        Dbitset& operator=(const Dbitset&) = delete;

        int size() const;
        bool isEmpty() const;

        bool get(int bit) const;
        void set(int bit);
        void set(int bit, bool value);
        void reset(int bit);
        // Sets every bit in [from, to); an empty or reversed range changes nothing.
        void set(int from, int to);
        void set();
        void flip(int bit);
        // Inverts every bit in [from, to); an empty or reversed range changes nothing.
        void flip(int from, int to);
        void flip();

        void clear();
        void zeroFill();
        // Keeps the bits that still fit; bits in dropped words are lost.
        void resize(int nbits);

        void copy(const Dbitset& other);
        // Copies a set whose bit length is not larger into the low words of this one.
        void copySubset(const Dbitset& other);

        void andWith(const Dbitset& other);
        void andNotWith(const Dbitset& other);
        void orWith(const Dbitset& other);
        void xorWith(const Dbitset& other);

        void bsAndBs(const Dbitset& a, const Dbitset& b);
        void bsAndNotBs(const Dbitset& a, const Dbitset& b);
        void bsOrBs(const Dbitset& a, const Dbitset& b);

        bool equals(const Dbitset& other) const;
        bool intersects(const Dbitset& other) const;
        bool isSubsetOf(const Dbitset& other) const;
        bool isProperSubsetOf(const Dbitset& other) const;
        // True when this set has a bit that other lacks.
        bool complements(const Dbitset& other) const;

        int bitsNumber() const;
        // First set bit at or after from, or -1.
        int nextSetBit(int from) const;

        // The word with only bit n set for n in 0..63; 0 otherwise.
        static uint64_t shiftOne(int n);

    private:
        static int _wordIndex(int bit);
        static int _wordCountFor(int nbits);
        void _expandTo(int wordIndex);
        // set(from, to) (toggle false) and flip(from, to) (toggle true).
        void _changeRange(int from, int to, bool toggle);
        // orWith (exclusive false) and xorWith (exclusive true).
        void _uniteWith(const Dbitset& other, bool exclusive);
        // bsAndBs (complementB false) and bsAndNotBs (complementB true).
        void _intersectionOf(const Dbitset& a, const Dbitset& b, bool complementB);
        void _recalculateWordsInUse();
        static int _bitCount(uint64_t word);
        static int _leastSignificantBitPosition(uint64_t word);
        void _initWords(int nbits);
        // Other's word i, reading the words at or beyond its words in use as the zero
        // they are, even where its word array is shorter than ours.
        static uint64_t _wordOrZero(const Dbitset& set, int i);

        // Invariants: 0 <= _wordsInUse <= _wordsInLength == _words.size(), and every word
        // at or beyond _wordsInUse is zero while the word below it (if any) is not.
        int _wordsInUse;
        int _length;
        int _wordsInLength;
        Array<uint64_t> _words;
    };
}
