/*
 * Holds the process-wide counters behind the memory limit and builds the error for a refused
 * growth, whose bytes grow() has already taken back off the count.
 */
#include "base/array_memory.h"

#include "base/container_errors.h"

namespace velmor
{
    std::atomic<int64_t> ArrayMemory::_held{0};
    std::atomic<int64_t> ArrayMemory::_limit{0};
    std::atomic<int64_t> ArrayMemory::_callStart{0};

    void ArrayMemory::_refuse(size_t wanted, int64_t bound)
    {
        // Rounds down, so a limit under 1 MB is reported as 0.
        const long long megabytes = static_cast<long long>(bound >> 20);
        throw ArrayMemoryError("a block of %llu bytes would take the memory of this call past its limit of %lld MB",
                              static_cast<unsigned long long>(wanted), megabytes);
    }
}
