// ZoltaPgUpdateEngines: the build engines of the backend's last inserts, one per index,
// each with its core session set up from the index's configuration block and loaded with
// its compression dictionary. Setting up a session and loading a dictionary cost more
// than preparing a structure, and an UPDATE or a run of INSERTs inserts into the same
// index again and again. An engine is lent to an insert only while the index still has
// the same file, build, configuration bytes and dictionary version as when the engine
// was set up; an insert that ends by an exception, or that changed the dictionary, does
// not give it back.
#pragma once

#include <memory>

#include "zolta_pg_index_identity.h"

namespace zolta
{
    class ZoltaPgBuildEngine;

    class ZoltaPgUpdateEngines
    {
    public:
        using Key = ZoltaPgIndexIdentity;

        // The kept engine set up from exactly this, or null; it leaves the cache.
        static std::unique_ptr<ZoltaPgBuildEngine> take(const Key& key);
        // Keeps the engine for the next insert into the same index.
        static void give(Key key, std::unique_ptr<ZoltaPgBuildEngine> engine);

        static constexpr size_t MAX_KEPT = 4;
    };
}
