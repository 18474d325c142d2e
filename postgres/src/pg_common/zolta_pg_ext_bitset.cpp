/*
 * Holds a set of bits in 64-bit words, either its own or those of a serialized image that it works
 * on in place. A count of words in use, reached through _wordsInUse, bounds the searches and
 * counts, so words at or above it must be zero. Repeated andWith calls narrow a candidate set;
 * once few words are left, _liveWords lists them in ascending order and later calls visit only
 * those. The other methods that write words drop that list by clearing _liveKnown, since a stale
 * list would make andWith skip words that hold bits.
 */
#include "zolta_pg_ext_bitset.h"

#include <cstring>

#include "base/exception.h"

namespace zolta
{
    namespace
    {
        // Image fields are little-endian whatever the host; the server runs on
        // little-endian machines, where these are plain copies.
        uint64_t readLe64(const char* p)
        {
            uint64_t value = 0;
            // Starts at the highest byte, so each shift moves the earlier bytes up. The unsigned
            // cast keeps a byte of 0x80 or more from filling the upper bits with ones.
            for (int i = 7; i >= 0; i--)
                value = (value << 8) | static_cast<unsigned char>(p[i]);
            return value;
        }

        void writeLe64(char* p, uint64_t value)
        {
            for (int i = 0; i < 8; i++)
                p[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        }

        int wordsFor(int bits)
        {
            // Rounds up to whole words: 64 bits take one word, 65 take two.
            return ((bits - 1) >> 6) + 1;
        }
    }

    ZoltaPgExternalBitset::ZoltaPgExternalBitset()
    {
        _initWords(64);
    }

    ZoltaPgExternalBitset::ZoltaPgExternalBitset(int bits)
    {
        _initWords(bits);
    }

    ZoltaPgExternalBitset::~ZoltaPgExternalBitset() = default;

    void ZoltaPgExternalBitset::_initWords(int bits)
    {
        _liveKnown = false;
        // The count goes through a pointer because, in an external image, it lies in the image
        // next to the words.
        _wordsInUse = &_ownWordsInUse;
        _ownWordsInUse = 0;
        _wordCount = wordsFor(bits);
        _ownWords.resize(_wordCount);
        if (bits >= 1)
            std::memset(_ownWords.ptr(), 0, sizeof(uint64_t) * static_cast<size_t>(_wordCount));
        _bitCount = bits;
        _words = _ownWords.ptr();
    }

    void ZoltaPgExternalBitset::_recalculateWordsInUse()
    {
        _trimWordsInUse(_wordCount - 1);
    }

    // Words in use end after the last non-zero word at or below from.
    void ZoltaPgExternalBitset::_trimWordsInUse(int from)
    {
        // If all the words are zero, i ends at -1 and the count becomes 0. The caller must know
        // that the words above from are zero, as they are not looked at.
        int i = from;
        while (i >= 0 && _words[i] == 0)
            i--;
        *_wordsInUse = static_cast<uint64_t>(i + 1);
    }

    void ZoltaPgExternalBitset::set(int bit, bool value)
    {
        _liveKnown = false;
        // The upper part of the number selects the word and the low six bits the place in it: bit
        // 70 is place 6 of word 1. There is no range check, so bit must lie within the words held.
        const uint64_t word = static_cast<uint64_t>(bit >> 6);
        const uint64_t mask = uint64_t(1) << (bit & 63);
        if (value)
        {
            // The count has to grow with the bit, or get and the searches would not see it. The
            // words in between are already zero.
            if (*_wordsInUse < word + 1)
                *_wordsInUse = word + 1;
            _words[word] |= mask;
        }
        else if (word < *_wordsInUse)
        {
            _words[word] &= ~mask;
            // Only the last word in use can stop being in use; a screen clears thousands of
            // candidates one by one, and a walk over all 1000 words for each was most of a
            // similarity search.
            if (word + 1 == *_wordsInUse && _words[word] == 0)
                _trimWordsInUse(static_cast<int>(word));
        }
    }

    ZoltaPgExternalBitset::SetChange ZoltaPgExternalBitset::changeForSet(int bit) const
    {
        // Works out what set(bit, true) would write, without writing it: the word's address and
        // new value and, only if the count must grow, the count's address and new value. With one
        // word in use, bit 130 gives word 2 with place 2 added, and a count of 3. Without growth
        // change.inUse stays null.
        const uint64_t word = static_cast<uint64_t>(bit >> 6);
        SetChange change{&_words[word], _words[word] | (uint64_t(1) << (bit & 63)), nullptr, *_wordsInUse};
        if (*_wordsInUse < word + 1)
        {
            change.inUse = _wordsInUse;
            change.inUseValue = word + 1;
        }
        return change;
    }

    void ZoltaPgExternalBitset::orWords(int first, const uint64_t* words, int count)
    {
        _liveKnown = false;
        uint64_t inUse = *_wordsInUse;
        // Input words that would fall behind the last word are ignored. The count rises only for a
        // word that ends up non-zero, so zero words at the end of the input do not stretch it.
        for (int i = 0; i < count && first + i < _wordCount; i++)
        {
            _words[first + i] |= words[i];
            if (_words[first + i] != 0 && inUse < static_cast<uint64_t>(first + i + 1))
                inUse = static_cast<uint64_t>(first + i + 1);
        }
        *_wordsInUse = inUse;
    }

    void ZoltaPgExternalBitset::clearWords(int first, const uint64_t* words, int count)
    {
        _liveKnown = false;
        const int inUse = static_cast<int>(*_wordsInUse);
        // Words from inUse on are zero already, so there is nothing to clear in them.
        for (int i = 0; i < count && first + i < inUse; i++)
            _words[first + i] &= ~words[i];
        // The count can shrink only if the range reached the last word in use; otherwise that word
        // still holds its bits.
        if (first < inUse && first + count >= inUse)
            _trimWordsInUse(inUse - 1);
    }

    bool ZoltaPgExternalBitset::get(int bit) const
    {
        const uint64_t word = static_cast<uint64_t>(bit >> 6);
        // The test against the count comes first, so a bit beyond the words in use reads as unset
        // without touching memory.
        return word < *_wordsInUse && (_words[word] & (uint64_t(1) << (bit & 63))) != 0;
    }

    int ZoltaPgExternalBitset::nextSetBit(int from) const
    {
        uint64_t index = static_cast<uint64_t>(from >> 6);
        if (index >= *_wordsInUse)
            return -1;
        // Drops the bits below from in the first word; from itself may be the answer. From 70,
        // places 0 to 5 of word 1 are masked out, and if the next bit is place 3 of word 2, the
        // result is 131.
        uint64_t word = _words[index] & (~uint64_t(0) << (from & 63));
        while (word == 0)
        {
            if (++index >= *_wordsInUse)
                return -1;
            word = _words[index];
        }
        // The loop ends only with a non-zero word, which __builtin_ctzll needs, as its result for
        // zero is undefined.
        return static_cast<int>(index * 64) + __builtin_ctzll(word);
    }

    int ZoltaPgExternalBitset::bitsNumber() const
    {
        int count = 0;
        for (uint64_t i = 0; i < *_wordsInUse; i++)
            count += __builtin_popcountll(_words[i]);
        return count;
    }

    namespace
    {
        // The dense AND of andWith: a cache line (8 words) without a candidate is skipped
        // whole, the others are ANDed without a branch per word. Returns the bits left;
        // nonZero gets the words left.
        inline __attribute__((always_inline)) int andDense(uint64_t* words, const uint64_t* with, uint64_t inUse,
                                                           int& nonZero)
        {
            // Forced inline so that the body is compiled once in each wrapper below, with that
            // wrapper's instruction set.
            int bits = 0;
            nonZero = 0;
            uint64_t i = 0;
            for (; i + 8 <= inUse; i += 8)
            {
                uint64_t* line = words + i;
                const uint64_t* other = with + i;
                if ((line[0] | line[1] | line[2] | line[3] | line[4] | line[5] | line[6] | line[7]) == 0)
                    continue;
                for (int k = 0; k < 8; k++)
                {
                    const uint64_t word = line[k] & other[k];
                    line[k] = word;
                    nonZero += word != 0;
                    bits += __builtin_popcountll(word);
                }
            }
            // The up to seven words left after the last full line of eight.
            for (; i < inUse; i++)
            {
                const uint64_t word = words[i] & with[i];
                words[i] = word;
                nonZero += word != 0;
                bits += __builtin_popcountll(word);
            }
            return bits;
        }

        int andDenseGeneric(uint64_t* words, const uint64_t* with, uint64_t inUse, int& nonZero)
        {
            return andDense(words, with, inUse, nonZero);
        }

        // The same with the processor's population count, which the baseline target lacks.
        __attribute__((target("popcnt"))) int andDensePopcnt(uint64_t* words, const uint64_t* with, uint64_t inUse,
                                                             int& nonZero)
        {
            return andDense(words, with, inUse, nonZero);
        }

        bool hasPopcnt()
        {
            // andDensePopcnt may run only where this is true; elsewhere its instruction would be
            // illegal.
            return __builtin_cpu_supports("popcnt");
        }
    }

    int ZoltaPgExternalBitset::andWith(const ZoltaPgExternalBitset& other)
    {
        // Above the other's count its words are zero, so the AND is zero there too. Clearing them
        // here also keeps the rule that words beyond the count are zero.
        while (*_wordsInUse > *other._wordsInUse)
        {
            --*_wordsInUse;
            _words[*_wordsInUse] = 0;
        }
        const uint64_t inUse = *_wordsInUse;
        // Screening leaves few candidates after the first query bits: then only the words
        // that still hold one are visited, and of the other (a fingerprint page) only those
        // are read.
        if (_liveKnown)
        {
            int kept = 0;
            int bits = 0;
            const int live = _liveWords.size();
            for (int k = 0; k < live; k++)
            {
                const int i = _liveWords[k];
                // The list is ascending, so all remaining entries lie in the part cleared above
                // and can be dropped.
                if (static_cast<uint64_t>(i) >= inUse)
                    break;
                const uint64_t word = _words[i] & other._words[i];
                _words[i] = word;
                if (word != 0)
                {
                    // kept never runs ahead of k, so the list is compacted in place and stays
                    // ascending.
                    _liveWords[kept++] = i;
                    bits += __builtin_popcountll(word);
                }
            }
            // The last entry kept is the highest non-zero word, which gives the new count without
            // a walk over the words.
            _liveWords.resize(kept);
            *_wordsInUse = kept > 0 ? static_cast<uint64_t>(_liveWords[kept - 1]) + 1 : 0;
            return bits;
        }
        int nonZero = 0;
        if (!_popcntKnown)
        {
            _popcnt = hasPopcnt();
            _popcntKnown = true;
        }
        const int bits = _popcnt ? andDensePopcnt(_words, other._words, inUse, nonZero)
                                 : andDenseGeneric(_words, other._words, inUse, nonZero);
        // The AND may have emptied words at the end, so the count is lowered to the last non-zero
        // one.
        uint64_t used = inUse;
        while (used > 0 && _words[used - 1] == 0)
            used--;
        *_wordsInUse = used;
        // With more words left than this, the dense pass stays in use and no list is built.
        if (nonZero > SPARSE_WORDS)
            return bits;
        _liveWords.clear();
        _liveWords.reserve(SPARSE_WORDS);
        for (uint64_t w = 0; w < *_wordsInUse; w++)
            if (_words[w] != 0)
                _liveWords.push(static_cast<int>(w));
        _liveKnown = true;
        return bits;
    }

    void ZoltaPgExternalBitset::copy(const ZoltaPgExternalBitset& other)
    {
        // Only bitsets of the same word count are copied; otherwise this one stays as it is.
        if (other._wordCount != _wordCount)
            return;
        _liveKnown = false;
        _bitCount = other._bitCount;
        *_wordsInUse = *other._wordsInUse;
        // All words are copied, not just those in use, so what this bitset held above the new
        // count is overwritten.
        std::memmove(_words, other._words, sizeof(uint64_t) * static_cast<size_t>(_wordCount));
    }

    void ZoltaPgExternalBitset::clear()
    {
        _liveKnown = false;
        // Touches only the words in use and relies on the rest being zero; zeroFill overwrites
        // every word whatever the count says.
        while (*_wordsInUse > 0)
        {
            --*_wordsInUse;
            _words[*_wordsInUse] = 0;
        }
    }

    void ZoltaPgExternalBitset::zeroFill()
    {
        _liveKnown = false;
        std::memset(_words, 0, sizeof(uint64_t) * static_cast<size_t>(_wordCount));
        _recalculateWordsInUse();
    }

    bool ZoltaPgExternalBitset::hasBits() const
    {
        return *_wordsInUse != 0;
    }

    const char* ZoltaPgExternalBitset::serialize(int& size)
    {
        // The image is the bit count, the words-in-use count and then all words, eight bytes each.
        // It lives in _serialized, so the next call overwrites it.
        _serialized.resize(_wordCount + 2);
        char* image = reinterpret_cast<char*>(_serialized.ptr());
        writeLe64(image, static_cast<uint64_t>(static_cast<int64_t>(_bitCount)));
        writeLe64(image + 8, *_wordsInUse);
        for (int i = 0; i < _wordCount; i++)
            writeLe64(image + IMAGE_HEADER + 8 * i, _words[i]);
        size = IMAGE_HEADER + 8 * _wordCount;
        return image;
    }

    void ZoltaPgExternalBitset::deserialize(char* data, int size, bool external)
    {
        if (data == nullptr || size < IMAGE_HEADER)
            throw velmor::Exception("invalid zolta bitset data length %d", size);
        const uint64_t bits = readLe64(data);
        // The subtraction is unsigned, so a size of 0 wraps to a huge value and is refused as
        // well; 1 to 0x7FFFFFFF pass, which keeps the cast to int exact.
        if (bits - 1 > 0x7FFFFFFEULL)
            throw velmor::Exception("invalid zolta bitset size %llu", static_cast<unsigned long long>(bits));
        const int words = wordsFor(static_cast<int>(bits));
        // Two header words and the bit words must fit into the data: 65 bits need 8 * (2 + 2) = 32
        // bytes. The product is taken in 64 bits so that it cannot overflow.
        if (words <= 0 || 8LL * (words + 2) > size)
            throw velmor::Exception("zolta bitset size %d exceeds serialized data length %d", static_cast<int>(bits),
                                    size);
        const uint64_t inUse = readLe64(data + 8);
        if (inUse > static_cast<uint64_t>(words))
            throw velmor::Exception("invalid zolta bitset words-in-use value %llu for %d words",
                                    static_cast<unsigned long long>(inUse), words);
        // Members change only after all the checks, so refused data leaves the bitset as it was.
        _liveKnown = false;
        _bitCount = static_cast<int>(bits);
        _wordCount = words;
        // External mode relies on the page payload being 8-byte aligned, which the index
        // tuple layout guarantees (header of 8 bytes at a maximally aligned item).
        _wordsInUse = reinterpret_cast<uint64_t*>(data + 8);
        if (external)
        {
            // From here on the bitset reads and writes the caller's memory, count included, so
            // data must outlive this use.
            _words = reinterpret_cast<uint64_t*>(data + IMAGE_HEADER);
            return;
        }
        // The copy makes the bitset independent of data, and the count must then point back to its
        // own field.
        _ownWords.resize(words);
        std::memcpy(_ownWords.ptr(), data + IMAGE_HEADER, sizeof(uint64_t) * static_cast<size_t>(words));
        _words = _ownWords.ptr();
        _ownWordsInUse = inUse;
        _wordsInUse = &_ownWordsInUse;
    }
}
