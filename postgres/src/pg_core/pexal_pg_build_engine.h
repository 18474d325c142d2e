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

        // The shadow table as the base keeps it, and the hash table beside it.
        ZoltaPgShadowTables createShadowTables(const char* extensionSchema) override;
        void openShadowTables(const ZoltaPgShadowTables& tables) override;
        void insertShadowRows(const ZoltaPgFpData& data) override;
        void flushShadowRows() override;
        void closeShadowRows() override;
        void createShadowIndexes() override;

    protected:
        bool _readPreparedInfo(int* id, ZoltaPgFpData& data, int fingerprintBits) override;
        std::unique_ptr<ZoltaPgFpData> _newFpData() const override;

    private:
        velmor::Array<char> _hashTable;
        ZoltaPgShadowBatch _hashRows;
    };
}
