/*
 * Runs one index scan by joining an engine, the index and the stored configuration. The first next
 * or rescan goes through _initScan, which takes a kept engine or makes one, compares its
 * configuration with the current tables and prepares the query; later calls go straight to the
 * engine. _kept owns the engine and the stripe tables that _index uses, and _engine only points
 * into it. finish hands _kept on for a later scan, while a search destroyed without finish
 * destroys its engine too.
 */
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
        _engine = nullptr;
        _kept.reset();
    }

    void ZoltaPgSearch::finish()
    {
        // Nothing was taken when no next or rescan ever came, and nothing is left after an earlier
        // finish.
        if (!_kept)
            return;
        // The index lets go of the stripe tables and the engine of this scan's cursor and index
        // while _kept is still here; after give, both belong to whichever scan takes them next.
        _index.keepStripeTables(nullptr);
        _engine->endScan();
        _engine = nullptr;
        ZoltaPgSearchEngines::give(std::move(_kept));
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
        // Before the first next there is no engine to ask, and after finish there is none any
        // more; both send the caller to next.
        return !_needsInit && _engine && _engine->nextKnownMatch(heapTid);
    }

    void ZoltaPgSearch::rescan(IndexScanDescData* scan)
    {
        _scan = scan;
        // _initScan prepares the query itself from the scan just stored. A later rescan prepares
        // only the new query and keeps the engine, its configuration and the check made at the
        // start.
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
    std::unique_ptr<ZoltaPgConfigCheck> ZoltaPgSearch::_configCheck(const ZoltaPgConfig& stored,
                                                                     const ZoltaPgConfig& current)
    {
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
        // Schema and name are quoted one by one and then joined by the dot, so that a dot or a
        // capital inside either name stays part of it.
        ZoltaPgCommon::quoteIdentifier(schema.getRelationSchemaName(RelationGetRelid(relation)), quotedSchema);
        ZoltaPgCommon::quoteIdentifier(RelationGetRelationName(relation), quotedName);
        const std::string name = std::string(quotedSchema.ptr()) + "." + quotedName.ptr();
        // Only the names of the options given on this index are collected, not their values.
        std::set<std::string> relationOptions;
        for (const auto& option : ZoltaPgRelationOptions::given(relation->rd_options))
            relationOptions.insert(option.first);
        return std::make_unique<ZoltaPgConfigCheck>(name.c_str(), kept, now, relationOptions);
    }

    void ZoltaPgSearch::_checkConfiguration()
    {
        ZoltaPgConfig current(_engine->core());
        ZoltaPgConfigCache::readSchema(EXTENSION_SCHEMA, current);
        // A kept engine still has the check of its last comparison, which holds as long as the
        // tables read the same as then.
        if (_kept->checkedAgainst && current.sameValues(*_kept->checkedAgainst))
            return;
        _engine->setConfigCheck(_configCheck(*_kept->stored, current));
        // Noted only after the check is in place: if making it throws, the tables do not count as
        // compared.
        _kept->checkedAgainst = std::make_unique<ZoltaPgConfig>(current);
    }

    std::unique_ptr<ZoltaPgSearchEngines::Kept> ZoltaPgSearch::_newEngine(ZoltaPgSearchEngines::Key key)
    {
        auto kept = std::make_unique<ZoltaPgSearchEngines::Kept>();
        // The key is moved into kept, so from here on it is read from there only.
        kept->key = std::move(key);
        const int type = kept->key.identity.indexType;
        const char* name = kept->key.name.c_str();
        if (type == ZoltaPgIndexLayout::MOLECULE_INDEX)
            kept->engine = std::make_unique<PexalPgSearchEngine>(name);
        else if (type == ZoltaPgIndexLayout::REACTION_INDEX)
            kept->engine = std::make_unique<TovanPgSearchEngine>(name);
        else
            throw Error("unknown index type %d", type);

        ZoltaServerFace& core = kept->engine->core();
        // The stored configuration is read and set up in the core before the tautomer rules and
        // the indexing start. The indexing begun here lasts as long as the engine, whose
        // destructor ends it.
        kept->stored = std::make_unique<ZoltaPgConfig>(core);
        const std::string& config = kept->key.identity.config;
        kept->stored->deserialize(config.data(), static_cast<int>(config.size()));
        kept->stored->setUpConfiguration();
        core.tautomerRulesReady();
        core.indexBegin();
        return kept;
    }

    void ZoltaPgSearch::_initScan()
    {
        _needsInit = false;
        _index.readMetaPage();
        RelationData* relation = _index.getRelation();
        ZoltaPgSearchEngines::Key key;
        ZoltaPgIndexIdentity::read(relation, _index.meta(), key.identity);
        key.name = RelationGetRelationName(relation);
        // The parsed options are one block of bytes that starts with its own length, so VARSIZE
        // covers all of it. An index without options leaves this part of the key empty.
        if (relation->rd_options != nullptr)
            key.options.assign(reinterpret_cast<const char*>(relation->rd_options), VARSIZE(relation->rd_options));
        _kept = ZoltaPgSearchEngines::take(key);
        // The key is given away only when no kept engine was found for it.
        if (!_kept)
            _kept = _newEngine(std::move(key));
        _engine = _kept->engine.get();
        _index.keepStripeTables(&_kept->stripeTables);
        _checkConfiguration();

        _engine->prepareQuery(_index, _scan);
        // This only notes the index for an engine that has no dictionary yet; the reading waits
        // until _ensureDictionary is called.
        _engine->loadDictionary(_index);
    }
}
