/*
 * Answers index scans over reactions. prepareQuery checks the scan keys and sets the query up in
 * the core; substructure and SMARTS searches then screen sections by fingerprint, while an exact
 * search opens a cursor on the shadow rows with the query's hash. Both ways only propose
 * candidates through nextMatch, and matchTarget decides on each from its stored record. The search
 * type directs all of this, and -1 marks a query that finds nothing.
 */
#include "tovan_pg_search_engine.h"

#include "pg_common/zolta_pg_buffer_call.h"
#include "pg_common/zolta_pg_encoding.h"
#include "pg_common/zolta_pg_error.h"
#include "pg_common/zolta_pg_guard.h"
#include "pg_common/zolta_pg_server.h"
#include "pg_common/zolta_pg_strategy.h"
#include "zolta_pg_config_check.h"
#include "zolta_pg_index.h"

namespace zolta
{
    TovanPgSearchEngine::TovanPgSearchEngine(const char* indexName)
        : _indexName(indexName), _shadowTable(_indexName + "_shadow")
    {
    }

    // A destructor must not let an exception out, since that would end the process, so a failure
    // while closing the core's index is swallowed.
    TovanPgSearchEngine::~TovanPgSearchEngine()
    {
        try
        {
            _core.indexEnd();
        }
        catch (...)
        {
        }
    }

    void TovanPgSearchEngine::prepareQuery(ZoltaPgIndex& index, IndexScanDescData* scan)
    {
        const int keys = _keyCount(scan);
        // Two keys pass here, but the prepare methods accept one only; they refuse the second with
        // a message that names the function to use instead.
        if (keys < 1 || keys > 2)
            throw Error("unsupported number of scan keys %d", keys);
        _searchType = _keyStrategy(scan, 0);
        ZoltaPgSearchEngine::prepareQuery(index, scan);
        // A comparison with null is never true in SQL, so a null key means no rows: with -1,
        // nextMatch returns false at once. The check precedes the switch, so no prepare method
        // reads a null argument.
        if (_hasNullKey(scan))
        {
            _searchType = -1;
            return;
        }
        switch (_searchType)
        {
        case ZoltaPgReactionStrategy::SUB:
        case ZoltaPgReactionStrategy::SMARTS:
            _prepareSubSearch(scan);
            break;
        case ZoltaPgReactionStrategy::EXACT: {
            unsigned int shadow = 0;
            unsigned int hash = 0;
            // Only the exact search reads the shadow table. The name must be set before
            // _prepareExactSearch puts it into its statement.
            _shadowTableOids(index, shadow, hash);
            _shadowTable = _qualifiedName(shadow);
            _shadowOid = shadow;
            _prepareExactSearch(scan);
            break;
        }
        default:
            throw Error("unsupported search type");
        }
    }

    bool TovanPgSearchEngine::nextMatch(ZoltaPgItemPointer& heapTid)
    {
        switch (_searchType)
        {
        case ZoltaPgReactionStrategy::SUB:
        case ZoltaPgReactionStrategy::SMARTS:
            return _nextScreened(heapTid);
        case ZoltaPgReactionStrategy::EXACT:
            return _nextFromCursor(heapTid);
        default:
            return false;
        }
    }

    // Reads the two texts of the first key, which the callers use as query and options. A server
    // failure is turned into this engine's own error, with the server's message kept.
    void TovanPgSearchEngine::_readQueries(IndexScanDescData* scan, KeyRecord& record)
    {
        try
        {
            _readKeyRecord(_keyArgument(scan, 0), 2, "two", record);
        }
        catch (const ZoltaPgServerFailure& e)
        {
            throw Error("internal error: can not get scan query: %s", e.message());
        }
    }

    void TovanPgSearchEngine::_prepareSubSearch(IndexScanDescData* scan)
    {
        const int keys = _keyCount(scan);
        if (keys != 1)
            throw ZoltaPgError("reaction search engine: unsupported condition number '%d': if you want to search several "
                               "queries please use 'matchRSub' or 'matchRSmarts' functions for a secondary condition",
                               keys);
        KeyRecord record;
        _readQueries(scan, record);
        // Block selection works on this copy, and the core receives the options as they stand
        // afterwards, so the call has to stay ahead of tovanSetupMatch.
        std::string options = record.texts[1];
        _applyBlockSelection(options);
        const char* type = zoltaPgCoreSearchName(_searchType, false);
        withDetail([&] { return zoltaPgQueryDetail(record.texts[0].c_str(), options.c_str()); },
                   [&] {
                       labelledCall("reaction search engine: can not set rsub search context",
                                    [&] { _core.tovanSetupMatch(type, record.texts[0].c_str(), options.c_str()); });
                   });
        _requireSameResults(ZoltaPgConfigCheck::READING);
        // The fingerprint belongs to the query just set up, so it can be asked for only after
        // tovanSetupMatch. Its length comes in bytes and is passed on in bits: 64 bytes are 512
        // bits.
        const char* bytes = nullptr;
        int length = 0;
        labelledCall("reaction search engine: can not get query fingerprint",
                     [&] { _core.tovanGetQueryFingerprint(bytes, length); });
        _setQueryFingerprint(bytes, length * 8);
    }

    void TovanPgSearchEngine::_prepareExactSearch(IndexScanDescData* scan)
    {
        const int keys = _keyCount(scan);
        if (keys != 1)
            throw ZoltaPgError("reaction search engine: unsupported condition number '%d': if you want to search several "
                               "queries please use 'matchRExact' function for a secondary condition",
                               keys);
        KeyRecord record;
        _readQueries(scan, record);
        withDetail([&] { return zoltaPgQueryDetail(record.texts[0].c_str(), record.texts[1].c_str()); },
                   [&] {
                       labelledCall("reaction search engine: can not set rexact search context", [&] {
                           _core.tovanSetupMatch(zoltaPgCoreSearchName(ZoltaPgReactionStrategy::EXACT, false),
                                                 record.texts[0].c_str(), record.texts[1].c_str());
                       });
                   });
        _requireSameResults(ZoltaPgConfigCheck::READING);
        // The hash of the query is compared with the ex_hash that the build engine stored for each
        // reaction. As a plain integer it can go into the statement without quoting. Different
        // reactions may share a hash, so matchTarget still checks each row.
        int hash = 0;
        labelledCall("reaction search engine: error while getting hash", [&] { _core.tovanGetHash(false, hash); });
        _openCursor(("SELECT b_id FROM " + _shadowTable + " WHERE ex_hash OPERATOR(pg_catalog.=) " +
                     std::to_string(hash))
                        .c_str(),
                    _shadowOid);
    }

    // Runs the same core match for each search type. The dictionary must be ready before the
    // stored record is matched, and the heap position is looked up only when a message has to name
    // the row.
    bool TovanPgSearchEngine::matchTarget(int section, int structure)
    {
        const char* label = "reaction search engine: error while matching target";
        _ensureDictionary();
        _index->readCmfItem(section, structure, _crf);
        int rc = 0;
        ZoltaPgItemPointer heap;
        try
        {
            rc = _core.tovanMatchTargetBinary(_crf.ptr(), _crf.size());
        }
        catch (const ZoltaPgCanceled&)
        {
            // Passed on unchanged and caught first, so that a cancelled query is not reworded as a
            // matching error of one row by the handlers below.
            throw;
        }
        catch (const velmor::Exception& e)
        {
            // The section and structure numbers mean nothing to a user, so the message gives the
            // ctid, with which the row can be found in the table.
            _index->readHeapTid(section, structure, heap);
            throw ZoltaPgError("%s with ctid='(%d,%d)'::tid: %s", label, static_cast<int>(heap.block()),
                               static_cast<int>(heap.offset), e.message());
        }
        catch (...)
        {
            _index->readHeapTid(section, structure, heap);
            throw ZoltaPgError("%s with ctid='(%d,%d)'::tid: zolta unknown error", label,
                               static_cast<int>(heap.block()), static_cast<int>(heap.offset));
        }
        // Only 1 is a match; 0 and other positive results are not.
        if (rc >= 0)
            return rc == 1;
        // A negative result becomes a warning that names the row, which then counts as no match,
        // and the scan goes on. Exceptions, in contrast, end the search.
        _index->readHeapTid(section, structure, heap);
        zoltaPgReport(WARNING, "%s with ctid='(%d,%d)'::tid: %s", label, static_cast<int>(heap.block()),
                      static_cast<int>(heap.offset), _core.warningText());
        return false;
    }
}
