// _SIDManager: hands out the 64-bit session ids that name client sessions and keeps the
// calling thread's current id. Process-wide registries of per-session objects are keyed by it.
#pragma once

#include <atomic>

#include "base/exception.h"

namespace velmor
{
    class _SIDManager
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "session id manager: ");

        static _SIDManager& getInst();

        // Ids start at 1 and are never reused; 0 means "no session".
        unsigned long long allocSessionId();

        unsigned long long getSessionId() const;

        // Not checked against the allocated ids: the C API lets clients pick their own.
        void setSessionId(unsigned long long id);

        void releaseSessionId(unsigned long long id);

        _SIDManager(const _SIDManager&) = delete;
        _SIDManager& operator=(const _SIDManager&) = delete;

    private:
        _SIDManager();

        // The calling thread's slot; a thread-local, not a member, so every thread has its own.
        static unsigned long long& _sessionId();

        std::atomic<unsigned long long> _counter;
    };
}
