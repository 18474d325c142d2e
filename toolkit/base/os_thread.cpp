#include "base/os_thread.h"

#include <thread>

namespace velmor
{
    int osHardwareThreadCount()
    {
        return static_cast<int>(std::thread::hardware_concurrency());
    }

    int osWorkerThreadCount(int requested, int hardwareThreads)
    {
        if (requested >= 0)
            return requested;
        return (hardwareThreads * 3) / 2 + 1;
    }
}
