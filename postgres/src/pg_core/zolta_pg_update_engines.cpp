#include "zolta_pg_update_engines.h"

#include <utility>

#include "zolta_pg_build_engine.h"
#include "zolta_pg_kept_per_index.h"

namespace zolta
{
    namespace
    {
        struct Kept
        {
            ZoltaPgUpdateEngines::Key key;
            std::unique_ptr<ZoltaPgBuildEngine> engine;

            static unsigned int indexOf(const ZoltaPgUpdateEngines::Key& key)
            {
                return key.index;
            }
        };

        // Never destroyed: an engine's destructor reports to the server, which a backend's
        // exit has already left.
        ZoltaPgKeptPerIndex<Kept>& keptEngines()
        {
            static auto* kept = new ZoltaPgKeptPerIndex<Kept>(ZoltaPgUpdateEngines::MAX_KEPT);
            return *kept;
        }
    }

    // Another file (a REINDEX, a TRUNCATE), another configuration or dictionary: the kept
    // engine is of no use any more.
    std::unique_ptr<ZoltaPgBuildEngine> ZoltaPgUpdateEngines::take(const Key& key)
    {
        std::unique_ptr<Kept> kept = keptEngines().take(key);
        return kept != nullptr ? std::move(kept->engine) : nullptr;
    }

    // The key is taken as it is: its configuration and dictionary are not copied again.
    void ZoltaPgUpdateEngines::give(Key key, std::unique_ptr<ZoltaPgBuildEngine> engine)
    {
        keptEngines().give(std::unique_ptr<Kept>(new Kept{std::move(key), std::move(engine)}));
    }
}
