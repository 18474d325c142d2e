// ZoltaPgSearch: one index scan of a zolta index, kept in the scan descriptor from
// beginscan to endscan. On first use it reads the metapage and takes the engine that the
// backend's last scan of the index left (ZoltaPgSearchEngines), or creates the molecule or
// reaction search engine and loads the index's stored configuration and dictionary into
// its session; it hands the engine the scan keys and then gives the heap rows of the
// matches. A scan that ends normally leaves its engine for the next one.
#pragma once

#include <memory>

#include "base/exception.h"
#include "pg_common/zolta_pg_buffer_cache_layout.h"
#include "zolta_pg_index.h"
#include "zolta_pg_search_engines.h"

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
        // The scan ended normally: its engine is kept for the next scan of the index.
        void finish();

    private:
        void _initScan();
        std::unique_ptr<ZoltaPgSearchEngines::Kept> _newEngine(ZoltaPgSearchEngines::Key key);
        // Gives the engine a new configuration check when the configuration tables
        // changed since it was checked (or it never was).
        void _checkConfiguration();
        std::unique_ptr<ZoltaPgConfigCheck> _configCheck(const ZoltaPgConfig& stored, const ZoltaPgConfig& current);

        bool _needsInit = true;
        IndexScanDescData* _scan = nullptr;
        ZoltaPgIndex _index;
        std::unique_ptr<ZoltaPgSearchEngines::Kept> _kept;
        // The engine of _kept.
        ZoltaPgSearchEngine* _engine = nullptr;
    };
}
