#include "zolta_pg_search_engines.h"

#include <utility>

#include "pg_common/zolta_pg_config.h"
#include "zolta_pg_kept_per_index.h"
#include "zolta_pg_search_engine.h"

namespace zolta
{
    namespace
    {
        // Never destroyed: an engine's destructor reports to the server, which a backend's
        // exit has already left.
        ZoltaPgKeptPerIndex<ZoltaPgSearchEngines::Kept>& keptEngines()
        {
            static auto* kept = new ZoltaPgKeptPerIndex<ZoltaPgSearchEngines::Kept>(ZoltaPgSearchEngines::MAX_KEPT);
            return *kept;
        }
    }

    // The configurations name the engine's core: they go first.
    ZoltaPgSearchEngines::Kept::~Kept()
    {
        checkedAgainst.reset();
        stored.reset();
        engine.reset();
    }

    // Another file (a REINDEX, a TRUNCATE), build, configuration or dictionary: the kept
    // engine is of no use any more.
    std::unique_ptr<ZoltaPgSearchEngines::Kept> ZoltaPgSearchEngines::take(const Key& key)
    {
        return keptEngines().take(key);
    }

    void ZoltaPgSearchEngines::give(std::unique_ptr<Kept> given)
    {
        keptEngines().give(std::move(given));
    }
}
