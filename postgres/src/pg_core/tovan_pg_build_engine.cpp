/*
 * Supplies the reaction-specific steps of an index build whose general course lies in the base
 * class. A prepared reaction is read back from the core into a TovanPgFpData, and insertShadowRows
 * later writes one shadow row from that record. The exact-match hash stored there is what the
 * reaction search looks up.
 */
#include "tovan_pg_build_engine.h"

#include "tovan_pg_fp_data.h"
#include "zolta_pg_shadow_table.h"

namespace zolta
{
    namespace
    {
        // The column order here, the kinds below and the add calls in insertShadowRows must agree:
        // two item pointers, then an integer.
        constexpr const char* SHADOW_INSERT_COLUMNS = "(b_id, tid_map, ex_hash)";
        constexpr const char* SHADOW_KINDS = "tti";
    }

    TovanPgBuildEngine::TovanPgBuildEngine(unsigned int index, unsigned int owner)
        : ZoltaPgBuildEngine(index, owner, true, {ZoltaPgShadowTable::REACTION_COLUMNS, SHADOW_INSERT_COLUMNS, SHADOW_KINDS})
    {
    }

    // Creating this type is what makes the static_casts in the other methods valid.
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
        // The record is filled only after both core calls have succeeded, so a failed step returns
        // false and leaves it untouched.
        int hash = 0;
        if (!_warnedStep("reaction build engine: error while get hash", [&] { core().tovanGetHash(true, hash); }))
            return false;
        reaction.hash = hash;
        reaction.setCmf(crf, crfLength);
        // Bytes to bits: 64 bytes offer 512 bits, so a request for 600 is cut to 512 and nothing
        // past the buffer is read.
        const int available = fingerprintLength * 8;
        reaction.setFingerprint(fingerprint, fingerprintBits < available ? fingerprintBits : available);
        reaction.setBitCount(0);
        return true;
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

    void TovanPgBuildEngine::createShadowIndexes()
    {
        // Exact search selects by equality on ex_hash.
        ZoltaPgShadowTable::createIndex(_shadowTable.ptr(), "ex_hash");
    }
}
