// Test helpers of the core tests: running a test body on a fresh C API session.
// Header only: every tests/core/*.cpp is its own program.
#pragma once

#include <thread>

#include "zolta_api.h"

namespace core_test_support
{
    // Runs f on a new thread that works on a newly allocated session, released afterwards.
    template <typename F> void inNewSession(F f)
    {
        std::thread thread([&] {
            const zolta_session_id id = zoltaAllocateSessionID();
            zoltaSetSessionID(id);
            f();
            zoltaReleaseSessionID(id);
        });
        thread.join();
    }
}
