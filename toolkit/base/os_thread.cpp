/*
 * Reports processor counts and turns a requested worker count into an actual one.
 */
#include "base/os_thread.h"

#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace velmor
{
    int osHardwareThreadCount()
    {
        return static_cast<int>(std::thread::hardware_concurrency());
    }

    int osAvailableProcessorCount()
    {
#if defined(__linux__)
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof(set), &set) == 0)
        {
            // A failed call or an empty mask falls through to the hardware count.
            const int count = CPU_COUNT(&set);
            if (count > 0)
                return count;
        }
#endif
        return osHardwareThreadCount();
    }

    int osWorkerThreadCount(int requested, int hardwareThreads)
    {
        if (requested >= 0)
            return requested;
        // 8 hardware threads give 24 / 2 + 1 = 13 workers; an unknown count of 0 still gives 1.
        return (hardwareThreads * 3) / 2 + 1;
    }
}
