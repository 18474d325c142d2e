// Cancellation handlers: objects that long computations poll to learn whether to give up,
// the time-out handler the cartridge installs around each match request, and the calling
// thread's current-handler slot with its scope guard.
//
// Polling convention: a computation copies the thread's current handler when it is
// constructed (an empty pointer means it never checks), polls isCancelled() at points of
// its own choosing and, on true, throws its own timeout error ending with
// cancelledRequestMessage().
#pragma once

#include <memory>
#include <string>

namespace velmor
{
    class CancellationHandler
    {
    public:
        virtual ~CancellationHandler();

        virtual bool isCancelled() = 0;
        virtual const char* cancelledRequestMessage() = 0;

        // Same slot as getCancellationHandler().
        static std::shared_ptr<CancellationHandler>& cancellation_handler();
    };

    // Not thread-safe: polled only from the thread that installed it.
    class TimeoutCancellationHandler : public CancellationHandler
    {
    public:
        // A time-out of 0 or less means no limit.
        explicit TimeoutCancellationHandler(int mstimeout);
        TimeoutCancellationHandler(const TimeoutCancellationHandler& other);
        ~TimeoutCancellationHandler() override;

        // True once strictly more than the time-out (whole milliseconds, truncated) has
        // elapsed; each such call appends the time-out sentence to the message once more.
        bool isCancelled() override;
        const char* cancelledRequestMessage() override;

        // Restarts the clock with a new time-out; the message collected so far stays.
        void reset(int mstimeout);

    protected:
        // The pure time rule of isCancelled(), apart from the clock.
        static bool _isOverTime(long long elapsedNs, int mstimeout);

    private:
        static long long _nowNs();

        std::string _message;
        int _mstimeout;
        long long _startNs;
    };

    // The calling thread's handler slot (empty on a new thread; worker threads do not inherit it).
    std::shared_ptr<CancellationHandler>& getCancellationHandler();

    // Installs `handler` as the thread's current one and returns the previous one (maybe empty).
    std::shared_ptr<CancellationHandler> resetCancellationHandler(std::shared_ptr<CancellationHandler> handler);

    // Installs a handler for its lifetime. Guards do not nest: the destructor leaves the
    // thread with no handler at all, not with the one that was current before.
    class ScopedCancellationHandler
    {
    public:
        explicit ScopedCancellationHandler(std::shared_ptr<CancellationHandler> handler);
        ~ScopedCancellationHandler();

        ScopedCancellationHandler(const ScopedCancellationHandler&) = delete;
        ScopedCancellationHandler& operator=(const ScopedCancellationHandler&) = delete;
    };
}
