/*
 * Keeps one ZoltaCore for each session id, made on first request and handed out by reference. The
 * lock guards the map, not the work done on a core, and a reference is good only until release is
 * called for its id.
 */
#include "session_registry.h"

#include <mutex>

#include "base/session_id.h"
#include "zolta_core.h"

using namespace velmor;

namespace zolta
{
    SessionRegistry& SessionRegistry::instance()
    {
        // Built on the first call; C++ lets just one thread construct it when several arrive
        // together.
        static SessionRegistry registry;
        return registry;
    }

    ZoltaCore& SessionRegistry::getCore(unsigned long long id)
    {
        std::unique_lock<std::shared_timed_mutex> guard(_lock);
        auto found = _cores.find(id);
        // The map holds pointers, so its growth moves no core and earlier references stay valid.
        if (found == _cores.end())
            found = _cores.emplace(id, std::make_unique<ZoltaCore>()).first;
        return *found->second;
    }

    void SessionRegistry::release(unsigned long long id)
    {
        // Declared before the locked block so that it outlives guard; an unknown id leaves it
        // empty.
        std::unique_ptr<ZoltaCore> core;
        {
            std::unique_lock<std::shared_timed_mutex> guard(_lock);
            auto found = _cores.find(id);
            if (found == _cores.end())
                return;
            core = std::move(found->second);
            _cores.erase(found);
        }
        // Destroyed outside the lock: ending its indexing may wait for worker threads.
    }

    ZoltaCore& getSessionCore(unsigned long long id)
    {
        return SessionRegistry::instance().getCore(id);
    }

    ZoltaCore& currentSessionCore()
    {
        return getSessionCore(_SIDManager::getInst().getSessionId());
    }
}
