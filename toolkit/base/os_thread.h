// Thread facts the command dispatcher needs from the platform: the number of hardware
// threads, the processors the process may use, and the worker count that a negative
// request stands for.
#pragma once

namespace velmor
{
    // The number of hardware threads the system reports; 0 when unknown.
    int osHardwareThreadCount();

    // The number of processors this process may run on (its affinity mask), else the
    // hardware thread count.
    int osAvailableProcessorCount();

    // A negative request becomes (hardwareThreads * 3) / 2 + 1 workers; others are kept.
    int osWorkerThreadCount(int requested, int hardwareThreads);
}
