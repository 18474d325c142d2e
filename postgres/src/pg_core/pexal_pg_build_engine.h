// PexalPgBuildEngine: the build engine of a molecule index: prepares molecules through
// the core, reads back compact form, fingerprint, mass, gross formula, counted elements
// and component hashes, and fills the shadow table and its hash table.
#pragma once

#include "base/array.h"
#include "zolta_pg_build_engine.h"
#include "zolta_pg_shadow_batch.h"

namespace zolta
{
    class PexalPgBuildEngine : public ZoltaPgBuildEngine
    {
    public:
        PexalPgBuildEngine(unsigned int index, unsigned int owner);
        ~PexalPgBuildEngine() override;

        bool processStructure(ZoltaPgBuildRecord& record) override;
        int getIndexType() const override
        {
            return 1;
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
            return false;
        }

    private:
        void _openBatches(const ZoltaPgShadowTables& tables, bool created);

        velmor::Array<char> _shadowTable;
        velmor::Array<char> _hashTable;
        ZoltaPgShadowBatch _shadowRows;
        ZoltaPgShadowBatch _hashRows;
    };
}
