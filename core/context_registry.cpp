/*
 * Finds a session's context by its id, or makes it on first request, and drops all of a session's
 * contexts together. Lookup and release both take _kindMutex before _mapLock, and that order must
 * stay the same to avoid deadlock.
 */
#include "context_registry.h"

#include "base/session_id.h"
#include "zolta_context.h"

using namespace velmor;

namespace zolta
{
    ContextRegistry& ContextRegistry::instance()
    {
        static ContextRegistry registry;
        return registry;
    }

    ContextRegistry::List& ContextRegistry::_sessionList(unsigned long long session)
    {
        std::unique_lock<std::shared_timed_mutex> guard(_mapLock);
        // Indexing inserts an empty list for a new session, hence the exclusive lock.
        return _lists[session];
    }

    ZoltaContext& ContextRegistry::getContext(unsigned long long session, int id)
    {
        std::lock_guard<std::mutex> kind(_kindMutex);
        // The map lock is gone once this returns; _kindMutex, still held, keeps release from
        // erasing the list meanwhile.
        List& list = _sessionList(session);
        for (const auto& context : list)
            if (context->id() == id)
                return *context;
        // Made before it is appended, so a failing constructor leaves the list as it was.
        auto context = std::make_unique<ZoltaContext>(id);
        list.push_back(std::move(context));
        return *list.back();
    }

    void ContextRegistry::release(unsigned long long session)
    {
        // Declared outside the locked block, so the contexts are destroyed after both locks are
        // released.
        List released;
        {
            std::lock_guard<std::mutex> kind(_kindMutex);
            std::unique_lock<std::shared_timed_mutex> guard(_mapLock);
            auto found = _lists.find(session);
            if (found == _lists.end())
                return;
            released = std::move(found->second);
            _lists.erase(found);
        }
    }

    ZoltaContext& getZoltaContext(int id)
    {
        return ContextRegistry::instance().getContext(_SIDManager::getInst().getSessionId(), id);
    }
}
