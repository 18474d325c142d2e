// SessionRegistry: the C API's process-wide map from session id to the ZoltaCore that the
// session owns; getSessionCore and currentSessionCore find (or make) the caller's core.
#pragma once

#include <memory>
#include <shared_mutex>
#include <unordered_map>

namespace zolta
{
    class ZoltaCore;

    class SessionRegistry
    {
    public:
        static SessionRegistry& instance();

        ZoltaCore& getCore(unsigned long long id);
        // A host that opens a session per request must not grow the registry without bound.
        void release(unsigned long long id);

    private:
        SessionRegistry() = default;

        // Taken exclusively even for lookups: a lookup may insert.
        std::shared_timed_mutex _lock;
        std::unordered_map<unsigned long long, std::unique_ptr<ZoltaCore>> _cores;
    };

    ZoltaCore& getSessionCore(unsigned long long id);
    ZoltaCore& currentSessionCore();
}
