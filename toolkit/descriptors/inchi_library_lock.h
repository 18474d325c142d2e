// InchiLibraryLock: the one process-wide mutex under which every call into the IUPAC InChI
// library is made; the library keeps global state and is not re-entrant.
#pragma once

#include <mutex>

namespace velmor
{
    class InchiLibraryLock
    {
    public:
        // Created on first use (thread-safe local static), never destroyed before exit.
        static std::mutex& mutex();
    };
}
