// AlwaysCancelled: a cancellation handler that answers every poll with "cancelled" and a
// fixed message, for the tests of the computations that poll the thread's handler.
// Header only, shared by the test programs.
#pragma once

#include "base/cancellation_handler.h"

namespace test_support
{
    class AlwaysCancelled : public velmor::CancellationHandler
    {
    public:
        // message must outlive the handler (a literal, in the tests).
        explicit AlwaysCancelled(const char* message) : _message(message)
        {
        }

        bool isCancelled() override
        {
            return true;
        }

        const char* cancelledRequestMessage() override
        {
            return _message;
        }

    private:
        const char* _message;
    };
}
