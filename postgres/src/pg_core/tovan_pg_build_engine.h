// TovanPgBuildEngine: the build engine of a reaction index: prepares reactions through
// the core, reads back the compact reaction record, the screening fingerprint and the
// exact-match hash, and fills the reaction shadow table.
#pragma once

#include "base/array.h"
#include "zolta_pg_build_engine.h"
#include "zolta_pg_shadow_batch.h"

namespace zolta
{
    class TovanPgBuildEngine : public ZoltaPgBuildEngine
    {
    public:
        TovanPgBuildEngine(unsigned int index, unsigned int owner);
        ~TovanPgBuildEngine() override;

        bool processStructure(ZoltaPgBuildRecord& record) override;
        int getIndexType() const override
        {
            return 2;
        }
        int getFingerprintBits() override;
        ZoltaPgShadowTables createShadowTables(const char* extensionSchema) override;
        void openShadowTables(const ZoltaPgShadowTables& tables) override;
        void insertShadowRows(const ZoltaPgFpData& data) override;
        void flushShadowRows() override;
        void closeShadowRows() override;
        void createShadowIndexes() override;

    protected:
        bool _readPreparedInfo(int* id, ZoltaPgFpData& data, int fingerprintBits) override;
        std::unique_ptr<ZoltaPgFpData> _newFpData() const override;
        bool _isReaction() const override
        {
            return true;
        }

    private:
        velmor::Array<char> _shadowTable;
        ZoltaPgShadowBatch _shadowRows;
    };
}
