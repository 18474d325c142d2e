#include "zolta_pg_search.h"

#include <set>
#include <string>

#include "pexal_pg_search_engine.h"
#include "pg_common/zolta_pg_common.h"
#include "pg_common/zolta_pg_config.h"
#include "pg_common/zolta_pg_config_cache.h"
#include "pg_common/zolta_pg_guard.h"
#include "pg_common/zolta_pg_relation_options.h"
#include "pg_common/zolta_pg_server.h"
#include "tovan_pg_search_engine.h"
#include "zolta_pg_config_check.h"
#include "zolta_server_face.h"

extern "C"
{
#include "utils/rel.h"
}

namespace zolta
{
    namespace
    {
        // Where the configuration tables of the install script live.
        constexpr const char* EXTENSION_SCHEMA = "zolta";
    }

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

    // The options a sequential scan would use now are those of the tables the functions
    // of the extension's schema read, as the build read them.
    // As a rule the two are the same, and nothing is left to compare.
    std::unique_ptr<ZoltaPgConfigCheck> ZoltaPgSearch::_configCheck(const ZoltaPgConfig& stored)
    {
        ZoltaPgConfig current(_engine->core());
        ZoltaPgConfigCache::readSchema(EXTENSION_SCHEMA, current);
        if (stored.sameValues(current))
            return nullptr;
        ZoltaPgConfig::TableValues kept;
        stored.exportValues(kept);
        ZoltaPgConfig::TableValues now;
        current.exportValues(now);
        RelationData* relation = _index.getRelation();
        ZoltaPgCommon::PgName schema;
        velmor::Array<char> quotedSchema;
        velmor::Array<char> quotedName;
        ZoltaPgCommon::quoteIdentifier(schema.getRelationSchemaName(RelationGetRelid(relation)), quotedSchema);
        ZoltaPgCommon::quoteIdentifier(RelationGetRelationName(relation), quotedName);
        const std::string name = std::string(quotedSchema.ptr()) + "." + quotedName.ptr();
        std::set<std::string> relationOptions;
        for (const auto& option : ZoltaPgRelationOptions::given(relation->rd_options))
            relationOptions.insert(option.first);
        return std::make_unique<ZoltaPgConfigCheck>(name.c_str(), kept, now, relationOptions);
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
        _engine->setConfigCheck(_configCheck(config));

        _engine->prepareQuery(_index, _scan);
        _engine->loadDictionary(_index);
    }
}
