/*
 * Keeps the bitset of one block in one of two ways. The bits of a new block live in memory in
 * _bits and reach the page through sync, the constructor having first put a cleared image there.
 * For an existing block _bits is only a view: _openBits lays it over the page payload under a read
 * or write access, and it may be used until _closeBits gives that access up. In WAL mode a single
 * bit or a short run of words is set through openPatch, patch and finishPatch instead, so that
 * only the changed bytes are logged.
 */
#include "zolta_pg_buffer_cache_fp.h"

#include "zolta_pg_page_log.h"

namespace zolta
{
    ZoltaPgBufferCacheFp::ZoltaPgBufferCacheFp(int block, RelationData* index, bool newBlock, bool walMode,
                                               uint32_t reusableTailBoundary)
        : ZoltaPgBufferCache(block, index, newBlock, walMode, reusableTailBoundary),
          // An existing block's bits are read where they lie on the page: no words of its own,
          // which every scan would otherwise allocate and clear for each query bit.
          _bits(newBlock ? ZoltaPgExternalBitset::SECTION_BITS : 0)
    {
        if (newBlock)
        {
            // The bits are cleared before the first serialize, so the page starts with an empty
            // bitset; what is set later stays in memory until sync.
            _bits.zeroFill();
            int size = 0;
            const char* image = _bits.serialize(size);
            _buffer.formIndexTuple(image, size);
            _buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
        }
    }

    ZoltaPgBufferCacheFp::~ZoltaPgBufferCacheFp() = default;

    // After this call the words of _bits are page memory, so reads and writes through it act on
    // the block directly. Each caller has to pair it with _closeBits, also when an exception
    // leaves the method.
    void ZoltaPgBufferCacheFp::_openBits(int access)
    {
        int length = 0;
        char* payload = _openPayload(access, length);
        _bits.deserialize(payload, length, true);
    }

    void ZoltaPgBufferCacheFp::_closeBits()
    {
        _buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
    }

    void ZoltaPgBufferCacheFp::setBit(int structure, bool value)
    {
        if (_newBlock)
        {
            _bits.set(structure, value);
            return;
        }
        // Only setting a bit takes the patch route. Clearing one, or working without WAL mode,
        // changes the word through the bitset laid over the page.
        if (value && _walMode)
        {
            _setLogged(structure);
            return;
        }
        _openBits(ZoltaPgBuffer::BUFFER_ACCESS_WRITE);
        _bits.set(structure, value);
        _closeBits();
    }

    // An insert sets a bit in the block of every bit of its fingerprint: the word (and
    // the words-in-use field when it grows) are logged alone, not the page.
    void ZoltaPgBufferCacheFp::_setLogged(int structure)
    {
        int length = 0;
        char* payload = _buffer.openPatch(_index, static_cast<uint32_t>(_block), length);
        _bits.deserialize(payload, length, true);
        // The range is checked after opening because bitCount is known only once the bitset lies
        // over the payload. The access is dropped before the throw, or the block would stay locked
        // behind the error.
        if (structure < 0 || structure >= _bits.bitCount())
        {
            _buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
            throw Error("internal error: structure %d is out of the bitset of zolta block %d", structure, _block);
        }
        // changeForSet works out the new values without storing them; the page is altered by the
        // patch calls alone. A bit that is already set leaves the word equal, so no word patch is
        // made.
        const ZoltaPgExternalBitset::SetChange change = _bits.changeForSet(structure);
        if (change.wordValue != *change.word)
            _buffer.patch(change.word, &change.wordValue, sizeof(change.wordValue));
        if (change.inUse != nullptr)
            _buffer.patch(change.inUse, &change.inUseValue, sizeof(change.inUseValue));
        _buffer.finishPatch();
    }

    void ZoltaPgBufferCacheFp::orWordsLogged(int first, const uint64_t* words, int count)
    {
        if (count <= 0)
            return;
        if (_newBlock || !_walMode)
        {
            // A new block has no logged state to keep in step yet: the words are merged in memory
            // and wait for sync.
            if (_newBlock)
            {
                _bits.orWords(first, words, count);
                return;
            }
            _openBits(ZoltaPgBuffer::BUFFER_ACCESS_WRITE);
            _bits.orWords(first, words, count);
            _closeBits();
            return;
        }
        // A few words go as a patch of exactly them; a wider run (writers of other
        // backends took the structures between) through a copy of the page, whose delta
        // holds only the words that changed.
        if (count * static_cast<int>(sizeof(uint64_t)) > ZoltaPgPageLog::MAX_PATCH_BYTES)
        {
            _openBits(ZoltaPgBuffer::BUFFER_ACCESS_WRITE);
            // The bound is on whole words: with first 998 and count 2 the sum is 1000, which still
            // fits a bitset of 1000 words, while count 3 is refused before anything changes.
            if (first < 0 || first + count > _bits.wordCount())
            {
                _buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
                throw Error("internal error: words %d-%d are out of the bitset of zolta block %d", first,
                            first + count - 1, _block);
            }
            _bits.orWords(first, words, count);
            _closeBits();
            return;
        }
        int length = 0;
        char* payload = _buffer.openPatch(_index, static_cast<uint32_t>(_block), length);
        _bits.deserialize(payload, length, true);
        if (first < 0 || first + count > _bits.wordCount())
        {
            _buffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
            throw Error("internal error: words %d-%d are out of the bitset of zolta block %d", first,
                        first + count - 1, _block);
        }
        // The branch above took the runs longer than MAX_PATCH_BYTES, so count words fit in this
        // array.
        uint64_t changed[ZoltaPgPageLog::MAX_PATCH_BYTES / sizeof(uint64_t)];
        // The pointer leads into the page and serves for comparing and as the patch address; the
        // merged words are built in changed, not written through it.
        uint64_t* target = const_cast<uint64_t*>(_bits.words()) + first;
        uint64_t inUse = _bits.wordsInUse();
        bool any = false;
        for (int i = 0; i < count; i++)
        {
            changed[i] = target[i] | words[i];
            any = any || changed[i] != target[i];
            // A nonzero word has to lie below the words-in-use count, because readers such as
            // firstClearBit take words beyond it as zero. With first 10, a count of 5 and merged
            // words {0, 4}, the zero word 10 leaves the count alone and word 11 raises it to 12.
            if (changed[i] != 0 && inUse < static_cast<uint64_t>(first + i + 1))
                inUse = static_cast<uint64_t>(first + i + 1);
        }
        if (any)
            _buffer.patch(target, changed, count * static_cast<int>(sizeof(uint64_t)));
        // The words-in-use field lies 8 bytes into the payload. It is patched under the same
        // openPatch as the words, so the two change together.
        if (inUse != _bits.wordsInUse())
            _buffer.patch(payload + 8, &inUse, sizeof(inUse));
        _buffer.finishPatch();
    }

    bool ZoltaPgBufferCacheFp::getBit(int structure)
    {
        if (_newBlock)
            return _bits.get(structure);
        _openBits(ZoltaPgBuffer::BUFFER_ACCESS_READ);
        const bool result = _bits.get(structure);
        _closeBits();
        return result;
    }

    void ZoltaPgBufferCacheFp::clearBits(const ZoltaPgExternalBitset& bits)
    {
        // Words past those in use in the argument have nothing to clear, so the run stops there;
        // for an existing block it is also cut to the block's own word count.
        const int count = static_cast<int>(bits.wordsInUse());
        if (_newBlock)
        {
            _bits.clearWords(0, bits.words(), count);
            return;
        }
        _openBits(ZoltaPgBuffer::BUFFER_ACCESS_WRITE);
        _bits.clearWords(0, bits.words(), count < _bits.wordCount() ? count : _bits.wordCount());
        _closeBits();
    }

    // Scans 64 bits at a time and inverts the first word that is not full, so that its lowest zero
    // becomes the lowest one. With limit 70, a full word 0 and word 1 equal to 0x1F, the result is
    // 64 + 5 = 69.
    int ZoltaPgBufferCacheFp::firstClearBit(int limit)
    {
        if (!_newBlock)
            _openBits(ZoltaPgBuffer::BUFFER_ACCESS_READ);
        int found = -1;
        const uint64_t inUse = _bits.wordsInUse();
        const uint64_t* words = _bits.words();
        for (int w = 0; w * 64 < limit && found < 0; w++)
        {
            // Words beyond the count in use are taken as zero without being read, so a limit past
            // the used part finds its clear bit there.
            const uint64_t word = static_cast<uint64_t>(w) < inUse ? words[w] : 0;
            if (word != ~uint64_t(0))
            {
                const int bit = w * 64 + __builtin_ctzll(~word);
                // The last word may reach past limit: were bits 0 to 69 all set, the candidate
                // would be 70, which is not below 70, and the answer is -1. Later words only hold
                // higher bits, so the scan ends.
                found = bit < limit ? bit : -1;
                if (found < 0)
                    break;
            }
        }
        if (!_newBlock)
            _closeBits();
        return found;
    }

    int ZoltaPgBufferCacheFp::andWith(ZoltaPgExternalBitset& target)
    {
        // target is narrowed in place in both modes; only an existing block needs its page opened
        // for it.
        if (_newBlock)
            return target.andWith(_bits);
        _openBits(ZoltaPgBuffer::BUFFER_ACCESS_READ);
        const int left = target.andWith(_bits);
        _closeBits();
        return left;
    }

    void ZoltaPgBufferCacheFp::addTo(ZoltaPgCommonBitCounter& counter)
    {
        if (_newBlock)
        {
            counter.add(_bits);
            return;
        }
        _openBits(ZoltaPgBuffer::BUFFER_ACCESS_READ);
        try
        {
            counter.add(_bits);
        }
        catch (...)
        {
            // The access is given up before the exception goes on, so a failing counter does not
            // leave the page locked.
            _closeBits();
            throw;
        }
        _closeBits();
    }

    void ZoltaPgBufferCacheFp::addAllTo(ZoltaPgBufferCacheFp* const* caches, int count,
                                        ZoltaPgCommonBitCounter& counter)
    {
        // The count is checked before any block is opened, as blocks has room for GROUP pointers.
        if (count < 1 || count > ZoltaPgCommonBitCounter::GROUP)
            throw Error("internal error: %d blocks counted at once", count);
        const ZoltaPgExternalBitset* blocks[ZoltaPgCommonBitCounter::GROUP];
        // opened tells the handler how far the loop came: it is the index of the block being
        // opened, or count once all are open and counting has begun.
        int opened = 0;
        try
        {
            for (; opened < count; opened++)
            {
                ZoltaPgBufferCacheFp& cache = *caches[opened];
                if (!cache._newBlock)
                    cache._openBits(ZoltaPgBuffer::BUFFER_ACCESS_READ);
                blocks[opened] = &cache._bits;
            }
            // The pointers in blocks refer to bitsets laid over pages, so no access may be
            // released before this call returns.
            counter.add(blocks, count);
        }
        catch (...)
        {
            // The block whose opening failed may hold its lock too.
            for (int i = 0; i <= opened && i < count; i++)
                if (!caches[i]->_newBlock)
                    caches[i]->_closeBits();
            throw;
        }
        for (int i = 0; i < count; i++)
            if (!caches[i]->_newBlock)
                caches[i]->_closeBits();
    }

    void ZoltaPgBufferCacheFp::getCopy(ZoltaPgExternalBitset& target)
    {
        if (_newBlock)
        {
            target.copy(_bits);
            return;
        }
        _openBits(ZoltaPgBuffer::BUFFER_ACCESS_READ);
        target.copy(_bits);
        _closeBits();
    }

    void ZoltaPgBufferCacheFp::sync()
    {
        // Changes to an existing block were made on its page by the methods themselves, so only a
        // new block has bits left to write.
        if (!_newBlock)
            return;
        int size = 0;
        const char* image = _bits.serialize(size);
        _writePayload(image, size);
    }
}
