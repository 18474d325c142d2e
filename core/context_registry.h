// ContextRegistry: the C API's process-wide store of options contexts, one list per
// session id, searched by context id; getZoltaContext finds (or makes) the caller's.
#pragma once

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

namespace zolta
{
    class ZoltaContext;

    class ContextRegistry
    {
    public:
        static ContextRegistry& instance();

        ZoltaContext& getContext(unsigned long long session, int id);
        // Frees every context of the session.
        void release(unsigned long long session);

    private:
        using List = std::vector<std::unique_ptr<ZoltaContext>>;

        ContextRegistry() = default;

        List& _sessionList(unsigned long long session);

        // Lock order: the kind's mutex, then the map's lock.
        std::mutex _kindMutex;
        std::shared_timed_mutex _mapLock;
        std::unordered_map<unsigned long long, List> _lists;
    };

    // The calling thread's session's options context with that id.
    ZoltaContext& getZoltaContext(int id);
}
