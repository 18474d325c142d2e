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
        ~TovanPgSearchEngine() override;

        using ZoltaPgSearchEngine::matchTarget;
        bool matchTarget(int section, int structure) override;
        int getIndexType() const override
        {
            return 2;
        }
        void prepareQuery(ZoltaPgIndex& index, IndexScanDescData* scan) override;
        bool nextMatch(ZoltaPgItemPointer& heapTid) override;

    private:
        void _readQueries(IndexScanDescData* scan, KeyRecord& record);
        void _prepareSubSearch(IndexScanDescData* scan);
        void _prepareExactSearch(IndexScanDescData* scan);

        std::string _indexName;
        std::string _shadowTable;
        int _searchType = -1;
        velmor::Array<char> _crf;
    };
}
