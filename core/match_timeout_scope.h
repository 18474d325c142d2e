// MatchTimeoutScope: the matching time-out of one core request, installed on top of the
// cancellation handler that the host already put on the thread (the server's cancel, for
// instance). Work under the scope stops when either says so, and the host's handler is
// current again when the scope ends.
#pragma once

#include <memory>

namespace velmor
{
    class CancellationHandler;
}

namespace zolta
{
    class MatchTimeoutScope
    {
    public:
        // A time-out of 0 or less adds no limit of its own.
        explicit MatchTimeoutScope(int timeoutMs);
        ~MatchTimeoutScope();

        MatchTimeoutScope(const MatchTimeoutScope&) = delete;
        MatchTimeoutScope& operator=(const MatchTimeoutScope&) = delete;

    private:
        std::shared_ptr<velmor::CancellationHandler> _host;
        // The scope armed the thread's spare handler rather than a new one.
        bool _usesSpare = false;
    };
}
