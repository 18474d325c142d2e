#include "tovan_pg_build_engine.h"

#include "pg_common/zolta_pg_error.h"
#include "pg_common/zolta_pg_guard.h"
#include "pg_common/zolta_pg_server.h"
#include "tovan_pg_fp_data.h"
#include "zolta_pg_shadow_table.h"

namespace zolta
{
    namespace
    {
        constexpr const char* SHADOW_INSERT_COLUMNS = "(b_id, tid_map, ex_hash)";
        constexpr const char* SHADOW_KINDS = "tti";
    }

    TovanPgBuildEngine::TovanPgBuildEngine(unsigned int index, unsigned int owner) : ZoltaPgBuildEngine(index, owner)
    {
        zoltaPgReport(DEBUG1, "zolta: tovan build: start building '%s'", _indexName.ptr());
    }

    TovanPgBuildEngine::~TovanPgBuildEngine()
    {
        try
        {
            zoltaPgReport(DEBUG1, "zolta: tovan build: finish building '%s'", _indexName.ptr());
            core().indexEnd();
        }
        catch (...)
        {
        }
    }

    bool TovanPgBuildEngine::processStructure(ZoltaPgBuildRecord& record)
    {
        return _processSingle(record, true);
    }

    int TovanPgBuildEngine::getFingerprintBits()
    {
        int bytes = 0;
        core().getConfigInt("reaction-fp-size-bytes", bytes);
        return bytes * 8;
    }

    std::unique_ptr<ZoltaPgFpData> TovanPgBuildEngine::_newFpData() const
    {
        return std::make_unique<TovanPgFpData>();
    }

    bool TovanPgBuildEngine::_readPreparedInfo(int* id, ZoltaPgFpData& data, int fingerprintBits)
    {
        TovanPgFpData& reaction = static_cast<TovanPgFpData&>(data);
        const char* crf = nullptr;
        int crfLength = 0;
        const char* fingerprint = nullptr;
        int fingerprintLength = 0;
        if (!_warnedStep("reaction build engine: error while prepare record", [&] {
                core().tovanIndexReadPreparedReaction(id, &crf, &crfLength, &fingerprint, &fingerprintLength);
            }))
            return false;
        int hash = 0;
        if (!_warnedStep("reaction build engine: error while get hash", [&] { core().tovanGetHash(true, hash); }))
            return false;
        reaction.hash = hash;
        reaction.setCmf(crf, crfLength);
        const int available = fingerprintLength * 8;
        reaction.setFingerprint(fingerprint, fingerprintBits < available ? fingerprintBits : available);
        reaction.setBitCount(0);
        return true;
    }

    ZoltaPgShadowTables TovanPgBuildEngine::createShadowTables(const char* extensionSchema)
    {
        ZoltaPgShadowTable::dropOwned(_index, extensionSchema);
        ZoltaPgShadowTables tables;
        tables.shadow = ZoltaPgShadowTable::create(_index, extensionSchema, nullptr, "shadow",
                                                   ZoltaPgShadowTable::REACTION_COLUMNS, _shadowTable);
        _owner = ZoltaPgShadowTable::owner(tables.shadow);
        _shadowRows.open(_shadowTable.ptr(), SHADOW_INSERT_COLUMNS, SHADOW_KINDS, _owner, tables.shadow);
        return tables;
    }

    void TovanPgBuildEngine::openShadowTables(const ZoltaPgShadowTables& tables)
    {
        ZoltaPgShadowTable::qualifiedName(tables.shadow, _shadowTable);
        _owner = ZoltaPgShadowTable::owner(tables.shadow);
        _shadowRows.open(_shadowTable.ptr(), SHADOW_INSERT_COLUMNS, SHADOW_KINDS, _owner);
    }

    void TovanPgBuildEngine::insertShadowRows(const ZoltaPgFpData& data)
    {
        const TovanPgFpData& reaction = static_cast<const TovanPgFpData&>(data);
        _shadowRows.beginRow();
        _shadowRows.addTid(reaction.shadowBlock(),
                           static_cast<uint32_t>(reaction.structureNumber()));
        _shadowRows.addTid(reaction.heapBlock(), reaction.heapOffset());
        _shadowRows.addInt(reaction.hash);
        _shadowRows.endRow();
    }

    void TovanPgBuildEngine::flushShadowRows()
    {
        _shadowRows.flush();
    }

    void TovanPgBuildEngine::closeShadowRows()
    {
        _shadowRows.close();
    }

    void TovanPgBuildEngine::createShadowIndexes()
    {
        ZoltaPgShadowTable::createIndex(_shadowTable.ptr(), "ex_hash");
    }
}
