// TovanPgSearchEngine: the searches of a reaction index. Substructure and SMARTS screen
// the sections with the query's reaction fingerprint and match the stored compact
// reaction records; exact search takes the shadow-table rows with the query's hash and
// confirms each with the core.
#pragma once

#include <string>

#include "base/array.h"
#include "base/exception.h"
#include "zolta_pg_search_engine.h"

namespace zolta
{
    class TovanPgSearchEngine : public ZoltaPgSearchEngine
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "reaction search engine: ");

        explicit TovanPgSearchEngine(const char* indexName);

        using ZoltaPgSearchEngine::matchTarget;
        bool matchTarget(int section, int structure) override;
        int getIndexType() const override
        {
            return 2;
        }
        void prepareQuery(ZoltaPgIndex& index, IndexScanDescData* scan) override;
        bool nextMatch(ZoltaPgItemPointer& heapTid) override;

    protected:
        void _setUpCoreMatch(int strategy, const char* query, const char* options) override;
        void _coreQueryFingerprint(const char*& bytes, int& length) override;
        int _matchUses() const override;
        const char* _engineName() const override
        {
            return "reaction search engine";
        }
        void _raise(const char* message) const override;

    private:
        void _prepareExactSearch(IndexScanDescData* scan);

        std::string _indexName;
        std::string _shadowTable;
        unsigned int _shadowOid = 0;
        int _searchType = -1;
        velmor::Array<char> _crf;
    };
}
