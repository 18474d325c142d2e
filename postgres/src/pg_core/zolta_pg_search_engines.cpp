#include "zolta_pg_search_engines.h"

#include <list>
#include <utility>

#include "pg_common/zolta_pg_config.h"
#include "zolta_pg_search_engine.h"

namespace zolta
{
    namespace
    {
        // The most recently given first. Never destroyed: an engine's destructor reports
        // to the server, which a backend's exit has already left.
        std::list<std::unique_ptr<ZoltaPgSearchEngines::Kept>>& keptEngines()
        {
            static auto* kept = new std::list<std::unique_ptr<ZoltaPgSearchEngines::Kept>>();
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

    std::unique_ptr<ZoltaPgSearchEngines::Kept> ZoltaPgSearchEngines::take(const Key& key)
    {
        auto& kept = keptEngines();
        for (auto it = kept.begin(); it != kept.end(); ++it)
        {
            if ((*it)->key.identity.index != key.identity.index)
                continue;
            std::unique_ptr<Kept> found;
            // Another file (a REINDEX, a TRUNCATE), build, configuration or dictionary:
            // the kept engine is of no use any more.
            if ((*it)->key.sameAs(key))
                found = std::move(*it);
            kept.erase(it);
            return found;
        }
        return nullptr;
    }

    void ZoltaPgSearchEngines::give(std::unique_ptr<Kept> given)
    {
        auto& kept = keptEngines();
        for (auto it = kept.begin(); it != kept.end(); ++it)
            if ((*it)->key.identity.index == given->key.identity.index)
            {
                kept.erase(it);
                break;
            }
        kept.push_front(std::move(given));
        while (kept.size() > MAX_KEPT)
            kept.pop_back();
    }
}
