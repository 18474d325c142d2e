/*
 * Numbers sessions from one process-wide atomic counter, while the current id sits in a
 * thread-local slot that starts at 0.
 */
#include "base/session_id.h"

namespace velmor
{
    _SIDManager::_SIDManager() : _counter(0)
    {
    }

    _SIDManager& _SIDManager::getInst()
    {
        static _SIDManager instance;
        return instance;
    }

    unsigned long long _SIDManager::allocSessionId()
    {
        // fetch_add returns the old value, so concurrent callers get distinct ids, the first being
        // 0 + 1.
        return _counter.fetch_add(1) + 1;
    }

    unsigned long long _SIDManager::getSessionId() const
    {
        return _sessionId();
    }

    void _SIDManager::setSessionId(unsigned long long id)
    {
        _sessionId() = id;
    }

    void _SIDManager::releaseSessionId(unsigned long long)
    {
    }

    unsigned long long& _SIDManager::_sessionId()
    {
        static thread_local unsigned long long id = 0;
        return id;
    }
}
