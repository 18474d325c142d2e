// ZoltaPgSearch: one index scan of a zolta index, kept in the scan descriptor from
// beginscan to endscan. On first use it reads the metapage, creates the molecule or
// reaction search engine, loads the index's stored configuration and dictionary into the
// engine's session and hands it the scan keys; then it gives the heap rows of the matches.
#pragma once

#include <memory>

#include "base/exception.h"
#include "pg_common/zolta_pg_buffer_cache_layout.h"
#include "zolta_pg_index.h"

struct IndexScanDescData;
struct RelationData;

namespace zolta
{
    class ZoltaPgSearchEngine;
    class ZoltaPgConfig;
    class ZoltaPgConfigCheck;

    class ZoltaPgSearch
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "zolta search engine: ");

        explicit ZoltaPgSearch(RelationData* index);
        ~ZoltaPgSearch();

        ZoltaPgSearch(const ZoltaPgSearch&) = delete;
        ZoltaPgSearch& operator=(const ZoltaPgSearch&) = delete;

        // The heap row of the next match; false when there is none left.
        bool next(IndexScanDescData* scan, ZoltaPgItemPointer& heapTid);
        // The next heap row when the search knows it already (see the engine's
        // nextKnownMatch); false sends the caller to next.
        bool nextKnown(ZoltaPgItemPointer& heapTid) noexcept;
        // New keys: the search starts over from the first section.
        void rescan(IndexScanDescData* scan);

    private:
        void _initScan();
        std::unique_ptr<ZoltaPgConfigCheck> _configCheck(const ZoltaPgConfig& stored);

        bool _needsInit = true;
        IndexScanDescData* _scan = nullptr;
        ZoltaPgIndex _index;
        std::unique_ptr<ZoltaPgSearchEngine> _engine;
    };
}
