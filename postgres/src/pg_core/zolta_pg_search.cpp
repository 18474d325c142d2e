#include "zolta_pg_search.h"

#include "pexal_pg_search_engine.h"
#include "pg_common/zolta_pg_config.h"
#include "pg_common/zolta_pg_guard.h"
#include "pg_common/zolta_pg_server.h"
#include "tovan_pg_search_engine.h"
#include "zolta_core.h"

extern "C"
{
#include "utils/rel.h"
}

namespace zolta
{
    ZoltaPgSearch::ZoltaPgSearch(RelationData* index) : _index(index)
    {
        zoltaPgReport(DEBUG1, "zolta: search: start searching for idx '%s'", RelationGetRelationName(index));
    }

    // The engine first: its cursor and core go before the index they read.
    ZoltaPgSearch::~ZoltaPgSearch()
    {
        _engine.reset();
    }

    bool ZoltaPgSearch::next(IndexScanDescData* scan, ZoltaPgItemPointer& heapTid)
    {
        _scan = scan;
        if (_needsInit)
            _initScan();
        return _engine->nextMatch(heapTid);
    }

    bool ZoltaPgSearch::nextKnown(ZoltaPgItemPointer& heapTid) noexcept
    {
        return !_needsInit && _engine && _engine->nextKnownMatch(heapTid);
    }

    void ZoltaPgSearch::rescan(IndexScanDescData* scan)
    {
        _scan = scan;
        if (_needsInit)
        {
            _initScan();
            return;
        }
        _engine->prepareQuery(_index, scan);
    }

    void ZoltaPgSearch::_initScan()
    {
        _needsInit = false;
        _index.readMetaPage();
        const int type = _index.meta().indexType;
        const char* name = RelationGetRelationName(_index.getRelation());
        std::unique_ptr<ZoltaPgSearchEngine> engine;
        if (type == ZoltaPgIndexLayout::MOLECULE_INDEX)
            engine = std::make_unique<PexalPgSearchEngine>(name);
        else if (type == ZoltaPgIndexLayout::REACTION_INDEX)
            engine = std::make_unique<TovanPgSearchEngine>(name);
        else
            throw Error("unknown index type %d", type);
        _engine = std::move(engine);

        ZoltaCore& core = _engine->core();
        ZoltaPgConfig config(core);
        _index.readConfigBlock(config);
        config.setUpConfiguration();
        core.tautomerRulesReady();
        core.indexBegin();

        _engine->prepareQuery(_index, _scan);
        _engine->loadDictionary(_index);
    }
}
