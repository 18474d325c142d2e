/*
 * Holds what the index searches share: reading the scan keys, setting up the core's match and
 * bringing candidates to matchTarget, which decides. _nextScreened goes section by section and
 * ANDs the query's fingerprint blocks into a candidate set, while _nextFromCursor takes candidates
 * from an SQL cursor. prepareQuery must come first, as it sets the index and resets the position;
 * the position then lasts between calls, so each call goes on behind the last match. An engine can
 * serve several scans: endScan drops what belongs to one scan and keeps a loaded dictionary.
 */
#include "zolta_pg_search_engine.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "pg_common/zolta_pg_common.h"
#include "pg_common/zolta_pg_cursor.h"
#include "pg_common/zolta_pg_encoding.h"
#include "pg_common/zolta_pg_error.h"
#include "pg_common/zolta_pg_guard.h"
#include "pg_common/zolta_pg_server.h"
#include "pg_common/zolta_pg_text.h"
#include "zolta_pg_build_engine.h"
#include "zolta_pg_config_check.h"
#include "zolta_pg_fp_data.h"
#include "zolta_pg_index.h"
#include "zolta_pg_shadow_table.h"
#include "zolta_server_face.h"

extern "C"
{
#include "access/htup_details.h"
#include "access/relscan.h"
#include "access/skey.h"
#include "funcapi.h"
#include "storage/itemptr.h"
#include "utils/typcache.h"
}

namespace zolta
{
    namespace
    {
        // A cancel is looked for this often while candidates are matched.
        constexpr int INTERRUPT_CHECK_EVERY = 64;

        // Ignores case, so b_id is taken like B_ID.
        bool sameWord(const std::string& word, const char* name)
        {
            return strcasecmp(word.c_str(), name) == 0;
        }

        // Splits at runs of white space and gives no empty words: "  B_ID  3 " becomes "B_ID" and
        // "3".
        std::vector<std::string> splitWords(const std::string& text)
        {
            std::vector<std::string> words;
            size_t i = 0;
            while (i < text.size())
            {
                while (i < text.size() && isspace(static_cast<unsigned char>(text[i])))
                    i++;
                const size_t start = i;
                while (i < text.size() && !isspace(static_cast<unsigned char>(text[i])))
                    i++;
                // Blanks at the end of the text leave start at its end, with no word to add.
                if (i > start)
                    words.push_back(text.substr(start, i - start));
            }
            return words;
        }

        // The words the message of a wrong column count spells the expected count with.
        const char* const COUNT_WORDS[] = {"zero", "one", "two", "three", "four"};
    }

    // The candidate set is sized for a full section once and reused for every section.
    ZoltaPgSearchEngine::ZoltaPgSearchEngine() : _candidates(ZoltaPgExternalBitset::SECTION_BITS), _contexts(_core)
    {
    }

    // The core's indexing ends first; the core only points at the contexts, so they go
    // before it, molecule and reaction first.
    ZoltaPgSearchEngine::~ZoltaPgSearchEngine()
    {
        // An exception leaving a destructor would end the process, so an error of the core is
        // dropped here, and the cursor and the contexts are still released.
        try
        {
            _core.indexEnd();
        }
        catch (...)
        {
        }
        _cursor.reset();
        _contexts.unbind();
    }

    bool ZoltaPgSearchEngine::matchTarget(const ZoltaPgItemPointer& itemPointer)
    {
        // A row of the shadow table stands for a structure: its block number tells the section,
        // and its offset is the structure's number there.
        return matchTarget(ZoltaPgSectionLayout::sectionOfShadowBlock(itemPointer.block()), itemPointer.offset);
    }

    bool ZoltaPgSearchEngine::matchTarget(int, int)
    {
        return false;
    }

    int ZoltaPgSearchEngine::getIndexType() const
    {
        return 0;
    }

    void ZoltaPgSearchEngine::prepareQuery(ZoltaPgIndex& index, IndexScanDescData*)
    {
        _index = &index;
        // Minus one means not started. The first section is not fixed here, because
        // _applyBlockSelection may still narrow the range; _resumeSection reads _firstSection when
        // the first match is asked for.
        _currentSection = -1;
        _currentStructure = -1;
        _inSection = false;
        _firstSection = 0;
        // The end is exclusive and is taken once per query, so a section added later is not
        // visited.
        _endSection = index.getSectionsCount();
        _queryFingerprint = std::make_unique<ZoltaPgFpData>();
        _cursor.reset();
    }

    bool ZoltaPgSearchEngine::nextMatch(ZoltaPgItemPointer&)
    {
        return false;
    }

    bool ZoltaPgSearchEngine::nextKnownMatch(ZoltaPgItemPointer&) noexcept
    {
        return false;
    }

    void ZoltaPgSearchEngine::loadDictionary(ZoltaPgIndex& index)
    {
        // Only remembers where to read from. The index must outlive this pointer, which
        // _ensureDictionary uses up and endScan clears.
        _pendingDictionary = _dictionaryLoaded ? nullptr : &index;
    }

    void ZoltaPgSearchEngine::endScan()
    {
        _cursor.reset();
        _pendingDictionary = nullptr;
        _index = nullptr;
        _inSection = false;
        _currentSection = -1;
    }

    void ZoltaPgSearchEngine::setConfigCheck(std::unique_ptr<ZoltaPgConfigCheck> check)
    {
        _configCheck = std::move(check);
    }

    void ZoltaPgSearchEngine::_requireSameResults(int uses) const
    {
        // No check is set when the stored and the current configuration have the same values, and
        // then there is nothing to require.
        if (_configCheck)
            _configCheck->require(uses);
    }

    void ZoltaPgSearchEngine::_ensureDictionary()
    {
        if (_pendingDictionary == nullptr)
            return;
        ZoltaPgIndex& index = *_pendingDictionary;
        // Cleared before the load so that it is used once. _dictionaryLoaded is set only after the
        // load succeeds, so after a failure the next loadDictionary asks for it again.
        _pendingDictionary = nullptr;
        ZoltaPgBuildEngine::loadDictionary(_core, index);
        _dictionaryLoaded = true;
    }

    int ZoltaPgSearchEngine::_keyCount(IndexScanDescData* scan)
    {
        return scan->numberOfKeys;
    }

    int ZoltaPgSearchEngine::_keyStrategy(IndexScanDescData* scan, int key)
    {
        return scan->keyData[key].sk_strategy;
    }

    uintptr_t ZoltaPgSearchEngine::_keyArgument(IndexScanDescData* scan, int key)
    {
        return scan->keyData[key].sk_argument;
    }

    bool ZoltaPgSearchEngine::_hasNullKey(IndexScanDescData* scan)
    {
        for (int key = 0; key < scan->numberOfKeys; key++)
            if ((scan->keyData[key].sk_flags & SK_ISNULL) != 0)
                return true;
        return false;
    }

    // Gives the strategy of the first key, or -1 when a key is null, so that the caller can end
    // the search without results. The position is reset in both cases.
    int ZoltaPgSearchEngine::_startQuery(ZoltaPgIndex& index, IndexScanDescData* scan)
    {
        const int keys = _keyCount(scan);
        if (keys < 1 || keys > 2)
            _fail("unsupported number of scan keys %d", keys);
        const int strategy = _keyStrategy(scan, 0);
        // The qualified name runs this class's version; a plain call could come back to an
        // override that itself starts with _startQuery.
        ZoltaPgSearchEngine::prepareQuery(index, scan);
        return _hasNullKey(scan) ? -1 : strategy;
    }

    // Reads the one key into record. columns also picks the word for the message, so it must not
    // go beyond COUNT_WORDS, which ends at four.
    void ZoltaPgSearchEngine::_readQueries(IndexScanDescData* scan, const char* secondary, KeyRecord& record,
                                           int columns)
    {
        const int keys = _keyCount(scan);
        // secondary ends in a blank where the message has two before "for".
        if (keys != 1)
            throw ZoltaPgError("%s: unsupported condition number '%d': if you want to search several queries please "
                               "use %s for a secondary condition",
                               _engineName(), keys, secondary);
        try
        {
            _readKeyRecord(_keyArgument(scan, 0), columns, COUNT_WORDS[columns], record);
        }
        catch (const ZoltaPgServerFailure& e)
        {
            // A failure of the server is raised again as the engine's own kind of error, with its
            // message kept.
            _fail("internal error: can not get scan query: %s", e.message());
        }
    }

    void ZoltaPgSearchEngine::_setUpKeyMatch(IndexScanDescData* scan, const char* secondary, const char* label,
                                             bool blocks, KeyRecord& record, int columns)
    {
        _readQueries(scan, secondary, record, columns);
        // The query and its options are the last two columns, so columns must be at least 2: of
        // three columns they are texts 1 and 2, and text 0 is left in record for the caller.
        const std::string& query = record.texts[columns - 2];
        // A copy, since the block selection is cut out of it before the core sees the options;
        // record keeps them as given.
        std::string options = record.texts[columns - 1];
        if (blocks)
            _applyBlockSelection(options);
        const int strategy = _keyStrategy(scan, 0);
        withDetail([&] { return zoltaPgQueryDetail(query.c_str(), options.c_str()); },
                   [&] { labelledCall(label, [&] { _setUpCoreMatch(strategy, query.c_str(), options.c_str()); }); });
        _requireSameResults(_matchUses());
    }

    void ZoltaPgSearchEngine::_prepareScreenedSearch(IndexScanDescData* scan, const char* secondary,
                                                     const char* setUpLabel, const char* fingerprintLabel)
    {
        KeyRecord record;
        _setUpKeyMatch(scan, secondary, setUpLabel, true, record);
        // Only after the match is set up: the core is asked for the fingerprint without being
        // given the query again.
        _takeQueryFingerprint(fingerprintLabel);
    }

    void ZoltaPgSearchEngine::_takeQueryFingerprint(const char* label)
    {
        const char* bytes = nullptr;
        int length = 0;
        labelledCall(label, [&] { _coreQueryFingerprint(bytes, length); });
        // The core gives its length in bytes, the fingerprint is set in bits: 512 bytes are 4096
        // bits.
        _setQueryFingerprint(bytes, length * 8);
    }

    void ZoltaPgSearchEngine::_fail(const char* format, ...) const
    {
        char message[velmor::Exception::MESSAGE_SIZE];
        va_list args;
        va_start(args, format);
        // A message longer than the buffer is cut, not overrun. va_end comes before _raise, as
        // nothing behind a throw would run.
        std::vsnprintf(message, sizeof(message), format, args);
        va_end(args);
        _raise(message);
    }

    void ZoltaPgSearchEngine::_failedMatch(int section, int structure, const char* label, const char* message) const
    {
        ZoltaPgItemPointer heap;
        // Section and structure mean nothing to a user, so the message names the heap row, which
        // can be looked up by its ctid.
        _index->readHeapTid(section, structure, heap);
        if (message == nullptr)
            throw ZoltaPgError("%s with ctid='(%d,%d)'::tid: zolta unknown error", label,
                               static_cast<int>(heap.block()), static_cast<int>(heap.offset));
        throw ZoltaPgError("%s with ctid='(%d,%d)'::tid: %s", label, static_cast<int>(heap.block()),
                           static_cast<int>(heap.offset), message);
    }

    // Unlike _failedMatch this returns, so the search can go on with the next candidate.
    void ZoltaPgSearchEngine::_warnUnmatched(int section, int structure, const char* label) const
    {
        ZoltaPgItemPointer heap;
        _index->readHeapTid(section, structure, heap);
        zoltaPgReport(WARNING, "%s with ctid='(%d,%d)'::tid: %s", label, static_cast<int>(heap.block()),
                      static_cast<int>(heap.offset), _core.warningText());
    }

    // Takes a composite value apart in two steps: inside the guarded call the server looks up its
    // row type and splits it into columns, then each column becomes a text and a number in record.
    void ZoltaPgSearchEngine::_readKeyRecord(uintptr_t argument, int columns, const char* countWord,
                                             KeyRecord& record)
    {
        if (columns > KeyRecord::MAX_COLUMNS)
            throw ZoltaPgServerFailure("internal error: %d columns requested", columns);
        Datum values[KeyRecord::MAX_COLUMNS] = {};
        bool nulls[KeyRecord::MAX_COLUMNS] = {};
        Oid types[KeyRecord::MAX_COLUMNS] = {};
        const Datum source = argument;
        zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [&] {
            HeapTupleHeader header = DatumGetHeapTupleHeader(source);
            TupleDesc description =
                lookup_rowtype_tupdesc(HeapTupleHeaderGetTypeId(header), HeapTupleHeaderGetTypMod(header));
            if (description->natts != columns)
            {
                const int found = description->natts;
                // The count is copied because the description is released before the error is
                // raised; elog does not return, so a release behind it would never run.
                ReleaseTupleDesc(description);
                elog(ERROR, "internal error: expecting %s columns in query but was %d", countWord, found);
            }
            HeapTupleData tuple;
            // heap_deform_tuple wants a whole tuple, but a composite value is only its header and
            // data, so a tuple that belongs to no table is put around it.
            tuple.t_len = HeapTupleHeaderGetDatumLength(header);
            ItemPointerSetInvalid(&tuple.t_self);
            tuple.t_tableOid = InvalidOid;
            tuple.t_data = header;
            heap_deform_tuple(&tuple, description, values, nulls);
            // The types are needed after the guarded call, when the description is already
            // released.
            for (int i = 0; i < columns; i++)
                types[i] = TupleDescAttr(description, i)->atttypid;
            ReleaseTupleDesc(description);
        });
        // Strings are filled outside the guarded call, since a server error jumping out of it
        // would skip their destructors. A null column leaves an empty text and zero.
        for (int i = 0; i < columns; i++)
        {
            record.texts[i].clear();
            record.numbers[i] = 0;
            if (nulls[i])
                continue;
            if (types[i] == FLOAT4OID)
                record.numbers[i] = DatumGetFloat4(values[i]);
            else if (types[i] == FLOAT8OID)
                record.numbers[i] = static_cast<float>(DatumGetFloat8(values[i]));
            else
            {
                // Every type but the two floats is read as text. The number is what the text
                // begins with: "0.8" gives 0.8, and a text that starts with no number gives 0.
                ZoltaPgText text(values[i]);
                const char* string = text.getString();
                record.texts[i] = string != nullptr ? string : "";
                record.numbers[i] = std::strtof(record.texts[i].c_str(), nullptr);
            }
        }
    }

    // Takes the block words off the front of the options and turns them into a range of sections.
    // "B_ID 2 B_COUNT 4; x" limits the range and leaves " x". Without a semicolon the text must
    // consist of block words alone to count as a selection; otherwise it stays unchanged.
    void ZoltaPgSearchEngine::_applyBlockSelection(std::string& options)
    {
        const size_t semicolon = options.find(';');
        const bool separated = semicolon != std::string::npos;
        const std::string blockPart = separated ? options.substr(0, semicolon) : options;

        const std::vector<std::string> words = splitWords(blockPart);
        const int count = static_cast<int>(words.size());
        int blockId = 0;
        int blockCount = 0;
        bool onlyBlockWords = true;
        for (int i = 0; i < count && onlyBlockWords;)
        {
            const bool isId = sameWord(words[i], "B_ID");
            if (isId || sameWord(words[i], "B_COUNT"))
            {
                // A missing value and one that is no number both become 0, and so get the same
                // error as a value that is not positive.
                const int value = i + 1 < count ? std::atoi(words[i + 1].c_str()) : 0;
                if (value <= 0)
                {
                    if (isId)
                        throw ZoltaPgError("B_ID should be a positive value: %d", value);
                    throw ZoltaPgError("B_COUNT should be a positive value: %d", value);
                }
                (isId ? blockId : blockCount) = value;
                i += 2;
                continue;
            }
            // Before a semicolon only block words may stand. Without one, the first other word
            // shows that the text is ordinary options, and block words read before it have no
            // effect.
            if (separated)
                throw ZoltaPgError("unknown block type: %s", words[i].c_str());
            onlyBlockWords = false;
        }
        if (!onlyBlockWords)
            return;
        options = separated ? options.substr(semicolon + 1) : std::string();
        // B_COUNT without B_ID selects nothing: its words are removed, and all sections are
        // searched.
        if (blockId == 0)
            return;

        const int sections = _index->getSectionsCount();
        if (blockCount > 0)
        {
            if (blockCount > sections)
                throw ZoltaPgError("B_COUNT %d can not be greater then maximum block count %d", blockCount, sections);
            if (blockId > blockCount)
                throw ZoltaPgError("B_ID %d can not be greater then B_COUNT %d", blockId, blockCount);
            // Each part ends where the next begins, by the same expression, so the parts neither
            // overlap nor leave a gap. With 10 sections and B_COUNT 4, B_ID 2 gives 2.5 and 5, cut
            // to sections 2 to 4, and B_ID 3 goes on with 5.
            _firstSection = static_cast<int>(static_cast<double>(blockId - 1) / blockCount * sections);
            _endSection = static_cast<int>(static_cast<double>(blockId) / blockCount * sections);
            return;
        }
        if (blockId > sections)
            throw ZoltaPgError("B_ID %d can not be greater then maximum block count %d", blockId, sections);
        // B_ID counts from one and sections from zero: B_ID 3 alone searches just section 2.
        _firstSection = blockId - 1;
        _endSection = blockId;
    }

    void ZoltaPgSearchEngine::_setQueryFingerprint(const char* bytes, int nbits)
    {
        // Bits beyond the index's fingerprint blocks cannot be screened with.
        const int blocks = _index != nullptr ? _index->meta().fingerprintBlocks : nbits;
        if (!_queryFingerprint)
            _queryFingerprint = std::make_unique<ZoltaPgFpData>();
        _queryFingerprint->setFingerprint(bytes, blocks < nbits ? blocks : nbits);
        // The order numbers the query's set bits, so it starts anew with each fingerprint, and
        // only once that is set; what an earlier query taught refers to other bits.
        _screenOrder.reset(_queryFingerprint->end());
    }

    int ZoltaPgSearchEngine::_queryBitCount() const
    {
        return _queryFingerprint ? _queryFingerprint->end() : 0;
    }

    // Turns the i-th set bit of the query, i from 0 to below _queryBitCount, into its number in
    // the fingerprint. A fingerprint must have been set.
    int ZoltaPgSearchEngine::_queryBit(int i) const
    {
        return _queryFingerprint->getBit(i);
    }

    void ZoltaPgSearchEngine::_openCursor(const char* sql, unsigned int shadowTable)
    {
        _cursor.reset();
        const Oid owner = ZoltaPgShadowTable::owner(shadowTable);
        Oid savedUser = InvalidOid;
        int savedContext = 0;
        GetUserIdAndSecContext(&savedUser, &savedContext);
        // The cursor is opened as the shadow table's owner, so the searching user needs no rights
        // on that table. The added flags mark the change of user as local and restrict what may
        // run under it.
        SetUserIdAndSecContext(owner, savedContext | SECURITY_LOCAL_USERID_CHANGE | SECURITY_RESTRICTED_OPERATION);
        try
        {
            // The statement goes through "%s" so that a percent sign in it is not read as a
            // format.
            _cursor = std::make_unique<ZoltaPgCursor>(ZoltaPgCursor::Detached(), "%s", sql);
        }
        catch (...)
        {
            // The user is restored on both ways out; otherwise the rest of the caller's statement
            // would go on running as the owner.
            SetUserIdAndSecContext(savedUser, savedContext);
            throw;
        }
        SetUserIdAndSecContext(savedUser, savedContext);
    }

    std::string ZoltaPgSearchEngine::_qualifiedName(unsigned int relationOid)
    {
        velmor::Array<char> name;
        ZoltaPgShadowTable::qualifiedName(relationOid, name);
        return name.ptr();
    }

    void ZoltaPgSearchEngine::_shadowTableOids(ZoltaPgIndex& index, unsigned int& shadow, unsigned int& hash)
    {
        shadow = index.shadowTables().shadow;
        hash = index.shadowTables().hash;
    }

    void ZoltaPgSearchEngine::_checkInterrupts()
    {
        // A cancel is a server error; the guarded call makes it a C++ exception, so that the
        // destructors of the search run on the way out.
        zoltaPgGuardedCall<ZoltaPgServerFailure>("%s", [] { CHECK_FOR_INTERRUPTS(); });
    }

    // Goes on in the section of the last match. False means that no screened section is open any
    // more, and _currentSection is then the next one to screen.
    bool ZoltaPgSearchEngine::_resumeSection(ZoltaPgItemPointer& heapTid)
    {
        if (_inSection)
        {
            if (_nextInSection())
            {
                _index->readHeapTid(_currentSection, _currentStructure, heapTid);
                return true;
            }
            _inSection = false;
            _currentSection++;
        }
        if (_currentSection < 0)
            _currentSection = _firstSection;
        return false;
    }

    bool ZoltaPgSearchEngine::_nextScreened(ZoltaPgItemPointer& heapTid)
    {
        if (_resumeSection(heapTid))
            return true;
        const int bits = _queryBitCount();
        while (_currentSection < _endSection)
        {
            _checkInterrupts();
            _index->getSectionStructures(_currentSection, _candidates);
            _currentStructure = -1;
            // The section's structure count stands for the candidates before the first AND:
            // only the learned order reads it.
            int left = _index->getSectionStructureCount(_currentSection);
            // The first section has taught nothing yet, so its build counts give the order; each
            // later one uses what the ANDs before it recorded.
            if (_currentSection == _firstSection)
                _seedScreenOrder();
            else
                _screenOrder.learn();
            int unchanged = 0;
            // Ending early is allowed: a skipped AND can only leave more candidates, and
            // matchTarget still decides on each. The loop ends when no candidate is left, when too
            // many ANDs in a row removed nothing, or at the first bit known to keep all, as only
            // such bits come behind it.
            for (int k = 0; k < bits && _candidates.hasBits() && _screenOrder.worthAnding(k, unchanged); k++)
            {
                // i numbers the query's set bits, as record expects, while the index is asked by
                // the fingerprint bit that _queryBit gives for i.
                const int i = _screenOrder.at(k);
                // Each AND waits for a page out of memory; the next one's starts loading now.
                if (k + 1 < bits)
                    _index->prefetchFingerprint(_currentSection, _queryBit(_screenOrder.at(k + 1)), _candidates);
                const int after = _index->andWithFingerprint(_currentSection, _queryBit(i), _candidates);
                _screenOrder.record(i, left, after);
                // Counts the ANDs in a row that removed nothing: going from 1000 candidates to 400
                // sets it to 0, and staying at 400 makes it 1.
                unchanged = after < left ? 0 : unchanged + 1;
                left = after;
            }
            // Set before the matching, so that after a match the next call resumes in this section
            // instead of screening it again.
            _inSection = true;
            if (_nextInSection())
            {
                _index->readHeapTid(_currentSection, _currentStructure, heapTid);
                return true;
            }
            _inSection = false;
            _currentSection++;
        }
        return false;
    }

    void ZoltaPgSearchEngine::_seedScreenOrder()
    {
        const int bits = _queryBitCount();
        // With fewer than two bits there is nothing to order.
        if (bits < 2)
            return;
        std::vector<int> queryBits(static_cast<size_t>(bits));
        for (int i = 0; i < bits; i++)
            queryBits[static_cast<size_t>(i)] = _queryBit(i);
        std::vector<int> counts;
        // When the section has no counts, the bits keep the order that reset gave them.
        if (_index->readDensities(_currentSection, queryBits.data(), bits, counts))
            _screenOrder.seed(counts);
    }

    bool ZoltaPgSearchEngine::_nextInSection()
    {
        for (int checked = 1;; checked++)
        {
            const int next = _candidates.nextSetBit(_currentStructure + 1);
            if (next < 0)
                return false;
            // Stored before the match is tried, so that the next call starts behind this candidate
            // whether it matched or not.
            _currentStructure = next;
            // Counted by candidates tried, not by matches, so a long run without a match can still
            // be cancelled.
            if (checked % INTERRUPT_CHECK_EVERY == 0)
                _checkInterrupts();
            if (matchTarget(_currentSection, next))
                return true;
        }
    }

    bool ZoltaPgSearchEngine::_nextFromCursor(ZoltaPgItemPointer& heapTid)
    {
        if (!_cursor)
            return false;
        for (int checked = 1; _cursor->fetch(); checked++)
        {
            if (checked % INTERRUPT_CHECK_EVERY == 0)
                _checkInterrupts();
            ItemPointerData id;
            // The first column of the cursor's statement must be the row's ctid in the shadow
            // table.
            _cursor->getId(1, id);
            const ZoltaPgItemPointer itemPointer =
                ZoltaPgItemPointer::make(ItemPointerGetBlockNumberNoCheck(&id), ItemPointerGetOffsetNumberNoCheck(&id));
            // The cursor can still give the row of a structure that the index counts as removed;
            // it is passed over before the costlier match.
            if (_index->isStructureRemoved(itemPointer))
                continue;
            if (matchTarget(itemPointer))
            {
                // The cursor's id points into the shadow table, so it is exchanged for the heap
                // row that the scan has to return.
                _index->readHeapTid(itemPointer, heapTid);
                return true;
            }
        }
        return false;
    }
}
