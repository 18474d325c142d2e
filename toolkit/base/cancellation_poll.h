// CancellationPoll: the polling convention in one object, for loops whose single steps
// are cheap: it takes the thread's handler when it is made and asks it only every
// interval-th step, so that a poll in the innermost loop costs a counter.
#pragma once

#include <memory>

#include "base/cancellation_handler.h"

namespace velmor
{
    class CancellationPoll
    {
    public:
        explicit CancellationPoll(unsigned interval = 1024) : _handler(getCancellationHandler()), _interval(interval)
        {
        }

        // True once the handler says so (asked once the steps of the calls since the last
        // question add up to the interval); the caller then throws its own error ending
        // with message(). A call may count for several steps of work.
        bool cancelled(unsigned steps = 1)
        {
            if (!_handler)
                return false;
            _count += steps;
            if (_count < _interval)
                return false;
            _count = 0;
            return _handler->isCancelled();
        }

        const char* message() const
        {
            return _handler ? _handler->cancelledRequestMessage() : "";
        }

    private:
        std::shared_ptr<CancellationHandler> _handler;
        unsigned _interval;
        unsigned _count = 0;
    };
}
