#include "tovan_pg_search_engine.h"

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

    void TovanPgSearchEngine::prepareQuery(ZoltaPgIndex& index, IndexScanDescData* scan)
    {
        _searchType = _startQuery(index, scan);
        if (_searchType < 0)
            return;
        switch (_searchType)
        {
        case ZoltaPgReactionStrategy::SUB:
        case ZoltaPgReactionStrategy::SMARTS:
            _prepareScreenedSearch(scan, "'matchRSub' or 'matchRSmarts' functions",
                                   "reaction search engine: can not set rsub search context",
                                   "reaction search engine: can not get query fingerprint");
            break;
        case ZoltaPgReactionStrategy::EXACT: {
            unsigned int shadow = 0;
            unsigned int hash = 0;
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

    void TovanPgSearchEngine::_setUpCoreMatch(int strategy, const char* query, const char* options)
    {
        _core.tovanSetupMatch(zoltaPgCoreSearchName(strategy, false), query, options);
    }

    void TovanPgSearchEngine::_coreQueryFingerprint(const char*& bytes, int& length)
    {
        _core.tovanGetQueryFingerprint(bytes, length);
    }

    int TovanPgSearchEngine::_matchUses() const
    {
        return ZoltaPgConfigCheck::READING;
    }

    void TovanPgSearchEngine::_raise(const char* message) const
    {
        throw Error("%s", message);
    }

    void TovanPgSearchEngine::_prepareExactSearch(IndexScanDescData* scan)
    {
        KeyRecord record;
        _setUpKeyMatch(scan, "'matchRExact' function", "reaction search engine: can not set rexact search context",
                       false, record);
        int hash = 0;
        labelledCall("reaction search engine: error while getting hash", [&] { _core.tovanGetHash(false, hash); });
        _openCursor(("SELECT b_id FROM " + _shadowTable + " WHERE ex_hash OPERATOR(pg_catalog.=) " +
                     std::to_string(hash))
                        .c_str(),
                    _shadowOid);
    }

    bool TovanPgSearchEngine::matchTarget(int section, int structure)
    {
        _ensureDictionary();
        _index->readCmfItem(section, structure, _crf);
        return _matchStored(section, structure, "reaction search engine: error while matching target",
                            [&] { return _core.tovanMatchTargetBinary(_crf.ptr(), _crf.size()); }) == 1;
    }
}
