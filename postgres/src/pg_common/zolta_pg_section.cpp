#include "zolta_pg_section.h"

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "pg_common/zolta_pg_guard.h"
#include "pg_common/zolta_pg_interrupt.h"
#include "pg_common/zolta_pg_server.h"
#include "zolta_pg_buffer_bytes.h"
#include "zolta_pg_page_log.h"

namespace zolta
{
    namespace layout = ZoltaPgSectionLayout;

    namespace
    {
        // One allocation of exactly count zero words (tens of megabytes for a section's
        // fingerprint blocks).
        void zeroWords(velmor::Array<uint64_t>& words, int count)
        {
            words.clear();
            words.reserve(count);
            words.resize(count);
            std::memset(words.ptr(), 0, sizeof(uint64_t) * static_cast<size_t>(count));
        }
    }

    ZoltaPgSection::ZoltaPgSection(RelationData* index, int state, int start, bool createNew, int mapBlocks,
                                   int fingerprintBlocks)
        : _index(index), _start(start), _state(state)
    {
        _meta.mapBlocks = mapBlocks;
        _meta.fingerprintBlocks = fingerprintBlocks;
        if (createNew || state == BUILDING)
            _create();
        else
            _open();
    }

    ZoltaPgSection::~ZoltaPgSection() = default;

    void ZoltaPgSection::_open()
    {
        const int indexMap = _meta.mapBlocks;
        const int indexFp = _meta.fingerprintBlocks;
        _metaBuffer.setWalMode(true);
        _metaBuffer.readBuffer(_index, static_cast<uint32_t>(_start), ZoltaPgBuffer::BUFFER_ACCESS_READ);
        int length = 0;
        const char* payload = _metaBuffer.getIndexData(length);
        if (length < layout::META_BYTES)
        {
            _metaBuffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
            throw Error("internal error: zolta section %d metadata is too small", _start);
        }
        _meta.read(payload);
        _metaBuffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
        _meta.check(_start, ZoltaPgBuffer::relationBlocks(_index), indexMap, indexFp);

        _existCache.reset(new ZoltaPgBufferCacheFp(layout::bitsetBlock(_start), _index, false, true,
                                                   ZoltaPgBuffer::NO_REUSABLE_TAIL));
        _fillCommonTail();
        if (_state == UPDATING)
        {
            for (int j = 0; j < _meta.binBlocks; j++)
                _binCaches.set(j, std::unique_ptr<ZoltaPgBufferCacheBin>(new ZoltaPgBufferCacheBin(
                                      _binBlocks[j], _index, false, true, ZoltaPgBuffer::NO_REUSABLE_TAIL)));
        }
    }

    void ZoltaPgSection::_create()
    {
        const bool wal = !_building();
        const uint32_t boundary = _state == UPDATING ? static_cast<uint32_t>(_start) : ZoltaPgBuffer::NO_REUSABLE_TAIL;
        _metaBuffer.setWalMode(wal);
        _metaBuffer.setReusableTailBoundary(boundary);

        _meta.structureCount = 0;
        _meta.binBlocks = 0;
        _meta.size = 0;
        _meta.lastCmfBin = -1;
        _meta.lastXyzBin = -1;
        _meta.removed = 0;
        char bytes[layout::META_BYTES];
        _meta.write(bytes);
        _metaBuffer.extendBuffer(_index, static_cast<uint32_t>(_start));
        _metaBuffer.formIndexTuple(bytes, layout::META_BYTES);
        _metaBuffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);

        const int bitset = layout::bitsetBlock(_start);
        if (_building())
            _existCache.reset(new ZoltaPgBufferCacheFp(bitset, _index, true, false, ZoltaPgBuffer::NO_REUSABLE_TAIL));
        else
        {
            // Created and initialised under WAL, then worked on as an existing block.
            ZoltaPgBufferCacheFp(bitset, _index, true, true, boundary);
            _existCache.reset(new ZoltaPgBufferCacheFp(bitset, _index, false, true, ZoltaPgBuffer::NO_REUSABLE_TAIL));
        }

        for (int i = 0; i < layout::BIT_COUNT_BLOCKS; i++)
        {
            ZoltaPgBuffer* buffer = _bitCountBuffers.add(std::unique_ptr<ZoltaPgBuffer>(new ZoltaPgBuffer()));
            buffer->setWalMode(wal);
            buffer->setReusableTailBoundary(boundary);
            buffer->extendBuffer(_index, static_cast<uint32_t>(_start + 2 + i));
            buffer->formEmptyIndexTuple(layout::BIT_COUNT_PAYLOAD);
            buffer->changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
        }

        _fillCommonTail();

        // The relation grows one block at a time, so the blocks are made in block order.
        if (_building())
        {
            for (int m = 0; m < _meta.mapBlocks; m++)
                getMapBufferCache(m);
            _createBuildFingerprintBlocks();
        }
        else
        {
            for (int m = 0; m < _meta.mapBlocks; m++)
                ZoltaPgBufferCacheMap(_mapBlocks[m], _index, true, true, boundary);
            for (int k = 0; k < _meta.fingerprintBlocks; k++)
                ZoltaPgBufferCacheFp(_fpBlocks[k], _index, true, true, boundary);
        }

        _meta.binBlocks = 0;
        _meta.size = layout::sectionSize(_meta.mapBlocks, _meta.fingerprintBlocks, 0);
        _writeSectionMetaInfo();
    }

    void ZoltaPgSection::_fillCommonTail()
    {
        _fpCaches.clear();
        _mapCaches.clear();
        _binCaches.clear();
        _fpCaches.expand(_meta.fingerprintBlocks);
        _mapCaches.expand(_meta.mapBlocks);
        _binCaches.expand(_meta.binBlocks);
        // Sized once: a section has thousands of fingerprint blocks, and every scan opens one.
        _mapBlocks.resize(_meta.mapBlocks);
        _fpBlocks.resize(_meta.fingerprintBlocks);
        _binBlocks.resize(_meta.binBlocks);
        int block = layout::mapBlock(_start, 0);
        for (int m = 0; m < _meta.mapBlocks; m++)
            _mapBlocks[m] = block++;
        for (int k = 0; k < _meta.fingerprintBlocks; k++)
            _fpBlocks[k] = block++;
        for (int j = 0; j < _meta.binBlocks; j++)
            _binBlocks[j] = block++;
    }

    void ZoltaPgSection::_writeSectionMetaInfo()
    {
        if (_state == UPDATING)
        {
            // An insert rewrites the fields a few times: each change is logged as the
            // bytes it changed, without a copy of the page.
            int length = 0;
            char* payload = _metaBuffer.openPatch(_index, static_cast<uint32_t>(_start), length);
            if (length < layout::META_BYTES)
            {
                _metaBuffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
                throw Error("internal error: section metadata block is too small");
            }
            char bytes[layout::META_BYTES];
            _meta.write(bytes);
            static_assert(layout::META_BYTES <= ZoltaPgPageLog::MAX_PATCH_BYTES, "the fields fit one patch");
            if (std::memcmp(bytes, payload, layout::META_BYTES) != 0)
                _metaBuffer.patch(payload, bytes, layout::META_BYTES);
            _metaBuffer.finishPatch();
            return;
        }
        _metaBuffer.readBuffer(_index, static_cast<uint32_t>(_start), ZoltaPgBuffer::BUFFER_ACCESS_WRITE);
        int length = 0;
        char* payload = _metaBuffer.getIndexData(length);
        if (length < layout::META_BYTES)
            throw Error("internal error: section metadata block is too small");
        _meta.write(payload);
        _metaBuffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
    }

    ZoltaPgBufferCacheFp& ZoltaPgSection::getFpBufferCache(int bit)
    {
        return _fpCache(bit);
    }

    ZoltaPgBufferCacheFp& ZoltaPgSection::_fpCache(int bit)
    {
        ZoltaPgBufferCacheFp* cache = _fpCaches.getPtr(bit);
        if (cache == nullptr)
        {
            _fpCaches.set(bit, std::unique_ptr<ZoltaPgBufferCacheFp>(new ZoltaPgBufferCacheFp(
                                   _fpBlocks[bit], _index, _building(), !_building(), ZoltaPgBuffer::NO_REUSABLE_TAIL)));
            cache = _fpCaches.getPtr(bit);
        }
        return *cache;
    }

    ZoltaPgBufferCacheMap& ZoltaPgSection::getMapBufferCache(int map)
    {
        ZoltaPgBufferCacheMap* cache = _mapCaches.getPtr(map);
        if (cache == nullptr)
        {
            _mapCaches.set(map, std::unique_ptr<ZoltaPgBufferCacheMap>(new ZoltaPgBufferCacheMap(
                                    _mapBlocks[map], _index, _building(), !_building(), ZoltaPgBuffer::NO_REUSABLE_TAIL)));
            cache = _mapCaches.getPtr(map);
        }
        return *cache;
    }

    ZoltaPgBufferCacheBin& ZoltaPgSection::getBinBufferCache(int bin)
    {
        ZoltaPgBufferCacheBin* cache = _binCaches.getPtr(bin);
        if (cache == nullptr)
        {
            _binCaches.set(bin, std::unique_ptr<ZoltaPgBufferCacheBin>(new ZoltaPgBufferCacheBin(
                                    _binBlocks[bin], _index, _building(), !_building(), ZoltaPgBuffer::NO_REUSABLE_TAIL)));
            cache = _binCaches.getPtr(bin);
        }
        return *cache;
    }

    void ZoltaPgSection::readRecord(int bin, int offset, velmor::Array<char>& out)
    {
        const int whole = getBinBufferCache(bin).readBin(offset, out);
        if (out.size() >= whole)
            return;
        // A damaged length must not become a huge allocation: the bins behind the head
        // bound what a spread record can hold.
        const long long room = static_cast<long long>(_binCaches.size() - bin - 1) * ZoltaPgBinLayout::RECORD_AREA;
        if (whole - out.size() > room)
        {
            out.clear();
            return;
        }
        out.reserve(whole);
        for (int next = bin + 1; out.size() < whole; next++)
            if (!getBinBufferCache(next).readSpreadPart(whole - out.size(), out))
            {
                out.clear();
                return;
            }
    }

    bool ZoltaPgSection::canAddStructure() const
    {
        return _meta.structureCount < layout::MAX_STRUCTURES;
    }

    int ZoltaPgSection::getStructuresNumber() const
    {
        return _meta.structureCount;
    }

    int ZoltaPgSection::getPagesCount() const
    {
        return layout::sectionSize(_meta.mapBlocks, _meta.fingerprintBlocks, _binCaches.size());
    }

    void ZoltaPgSection::_ensureBitCountBuffers()
    {
        if (_bitCountBuffers.size() == 0)
            for (int i = 0; i < layout::BIT_COUNT_BLOCKS; i++)
                _bitCountBuffers.add(std::unique_ptr<ZoltaPgBuffer>(new ZoltaPgBuffer()));
    }

    void ZoltaPgSection::addStructure(ZoltaPgSectionRecord& record, bool deferBits, std::vector<int>* bits)
    {
        if (deferBits && (_state != UPDATING || bits == nullptr))
            throw Error("internal error: zolta section %d defers screening bits only while updating", _start);
        const int c = _meta.structureCount;
        zoltaPgReport(DEBUG1, "zolta: section: reserve structure %d", c);
        _meta.structureCount = c + 1;
        _writeSectionMetaInfo();

        if (_building())
            _gatherFingerprint(record, c);
        else if (deferBits)
        {
            bits->clear();
            for (int i = record.begin(); i != record.end(); i = record.next(i))
            {
                const int bit = record.getBit(i);
                if (bit < 0 || bit >= _meta.fingerprintBlocks)
                    _fpCaches.getPtr(bit);
                bits->push_back(bit);
            }
        }
        else
            for (int i = record.begin(); i != record.end(); i = record.next(i))
                _fpCache(record.getBit(i)).setBit(c, true);

        const int m = layout::mapBlockIndex(c);
        const int e = layout::mapEntry(c);
        zoltaPgReport(DEBUG1, "zolta: section: set tid map: map buffer idx = %d offset = %d", m, e);
        getMapBufferCache(m).setTidItem(e, ZoltaPgItemPointer::make(record.heapBlock(), record.heapOffset()));

        _setCmfData(record, e);
        _setXyzData(record, e);

        _ensureBitCountBuffers();
        const int countBlock = c / layout::COUNTS_PER_BLOCK;
        ZoltaPgBuffer& counts = _bitCountBuffers[countBlock];
        counts.setWalMode(!_building());
        counts.readBuffer(_index, static_cast<uint32_t>(layout::bitCountBlock(_start, c)),
                          ZoltaPgBuffer::BUFFER_ACCESS_WRITE);
        int length = 0;
        char* payload = counts.getIndexData(length);
        if (length < layout::BIT_COUNT_PAYLOAD)
            throw Error("internal error: zolta section %d bits-count block %d is too small", _start, countBlock);
        ZoltaPgBufferBytes::writeLe16(payload + 2 * layout::bitCountEntry(c), record.bitCount());
        counts.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);

        record.setStructureNumber(c);
        _meta.binBlocks = _binCaches.size();
        _meta.size = layout::sectionSize(_meta.mapBlocks, _meta.fingerprintBlocks, _meta.binBlocks);
        _writeSectionMetaInfo();

        // Set last: screening and bulk deletion start from the structure bitset, so a
        // structure whose storing failed part-way is never seen by them.
        if (!deferBits)
            _existCache->setBit(c, true);
    }

    void ZoltaPgSection::setDeferredBits(const std::vector<const ZoltaPgPendingStructure*>& structures,
                                         bool fingerprints, bool structureBits)
    {
        if (_state != UPDATING)
            throw Error("internal error: zolta section %d sets deferred bits only while updating", _start);
        const int blocks = _meta.fingerprintBlocks;
        for (const ZoltaPgPendingStructure* s : structures)
            if (s->structure < 0 || s->structure >= _meta.structureCount)
                throw Error("internal error: deferred structure %d is not stored in zolta section %d", s->structure,
                            _start);
        if (structures.empty())
            return;
        // Runs of at most MAX_WINDOW words of structures at a time: the words of one run for
        // every fingerprint block, with the first and last word that a block's bits touch.
        // A few inserts span a word or two, and the words are cleared for every flush.
        constexpr int MAX_WINDOW = 64;
        const int span = structures.back()->structure / 64 - structures.front()->structure / 64 + 1;
        const int window = span < MAX_WINDOW ? span : MAX_WINDOW;
        std::vector<uint64_t> words(static_cast<size_t>(blocks) * window, 0);
        std::vector<int> low(static_cast<size_t>(blocks), window);
        std::vector<int> high(static_cast<size_t>(blocks), -1);
        uint64_t present[MAX_WINDOW];
        for (int pass = 0; pass < 2; pass++)
        {
            // The fingerprint blocks first, the structure bitset after all of them.
            const bool existPass = pass == 1;
            if (existPass ? !structureBits : !fingerprints)
                continue;
            size_t i = 0;
            while (i < structures.size())
            {
                zoltaPgCheckInterrupts();
                const int firstWord = structures[i]->structure / 64;
                int presentLow = window;
                int presentHigh = -1;
                if (existPass)
                    std::memset(present, 0, sizeof(present));
                for (; i < structures.size() && structures[i]->structure / 64 < firstWord + window; i++)
                {
                    const int structure = structures[i]->structure;
                    const int w = structure / 64 - firstWord;
                    const uint64_t mask = uint64_t(1) << (structure % 64);
                    if (existPass)
                    {
                        present[w] |= mask;
                        presentLow = w < presentLow ? w : presentLow;
                        presentHigh = w > presentHigh ? w : presentHigh;
                        continue;
                    }
                    for (const int bit : structures[i]->bits)
                    {
                        if (bit < 0 || bit >= blocks)
                            throw Error("internal error: fingerprint bit %d is out of the %d blocks of zolta section %d",
                                        bit, blocks, _start);
                        words[static_cast<size_t>(bit) * window + w] |= mask;
                        low[bit] = w < low[bit] ? w : low[bit];
                        high[bit] = w > high[bit] ? w : high[bit];
                    }
                }
                if (existPass)
                {
                    _existCache->orWordsLogged(firstWord + presentLow, present + presentLow,
                                               presentHigh - presentLow + 1);
                    continue;
                }
                for (int k = 0; k < blocks; k++)
                {
                    if (high[k] < 0)
                        continue;
                    uint64_t* run = &words[static_cast<size_t>(k) * window];
                    _fpCache(k).orWordsLogged(firstWord + low[k], run + low[k], high[k] - low[k] + 1);
                    std::memset(run + low[k], 0, sizeof(uint64_t) * static_cast<size_t>(high[k] - low[k] + 1));
                    low[k] = window;
                    high[k] = -1;
                }
            }
        }
    }

    // The blocks are made as a new-block cache makes them (an empty bitset image, WAL
    // off), but released at once: the section keeps the bits in _fpWords until close.
    void ZoltaPgSection::_createBuildFingerprintBlocks()
    {
        ZoltaPgExternalBitset empty(ZoltaPgExternalBitset::SECTION_BITS);
        empty.zeroFill();
        int size = 0;
        const char* image = empty.serialize(size);
        _fpBuffer.setWalMode(false);
        for (int k = 0; k < _meta.fingerprintBlocks; k++)
        {
            _fpBuffer.extendBuffer(_index, static_cast<uint32_t>(_fpBlocks[k]));
            _fpBuffer.formIndexTuple(image, size);
            _fpBuffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
        }
        _fpBuffer.clear();
    }

    void ZoltaPgSection::_writeBuildFingerprintBlocks()
    {
        ZoltaPgExternalBitset bits(ZoltaPgExternalBitset::SECTION_BITS);
        const int words = bits.wordCount();
        for (int k = 0; k < _meta.fingerprintBlocks; k++)
        {
            bits.zeroFill();
            if (_fpWords.size() > 0)
                bits.orWords(0, &_fpWords[k * words], words);
            int size = 0;
            const char* image = bits.serialize(size);
            _fpBuffer.readBuffer(_index, static_cast<uint32_t>(_fpBlocks[k]), ZoltaPgBuffer::BUFFER_ACCESS_WRITE);
            _fpBuffer.replaceIndexData(image, size);
            _fpBuffer.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
        }
        _fpBuffer.clear();
    }

    void ZoltaPgSection::_gatherFingerprint(ZoltaPgSectionRecord& record, int structure)
    {
        const int run = PENDING_WORDS * 64;
        const int first = structure - structure % run;
        if (_pendingFirst != first)
        {
            _flushPendingFingerprint();
            if (_pendingFp.size() == 0)
                zeroWords(_pendingFp, _meta.fingerprintBlocks * PENDING_WORDS);
            _pendingFirst = first;
        }
        const int word = (structure - first) / 64;
        const uint64_t mask = uint64_t(1) << (structure % 64);
        uint64_t* pending = _pendingFp.ptr();
        int count = 0;
        const int* bits = record.bitArray(count);
        if (bits == nullptr)
        {
            for (int i = record.begin(), end = record.end(); i != end; i = record.next(i))
                _addPendingBit(pending, record.getBit(i), word, mask);
            return;
        }
        const unsigned int blocks = static_cast<unsigned int>(_meta.fingerprintBlocks);
        for (int i = 0; i < count; i++)
        {
            const int bit = bits[i];
            if (static_cast<unsigned int>(bit) >= blocks)
                _addPendingBit(pending, bit, word, mask);
            else
                pending[bit * PENDING_WORDS + word] |= mask;
        }
    }

    void ZoltaPgSection::_addPendingBit(uint64_t* pending, int bit, int word, uint64_t mask)
    {
        // A bit beyond the fingerprint blocks fails as the slot of its cache does.
        if (bit < 0 || bit >= _meta.fingerprintBlocks)
            _fpCaches.getPtr(bit);
        pending[bit * PENDING_WORDS + word] |= mask;
    }

    void ZoltaPgSection::_flushPendingFingerprint()
    {
        if (_pendingFirst < 0)
            return;
        const int words = layout::MAX_STRUCTURES / 64;
        if (_fpWords.size() == 0)
            zeroWords(_fpWords, _meta.fingerprintBlocks * words);
        const int firstWord = _pendingFirst / 64;
        const int take = words - firstWord < PENDING_WORDS ? words - firstWord : PENDING_WORDS;
        _pendingFirst = -1;
        uint64_t* pending = _pendingFp.ptr();
        uint64_t* target = _fpWords.ptr();
        for (int k = 0; k < _meta.fingerprintBlocks; k++)
        {
            uint64_t* from = pending + k * PENDING_WORDS;
            uint64_t* to = target + k * words + firstWord;
            for (int w = 0; w < take; w++)
                to[w] |= from[w];
            for (int w = 0; w < PENDING_WORDS; w++)
                from[w] = 0;
        }
    }

    void ZoltaPgSection::_setCmfData(ZoltaPgSectionRecord& record, int entry)
    {
        ZoltaPgItemPointer place;
        _setBinData(record.cmf(), _meta.lastCmfBin, place);
        getMapBufferCache(layout::mapBlockIndex(_meta.structureCount - 1)).setCmfItem(entry, place);
        zoltaPgReport(DEBUG1, "zolta: section: set cmf map: buffer = %d, offset = %d", static_cast<int>(place.block()),
                      place.offset);
    }

    void ZoltaPgSection::_setXyzData(ZoltaPgSectionRecord& record, int entry)
    {
        ZoltaPgItemPointer place;
        _setBinData(record.xyz(), _meta.lastXyzBin, place);
        getMapBufferCache(layout::mapBlockIndex(_meta.structureCount - 1)).setXyzItem(entry, place);
        zoltaPgReport(DEBUG1, "zolta: section: set xyz map: buffer = %d, offset = %d", static_cast<int>(place.block()),
                      place.offset);
    }

    void ZoltaPgSection::_setBinData(const velmor::Array<char>& bytes, int& lastBin, ZoltaPgItemPointer& place)
    {
        if (bytes.size() == 0)
        {
            place = ZoltaPgItemPointer::make(layout::NO_RECORD_BLOCK, 0);
            return;
        }
        if (ZoltaPgBinLayout::needsSpread(bytes.size()))
        {
            _setSpreadData(bytes, lastBin, place);
            return;
        }
        if (lastBin == -1)
        {
            _openNewBin();
            lastBin = _binCaches.size() - 1;
        }
        if (!getBinBufferCache(lastBin).isEnoughSpace(bytes.size()))
        {
            _openNewBin();
            lastBin = _binCaches.size() - 1;
        }
        const uint16_t offset = getBinBufferCache(lastBin).addBin(bytes);
        place = ZoltaPgItemPointer::make(static_cast<uint32_t>(lastBin), offset);
    }

    // The record gets bins of its own, appended in a row; the last of them, which its tail
    // may leave room in, becomes the bin of the next records of the kind.
    void ZoltaPgSection::_setSpreadData(const velmor::Array<char>& bytes, int& lastBin, ZoltaPgItemPointer& place)
    {
        const int parts = ZoltaPgBinLayout::spreadBins(bytes.size());
        const int first = _binCaches.size();
        velmor::Array<char> content;
        for (int k = 0; k < parts; k++)
        {
            _openNewBin();
            ZoltaPgBinLayout::spreadPart(bytes, k, content);
            getBinBufferCache(first + k).setSpreadPart(content, k + 1 < parts);
        }
        lastBin = first + parts - 1;
        place = ZoltaPgItemPointer::make(static_cast<uint32_t>(first), 0);
    }

    void ZoltaPgSection::_openNewBin()
    {
        const int bins = _binCaches.size();
        const int block = layout::binBlock(_start, _meta.mapBlocks, _meta.fingerprintBlocks, bins);
        std::unique_ptr<ZoltaPgBufferCacheBin> cache;
        if (_building())
            cache.reset(new ZoltaPgBufferCacheBin(block, _index, true, false, ZoltaPgBuffer::NO_REUSABLE_TAIL));
        else
        {
            ZoltaPgBufferCacheBin(block, _index, true, true, static_cast<uint32_t>(block));
            cache.reset(new ZoltaPgBufferCacheBin(block, _index, false, true, ZoltaPgBuffer::NO_REUSABLE_TAIL));
        }
        _binCaches.add(std::move(cache));
        _binBlocks.push(block);
        _meta.binBlocks = bins + 1;
        _meta.size = layout::sectionSize(_meta.mapBlocks, _meta.fingerprintBlocks, _meta.binBlocks);
        _writeSectionMetaInfo();
    }

    void ZoltaPgSection::getExistStructures(ZoltaPgExternalBitset& out)
    {
        _existCache->getCopy(out);
    }

    bool ZoltaPgSection::isStructureRemoved(int structure)
    {
        if (_meta.removed == 0)
            return false;
        return !_existCache->getBit(structure);
    }

    void ZoltaPgSection::removeStructure(int structure)
    {
        _meta.removed = 1;
        _writeSectionMetaInfo();
        _existCache->setBit(structure, false);
    }

    int ZoltaPgSection::readSectionBitsCount(velmor::Array<int>& out)
    {
        const int count = _meta.structureCount;
        out.clear();
        // Every count is written below: a section holds no more structures than its blocks
        // have counts for.
        if (count > layout::BIT_COUNT_BLOCKS * layout::COUNTS_PER_BLOCK)
            throw Error("internal error: zolta section %d has %d structures", _start, count);
        out.resize(count);
        int largest = 0;
        _ensureBitCountBuffers();
        for (int b = 0; b * layout::COUNTS_PER_BLOCK < count && b < layout::BIT_COUNT_BLOCKS; b++)
        {
            ZoltaPgBuffer& counts = _bitCountBuffers[b];
            counts.setWalMode(!_building());
            counts.readBuffer(_index, static_cast<uint32_t>(_start + 2 + b), ZoltaPgBuffer::BUFFER_ACCESS_READ);
            int length = 0;
            const char* payload = counts.getIndexData(length);
            if (length < layout::BIT_COUNT_PAYLOAD)
            {
                counts.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
                throw Error("internal error: zolta section %d bits-count block %d is too small", _start, b);
            }
            const int first = b * layout::COUNTS_PER_BLOCK;
            const int last = count < first + layout::COUNTS_PER_BLOCK ? count : first + layout::COUNTS_PER_BLOCK;
            // Little-endian 16-bit counts, decoded here: a call per structure was a tenth of a
            // similarity search.
            const unsigned char* bytes = reinterpret_cast<const unsigned char*>(payload);
            int* decoded = out.ptr() + first;
            const int decodedCount = last - first;
            int i = 0;
#ifdef __SSE2__
            // Eight counts at a time, widened to ints; the running maximum is a signed 16-bit
            // one over counts biased by 2^15, which orders them as unsigned.
            const __m128i bias = _mm_set1_epi16(static_cast<short>(0x8000));
            const __m128i zero = _mm_setzero_si128();
            __m128i biasedLargest = _mm_set1_epi16(static_cast<short>(0x8000));
            for (; i + 8 <= decodedCount; i += 8)
            {
                const __m128i stored = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 2 * i));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(decoded + i), _mm_unpacklo_epi16(stored, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(decoded + i + 4), _mm_unpackhi_epi16(stored, zero));
                biasedLargest = _mm_max_epi16(biasedLargest, _mm_xor_si128(stored, bias));
            }
            uint16_t lanes[8];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), _mm_xor_si128(biasedLargest, bias));
            for (const uint16_t lane : lanes)
                largest = lane > largest ? lane : largest;
#endif
            for (; i < decodedCount; i++)
            {
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
                uint16_t stored = 0;
                std::memcpy(&stored, bytes + 2 * i, sizeof(stored));
                const int value = stored;
#else
                const int value = bytes[2 * i] | (bytes[2 * i + 1] << 8);
#endif
                decoded[i] = value;
                largest = value > largest ? value : largest;
            }
            counts.changeAccess(ZoltaPgBuffer::BUFFER_ACCESS_NONE);
        }
        return largest;
    }

    void ZoltaPgSection::close()
    {
        if (_state == READING)
            return;
        _meta.binBlocks = _binCaches.size();
        _meta.size = layout::sectionSize(_meta.mapBlocks, _meta.fingerprintBlocks, _meta.binBlocks);
        for (int j = 0; j < _binCaches.size(); j++)
            if (ZoltaPgBufferCacheBin* cache = _binCaches.getPtr(j))
                cache->sync();
        for (int m = 0; m < _mapCaches.size(); m++)
            if (ZoltaPgBufferCacheMap* cache = _mapCaches.getPtr(m))
                cache->sync();
        if (_building())
        {
            _flushPendingFingerprint();
            _writeBuildFingerprintBlocks();
        }
        for (int k = 0; k < _fpCaches.size(); k++)
            if (ZoltaPgBufferCacheFp* cache = _fpCaches.getPtr(k))
                cache->sync();
        _writeSectionMetaInfo();
        _existCache->sync();
    }
}
