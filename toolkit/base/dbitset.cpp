/*
 * Implements a resizable set of bits stored in 64-bit words, with range updates, set algebra
 * between two sets, comparisons and a forward scan over the set bits. What ties the methods
 * together is the count of words in use: words at or above it are zero, and the word just below it
 * is non-zero. Queries and comparisons rely on this to stop early, so each mutator has to restore
 * it before returning. Operations that can only add bits may raise the count directly, while those
 * that may clear the highest word scan for it again. The length in bits is kept apart from that
 * count and is changed by resizing or copying, not by setting bits.
 */
#include "base/dbitset.h"

namespace velmor
{
    Dbitset::Dbitset() : _wordsInUse(0), _length(0), _wordsInLength(0)
    {
        _initWords(64);
    }

    Dbitset::Dbitset(int nbits) : _wordsInUse(0), _length(0), _wordsInLength(0)
    {
        _initWords(nbits);
    }

    Dbitset::~Dbitset() = default;

    // Gives the capacity in bits, not how many bits are set; bitsNumber() counts those.
    int Dbitset::size() const
    {
        return _length;
    }

    // Constant time, because a non-zero count of words in use implies that at least one bit is
    // set.
    bool Dbitset::isEmpty() const
    {
        return _wordsInUse == 0;
    }

    bool Dbitset::get(int bit) const
    {
        const int wordIndex = _wordIndex(bit);
        // Words past the count are zero, so a bit there reads as clear even when it lies beyond
        // the length.
        if (wordIndex >= _wordsInUse)
            return false;
        return (_words[wordIndex] & shiftOne(bit & 63)) != 0;
    }

    void Dbitset::set(int bit)
    {
        const int wordIndex = _wordIndex(bit);
        // The checked access comes first so that a bad index leaves the set untouched.
        _words[wordIndex] |= shiftOne(bit & 63);
        // No rescan is needed: the word now holds at least the new bit, so it is non-zero if it
        // becomes the highest one in use.
        _expandTo(wordIndex);
    }

    void Dbitset::set(int bit, bool value)
    {
        if (value)
            set(bit);
        else
            reset(bit);
    }

    void Dbitset::reset(int bit)
    {
        const int wordIndex = _wordIndex(bit);
        if (wordIndex >= _wordsInUse)
            return;
        _words[wordIndex] &= ~shiftOne(bit & 63);
        // The cleared bit may have been the last one in the highest word. With bits 3 and 130 set
        // the count is 3; resetting 130 drops it to 1, since word 1 is empty too.
        _recalculateWordsInUse();
    }

    void Dbitset::set(int from, int to)
    {
        _changeRange(from, to, false);
    }

    void Dbitset::set()
    {
        set(0, _length);
    }

    void Dbitset::flip(int bit)
    {
        const int wordIndex = _wordIndex(bit);
        _words[wordIndex] ^= shiftOne(bit & 63);
        _expandTo(wordIndex);
        // The flip may have turned the bit off, so the raised count is only provisional until this
        // scan.
        _recalculateWordsInUse();
    }

    void Dbitset::flip(int from, int to)
    {
        _changeRange(from, to, true);
    }

    void Dbitset::flip()
    {
        flip(0, _length);
    }

    // Zeroes just the words in use, relying on the rest being zero already; zeroFill() makes no
    // such assumption and writes the whole array.
    void Dbitset::clear()
    {
        while (_wordsInUse > 0)
            _words[--_wordsInUse] = 0;
    }

    void Dbitset::zeroFill()
    {
        for (int i = 0; i < _words.size(); i++)
            _words[i] = 0;
        _recalculateWordsInUse();
    }

    void Dbitset::resize(int nbits)
    {
        const int wordCount = _wordCountFor(nbits);
        const int oldCount = _wordsInLength;
        _words.resize(wordCount);
        // New words must start at zero, because a later recount scans the entire array and would
        // take leftover content for set bits.
        for (int i = oldCount; i < wordCount; i++)
            _words[i] = 0;
        _length = nbits;
        _wordsInLength = wordCount;
        // Shrinking below the words in use would leave the count pointing past the word
        // array; the dropped words are gone, so count again over what is left.
        if (_wordsInUse > _wordsInLength)
            _recalculateWordsInUse();
    }

    void Dbitset::copy(const Dbitset& other)
    {
        if (&other == this)
            return;
        _words.copy(other._words);
        _wordsInLength = other._wordsInLength;
        _length = other._length;
        _wordsInUse = other._wordsInUse;
    }

    // Acts only if this set is at least as long as the other. With equal lengths it is a plain
    // copy; if this set is longer, the words past the other's length keep their bits.
    void Dbitset::copySubset(const Dbitset& other)
    {
        if (_length == other._length)
        {
            copy(other);
            return;
        }
        if (_length < other._length)
            return;
        for (int i = 0; i < other._wordsInLength; i++)
            _words[i] = other._words[i];
        // Other's zero words may have replaced our highest words in use, so the count is
        // taken afresh rather than as the larger of the two (equals() relies on it).
        _recalculateWordsInUse();
    }

    void Dbitset::andWith(const Dbitset& other)
    {
        // Words the other set doesn't use would be ANDed with zero, so they are cleared here and
        // the loop below covers only the common words.
        while (_wordsInUse > other._wordsInUse)
            _words[--_wordsInUse] = 0;
        for (int i = 0; i < _wordsInUse; i++)
            _words[i] &= other._words[i];
        _recalculateWordsInUse();
    }

    void Dbitset::andNotWith(const Dbitset& other)
    {
        const int n = _wordsInUse < other._wordsInUse ? _wordsInUse : other._wordsInUse;
        for (int i = n - 1; i >= 0; i--)
            _words[i] &= ~other._words[i];
        _recalculateWordsInUse();
    }

    void Dbitset::orWith(const Dbitset& other)
    {
        _uniteWith(other, false);
    }

    void Dbitset::xorWith(const Dbitset& other)
    {
        _uniteWith(other, true);
    }

    void Dbitset::bsAndBs(const Dbitset& a, const Dbitset& b)
    {
        _intersectionOf(a, b, false);
    }

    void Dbitset::bsAndNotBs(const Dbitset& a, const Dbitset& b)
    {
        _intersectionOf(a, b, true);
    }

    // Overwrites this set with the union. All three word arrays must reach the larger count, which
    // is probed before anything is written. The highest word of the result is non-zero because it
    // is non-zero in a or b, so the count is set without a scan.
    void Dbitset::bsOrBs(const Dbitset& a, const Dbitset& b)
    {
        const int n = a._wordsInUse > b._wordsInUse ? a._wordsInUse : b._wordsInUse;
        if (n > 0)
        {
            (void)_words[n - 1];
            (void)a._words[n - 1];
            (void)b._words[n - 1];
        }
        for (int i = 0; i < n; i++)
            _words[i] = a._words[i] | b._words[i];
        // Clears what the previous content left above the result.
        for (int i = n; i < _wordsInUse; i++)
            _words[i] = 0;
        _wordsInUse = n;
    }

    // Compares contents, not lengths: a 64-bit and a 1000-bit set that both hold only bit 5 are
    // equal. Comparing the counts first works only because they are kept exact.
    bool Dbitset::equals(const Dbitset& other) const
    {
        if (_wordsInUse != other._wordsInUse)
            return false;
        for (int i = 0; i < _wordsInUse; i++)
            if (_words[i] != other._words[i])
                return false;
        return true;
    }

    bool Dbitset::intersects(const Dbitset& other) const
    {
        const int n = _wordsInUse < other._wordsInUse ? _wordsInUse : other._wordsInUse;
        for (int i = n - 1; i >= 0; i--)
            if ((_words[i] & other._words[i]) != 0)
                return true;
        return false;
    }

    bool Dbitset::isSubsetOf(const Dbitset& other) const
    {
        for (int i = 0; i < _wordsInUse; i++)
            if ((_words[i] & ~_wordOrZero(other, i)) != 0)
                return false;
        return true;
    }

    bool Dbitset::isProperSubsetOf(const Dbitset& other) const
    {
        bool otherHasMore = false;
        for (int i = 0; i < _wordsInUse; i++)
        {
            const uint64_t theirs = _wordOrZero(other, i);
            if ((_words[i] & ~theirs) != 0)
                return false;
            if ((theirs & ~_words[i]) != 0)
                otherHasMore = true;
        }
        // A word of other beyond our words in use is non-zero exactly when other's count
        // is larger; such a bit is one that this set lacks.
        return otherHasMore || other._wordsInUse > _wordsInUse;
    }

    // True when this set has a bit that the other lacks, which is the opposite of isSubsetOf().
    // The first loop looks at words the other doesn't use, where one non-zero word settles it.
    bool Dbitset::complements(const Dbitset& other) const
    {
        for (int i = other._wordsInUse; i < _wordsInUse; i++)
            if (_words[i] != 0)
                return true;
        for (int i = _wordsInUse - 1; i >= 0; i--)
            if ((_words[i] & ~_wordOrZero(other, i)) != 0)
                return true;
        return false;
    }

    int Dbitset::bitsNumber() const
    {
        int count = 0;
        for (int i = 0; i < _wordsInUse; i++)
            count += _bitCount(_words[i]);
        return count;
    }

    // Finds the first set bit at or after from, or -1. With bits 3 and 130 set and from = 70, the
    // search starts in word 1 with its low 6 bits masked off, finds nothing, moves to word 2 and
    // returns 2 * 64 + 2 = 130.
    int Dbitset::nextSetBit(int from) const
    {
        int wordIndex = _wordIndex(from);
        if (wordIndex >= _wordsInUse)
            return -1;
        uint64_t word = _words[wordIndex] & (WORD_MASK << (from & 63));
        while (true)
        {
            if (word != 0)
                return wordIndex * 64 + _leastSignificantBitPosition(word);
            if (++wordIndex >= _wordsInUse)
                return -1;
            word = _words[wordIndex];
        }
    }

    uint64_t Dbitset::shiftOne(int n)
    {
        // Shifting a 64-bit value by 64 or more, or by a negative count, is undefined in C++, so
        // those cases yield an empty mask.
        if (n < 0 || n >= 64)
            return 0;
        return uint64_t(1) << n;
    }

    int Dbitset::_wordIndex(int bit)
    {
        return bit >> 6;
    }

    int Dbitset::_wordCountFor(int nbits)
    {
        // A negative length would hand a negative size to the word array, whose checks
        // then stop guarding anything.
        if (nbits < 0)
            throw DbitsetError("negative size %d", nbits);
        // Rounds up to whole words: 0 bits need 0 words, 64 need 1 and 65 need 2.
        return ((nbits - 1) >> 6) + 1;
    }

    // Sets or toggles the half-open range from..to-1; an empty or reversed range changes nothing.
    void Dbitset::_changeRange(int from, int to, bool toggle)
    {
        if (from >= to)
            return;
        const int first = _wordIndex(from);
        const int last = _wordIndex(to - 1);
        // Both checked before anything changes; the word array never grows here.
        (void)_words[first];
        (void)_words[last];
        if (toggle)
            _expandTo(last);
        auto apply = [this, toggle](int i, uint64_t mask)
        {
            if (toggle)
                _words[i] ^= mask;
            else
                _words[i] |= mask;
        };
        const uint64_t firstMask = WORD_MASK << (from & 63);
        // The right shift stays within 0..63 because to - 64 * last lies in 1..64. For from = 60
        // and to = 70, the first mask covers bits 60-63 of word 0 and this one the low 6 bits of
        // word 1; for to = 128 the shift is 0 and the whole word is covered.
        const uint64_t lastMask = WORD_MASK >> (64 - (to - 64 * last));
        if (first == last)
            apply(first, firstMask & lastMask);
        else
        {
            apply(first, firstMask);
            for (int i = first + 1; i < last; i++)
                apply(i, WORD_MASK);
            apply(last, lastMask);
        }
        _recalculateWordsInUse();
    }

    void Dbitset::_uniteWith(const Dbitset& other, bool exclusive)
    {
        const int n = _wordsInUse > other._wordsInUse ? _wordsInUse : other._wordsInUse;
        if (n > 0)
            (void)_words[n - 1];
        _wordsInUse = n;
        for (int i = 0; i < n; i++)
        {
            if (exclusive)
                _words[i] ^= other._words[i];
            else
                _words[i] |= other._words[i];
        }
        // Only an exclusive or can clear the highest words.
        if (exclusive)
            _recalculateWordsInUse();
    }

    // The result can't have bits outside a, so a's count bounds the work. Words of b past its own
    // count are still read, and being zero they give the right answer in both the plain and the
    // complemented case.
    void Dbitset::_intersectionOf(const Dbitset& a, const Dbitset& b, bool complementB)
    {
        const int n = a._wordsInUse;
        if (n > 0)
        {
            (void)_words[n - 1];
            (void)b._words[n - 1];
        }
        for (int i = 0; i < n; i++)
            _words[i] = a._words[i] & (complementB ? ~b._words[i] : b._words[i]);
        for (int i = n; i < _wordsInUse; i++)
            _words[i] = 0;
        _recalculateWordsInUse();
    }

    void Dbitset::_expandTo(int wordIndex)
    {
        if (_wordsInUse < wordIndex + 1)
            _wordsInUse = wordIndex + 1;
    }

    // Scans down from the end of the array rather than from the old count, so it can raise the
    // count as well as lower it. Setting a range and copySubset() depend on that. The cost grows
    // with the capacity.
    void Dbitset::_recalculateWordsInUse()
    {
        int i = _words.size() - 1;
        while (i >= 0 && _words[i] == 0)
            i--;
        _wordsInUse = i + 1;
    }

    int Dbitset::_bitCount(uint64_t word)
    {
        return __builtin_popcountll(word);
    }

    int Dbitset::_leastSignificantBitPosition(uint64_t word)
    {
        // The builtin's result is undefined for zero, hence the separate -1.
        return word == 0 ? -1 : __builtin_ctzll(word);
    }

    void Dbitset::_initWords(int nbits)
    {
        const int wordCount = _wordCountFor(nbits);
        _words.clear();
        _words.resize(wordCount);
        for (int i = 0; i < wordCount; i++)
            _words[i] = 0;
        _wordsInLength = wordCount;
        _length = nbits;
        _wordsInUse = 0;
    }

    // Lets sets of different sizes be compared word by word without indexing past the other's
    // array.
    uint64_t Dbitset::_wordOrZero(const Dbitset& set, int i)
    {
        return i < set._wordsInUse ? set._words[i] : 0;
    }
}
