// TovanPgBuildEngine: the build engine of a reaction index: prepares reactions through
// the core, reads back the compact reaction record, the screening fingerprint and the
// exact-match hash, and fills the reaction shadow table.
#pragma once

#include "zolta_pg_build_engine.h"

namespace zolta
{
    class TovanPgBuildEngine : public ZoltaPgBuildEngine
    {
    public:
        TovanPgBuildEngine(unsigned int index, unsigned int owner);

        void insertShadowRows(const ZoltaPgFpData& data) override;
        void createShadowIndexes() override;

    protected:
        bool _readPreparedInfo(int* id, ZoltaPgFpData& data, int fingerprintBits) override;
        std::unique_ptr<ZoltaPgFpData> _newFpData() const override;
    };
}
