/*
 * Gives each thread one slot for its current cancellation handler and implements a handler that
 * reports a time-out. The slot is a thread-local shared pointer that the installing functions
 * overwrite, so a computation that copied it keeps its handler alive after the slot changes.
 */
#include "base/cancellation_handler.h"

#include <chrono>

#include "base/string_output.h"

namespace velmor
{
    CancellationHandler::~CancellationHandler() = default;

    std::shared_ptr<CancellationHandler>& CancellationHandler::cancellation_handler()
    {
        return getCancellationHandler();
    }

    TimeoutCancellationHandler::TimeoutCancellationHandler(int mstimeout) : _mstimeout(mstimeout), _startNs(_nowNs())
    {
    }

    // The start time is copied too, so the copy runs out together with the original instead of
    // starting afresh.
    TimeoutCancellationHandler::TimeoutCancellationHandler(const TimeoutCancellationHandler& other)
        : CancellationHandler(other), _message(other._message), _mstimeout(other._mstimeout), _startNs(other._startNs)
    {
    }

    TimeoutCancellationHandler::~TimeoutCancellationHandler() = default;

    bool TimeoutCancellationHandler::isCancelled()
    {
        if (_mstimeout <= 0)
            return false;
        if (!_isOverTime(_nowNs() - _startNs, _mstimeout))
            return false;
        StringOutput out(_message);
        out.printf("The operation timed out: %d ms", _mstimeout);
        return true;
    }

    const char* TimeoutCancellationHandler::cancelledRequestMessage()
    {
        // The pointer goes stale when a later isCancelled() extends the message. Before the first
        // time-out the text is empty.
        return _message.c_str();
    }

    void TimeoutCancellationHandler::reset(int mstimeout)
    {
        _mstimeout = mstimeout;
        _startNs = _nowNs();
    }

    bool TimeoutCancellationHandler::_isOverTime(long long elapsedNs, int mstimeout)
    {
        if (mstimeout <= 0)
            return false;
        // With a limit of 100 ms, 100,999,999 ns truncate to 100 and are still in time;
        // 101,000,000 ns are over.
        long long elapsedMs = elapsedNs / 1000000;
        return elapsedMs > mstimeout;
    }

    long long TimeoutCancellationHandler::_nowNs()
    {
        // The steady clock does not jump when the system time is set.
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    std::shared_ptr<CancellationHandler>& getCancellationHandler()
    {
        static thread_local std::shared_ptr<CancellationHandler> handler;
        return handler;
    }

    std::shared_ptr<CancellationHandler> resetCancellationHandler(std::shared_ptr<CancellationHandler> handler)
    {
        // A reference, so the assignment below changes the thread's slot itself.
        std::shared_ptr<CancellationHandler>& slot = getCancellationHandler();
        // Moved out first, so the old handler survives and its ownership passes to the caller.
        std::shared_ptr<CancellationHandler> previous = std::move(slot);
        slot = std::move(handler);
        return previous;
    }

    ScopedCancellationHandler::ScopedCancellationHandler(std::shared_ptr<CancellationHandler> handler)
    {
        getCancellationHandler() = std::move(handler);
    }

    ScopedCancellationHandler::~ScopedCancellationHandler()
    {
        getCancellationHandler().reset();
    }
}
