// ZoltaPgExternalBitset: the 64000-bit set of one index section (structures present, or
// one fingerprint bit of every structure), whose words can be laid over a page payload
// and changed where they lie, or kept in its own memory as a working set of a scan.
#pragma once

#include <cstdint>

#include "base/array.h"

namespace zolta
{
    class ZoltaPgExternalBitset
    {
    public:
        // Bits of one section: one per structure.
        static constexpr int SECTION_BITS = 64000;
        // Image: bit count (8 bytes), words in use (8 bytes), the words.
        static constexpr int IMAGE_HEADER = 16;

        ZoltaPgExternalBitset();
        explicit ZoltaPgExternalBitset(int bits);
        virtual ~ZoltaPgExternalBitset();

        ZoltaPgExternalBitset(const ZoltaPgExternalBitset&) = delete;
        ZoltaPgExternalBitset& operator=(const ZoltaPgExternalBitset&) = delete;

        void set(int bit, bool value);
        // What set(bit, true) would write, without writing: the word's address and new
        // value, and the words-in-use field's (its address is null when it stays).
        struct SetChange
        {
            uint64_t* word;
            uint64_t wordValue;
            uint64_t* inUse;
            uint64_t inUseValue;
        };
        SetChange changeForSet(int bit) const;
        // ORs count words into the words from word first on (a build lays whole words of
        // structures in at once).
        void orWords(int first, const uint64_t* words, int count);
        // Clears in the words from word first on the bits set in count words.
        void clearWords(int first, const uint64_t* words, int count);
        bool get(int bit) const;
        // The first set bit at or after from, -1 when there is none.
        int nextSetBit(int from) const;
        int bitsNumber() const;
        // Returns the bits left set.
        int andWith(const ZoltaPgExternalBitset& other);
        // Does nothing unless both have the same word count.
        void copy(const ZoltaPgExternalBitset& other);
        void clear();
        void zeroFill();
        bool hasBits() const;

        // The image stays valid until the next serialize or the bitset's destruction.
        const char* serialize(int& size);
        // external: the bitset becomes a view of data (words and words in use), which must
        // outlive its use; otherwise the image is copied into own memory.
        void deserialize(char* data, int size, bool external);

        int bitCount() const
        {
            return _bitCount;
        }
        int wordCount() const
        {
            return _wordCount;
        }
        uint64_t wordsInUse() const
        {
            return *_wordsInUse;
        }
        // The words; only the first wordsInUse() count.
        const uint64_t* words() const
        {
            return _words;
        }
        // After an AND that left few words holding a bit: those words, ascending, and their
        // count; -1 when they are not known.
        int liveWords(const int*& words) const
        {
            words = _liveWords.ptr();
            return _liveKnown ? _liveWords.size() : -1;
        }

    private:
        void _initWords(int bits);
        void _recalculateWordsInUse();
        void _trimWordsInUse(int from);

        uint64_t* _wordsInUse = nullptr;
        uint64_t _ownWordsInUse = 0;
        int _bitCount = 0;
        int _wordCount = 0;
        uint64_t* _words = nullptr;
        velmor::Array<uint64_t> _ownWords;
        velmor::Array<uint64_t> _serialized;
        // After an AND that left at most SPARSE_WORDS non-zero words: those words, ascending,
        // for the next AND. Any other change of the set forgets them.
        static constexpr int SPARSE_WORDS = 128;
        velmor::Array<int> _liveWords;
        bool _liveKnown = false;
        // Whether the processor counts bits itself, asked at the first dense AND.
        bool _popcnt = false;
        bool _popcntKnown = false;
    };
}
