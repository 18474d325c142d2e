// ZoltaPgInterruptScope: makes the server's cancel, terminate and statement time-out
// visible to the toolkit's long computations for the duration of a call. The handler it
// installs on the backend thread answers "cancelled" once the server has a cancel or a
// termination pending; the computation then stops with its own error, and
// zoltaPgCheckInterrupts turns that into the server's own cancel (ZoltaPgCanceled with
// "canceling statement due to statement timeout", say).
#pragma once

#include <memory>

namespace velmor
{
    class CancellationHandler;
}

namespace zolta
{
    class ZoltaPgInterruptScope
    {
    public:
        ZoltaPgInterruptScope();
        // Puts back the handler that was current before.
        ~ZoltaPgInterruptScope();

        ZoltaPgInterruptScope(const ZoltaPgInterruptScope&) = delete;
        ZoltaPgInterruptScope& operator=(const ZoltaPgInterruptScope&) = delete;

    private:
        std::shared_ptr<velmor::CancellationHandler> _previous;
    };

    // True when the server has a cancel or termination pending. Only reads the flags that
    // the server's signal handlers set, so it is cheap enough for any loop.
    bool zoltaPgInterruptPending();

    // Backend thread only. When a cancel is pending, lets the server process it: the cancel
    // comes back as ZoltaPgCanceled with the server's message (a termination ends the
    // backend). Does nothing otherwise.
    void zoltaPgCheckInterrupts();
}
