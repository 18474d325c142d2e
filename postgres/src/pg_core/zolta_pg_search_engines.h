// ZoltaPgSearchEngines: the search engines of the backend's last scans, one per index,
// each with its core session set up from the index's configuration block, its dictionary
// loaded once the first record was read, and the stripe tables its scans read. A scan of
// an index takes the kept engine while the index has the same file, build, configuration,
// dictionary version, name and options as when the engine was set up; a scan that ends
// by an exception does not give it back.
#pragma once

#include <memory>
#include <string>

#include "pg_common/zolta_pg_stripe_tables.h"
#include "zolta_pg_index_identity.h"

namespace zolta
{
    class ZoltaPgConfig;
    class ZoltaPgSearchEngine;

    class ZoltaPgSearchEngines
    {
    public:
        struct Key
        {
            ZoltaPgIndexIdentity identity;
            // The index's name (the engines' messages say it) and its relation options'
            // bytes (the configuration check names those they set).
            std::string name;
            std::string options;

            bool sameAs(const Key& other) const
            {
                return identity.sameAs(other.identity) && name == other.name && options == other.options;
            }
        };

        // What a scan takes along with the engine and gives back with it.
        struct Kept
        {
            Key key;
            std::unique_ptr<ZoltaPgSearchEngine> engine;
            // The configuration of the index, set up in the engine's core.
            std::unique_ptr<ZoltaPgConfig> stored;
            // The configuration tables' values that the engine's check was made against;
            // null before the first check.
            std::unique_ptr<ZoltaPgConfig> checkedAgainst;
            ZoltaPgStripeTables stripeTables;

            ~Kept();
            static unsigned int indexOf(const Key& key)
            {
                return key.identity.index;
            }
        };

        // The kept engine set up from exactly this, or null; it leaves the cache.
        static std::unique_ptr<Kept> take(const Key& key);
        // Keeps the engine for the next scan of the same index.
        static void give(std::unique_ptr<Kept> kept);

        static constexpr size_t MAX_KEPT = 4;
    };
}
