#include "zolta_pg_update_engines.h"

#include <list>
#include <utility>

#include "zolta_pg_build_engine.h"

namespace zolta
{
    namespace
    {
        struct Kept
        {
            ZoltaPgUpdateEngines::Key key;
            std::unique_ptr<ZoltaPgBuildEngine> engine;
        };

        // The most recently given first. Never destroyed: an engine's destructor reports
        // to the server, which a backend's exit has already left.
        std::list<Kept>& keptEngines()
        {
            static std::list<Kept>* kept = new std::list<Kept>();
            return *kept;
        }
    }

    std::unique_ptr<ZoltaPgBuildEngine> ZoltaPgUpdateEngines::take(const Key& key)
    {
        std::list<Kept>& kept = keptEngines();
        for (auto it = kept.begin(); it != kept.end(); ++it)
        {
            if (it->key.index != key.index)
                continue;
            std::unique_ptr<ZoltaPgBuildEngine> engine;
            // Another file (a REINDEX, a TRUNCATE), another configuration or dictionary:
            // the kept engine is of no use any more.
            if (it->key.sameAs(key))
                engine = std::move(it->engine);
            kept.erase(it);
            return engine;
        }
        return nullptr;
    }

    // The key is taken as it is: its configuration and dictionary are not copied again.
    void ZoltaPgUpdateEngines::give(Key key, std::unique_ptr<ZoltaPgBuildEngine> engine)
    {
        std::list<Kept>& kept = keptEngines();
        for (auto it = kept.begin(); it != kept.end(); ++it)
            if (it->key.index == key.index)
            {
                kept.erase(it);
                break;
            }
        kept.push_front(Kept{std::move(key), std::move(engine)});
        while (kept.size() > MAX_KEPT)
            kept.pop_back();
    }
}
