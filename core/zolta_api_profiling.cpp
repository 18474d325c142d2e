// Exported calls: the process-wide profiling counters and the memory self-test.
#include <chrono>
#include <new>

#include "api_frame.h"
#include "base/array_output.h"
#include "base/profiling_system.h"
#include "zolta_api.h"

using namespace velmor;
using namespace zolta;

extern "C" {

void zoltaProfIncCounter(const char* label, int value)
{
    // This call does not use the session frame, so the catch below is what keeps an exception from
    // crossing into C code; a failed count is simply lost.
    try
    {
        // The lock handle lives to the end of the block, so finding the label and adding to it
        // happen under one lock.
        auto profiling = ProfilingSystem::getInstance().lock();
        profiling->addCounter(profiling->getNameIndex(label, true), value);
    }
    catch (...)
    {
    }
}

void zoltaProfIncTimer(const char* label, unsigned long long nanoseconds)
{
    try
    {
        auto profiling = ProfilingSystem::getInstance().lock();
        profiling->addTimer(profiling->getNameIndex(label, true), nanoseconds);
    }
    catch (...)
    {
    }
}

// Only the difference of two readings means anything, as the steady clock's start point is
// unspecified. Readings 2000000 and 3500000 give 1500000 ns, or 1.5 ms, ready for
// zoltaProfIncTimer.
unsigned long long zoltaProfNanoClock(void)
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since).count());
}

// The whole-run figures are the profiling system's second set, which only a whole reset
// clears.
void zoltaProfilingReset(int whole)
{
    try
    {
        ProfilingSystem::getInstance().lock()->reset(whole != 0);
    }
    catch (...)
    {
    }
}

const char* zoltaProfilingGetStatistics(int whole)
{
    return apiFrame<const char*>("<unknown>", [whole](ZoltaCore& core) {
        Array<char>& result = core.resultBuffer();
        result.clear();
        ArrayOutput output(result);
        ProfilingSystem::getInstance().lock()->getStatistics(output, whole != 0);
        // Ends the text for C callers; the pointer is good until the next operation that writes
        // the buffer.
        result.push(0);
        return result.ptr();
    });
}

long long zoltaProfilingGetCount(const char* label, int whole)
{
    return apiFrame(-1LL, [label, whole](ZoltaCore&) {
        return static_cast<long long>(ProfilingSystem::getInstance().lock()->getLabelCallCount(label, whole != 0));
    });
}

float zoltaProfilingGetTime(const char* label, int whole)
{
    return apiFrame(-1.0f, [label, whole](ZoltaCore&) {
        return ProfilingSystem::getInstance().lock()->getLabelExecTime(label, whole != 0);
    });
}

long long zoltaProfilingGetValue(const char* label, int whole)
{
    return apiFrame(-1LL, [label, whole](ZoltaCore&) {
        return static_cast<long long>(ProfilingSystem::getInstance().lock()->getLabelValue(label, whole != 0));
    });
}

int zoltaCheckMemoryAllocate(int size)
{
    return apiFrame(-1, [size](ZoltaCore& core) {
        std::unique_ptr<unsigned char[]>& block = core.testBlock();
        // The old block is freed before the new one is requested, so the two never take up memory
        // together.
        block.reset();
        // A negative size requests nothing and ends in the failure branch, as does a refused
        // allocation, since nothrow gives null instead of an exception. Size 0 still gives a
        // non-null block and counts as success.
        if (size >= 0)
            block.reset(new (std::nothrow) unsigned char[size]);
        if (!block)
        {
            // The self-test reports its own failure quietly: the handler is not called.
            core.errorText().readString("self.test_ptr == 0", true);
            return -1;
        }
        // Writing each byte makes the memory really used. Byte 255 holds 255 and byte 256 starts
        // again at 0.
        for (int i = 0; i < size; i++)
            block[i] = static_cast<unsigned char>(i % 256);
        return 1;
    });
}

int zoltaCheckMemoryFree(void)
{
    return apiFrame(-1, [](ZoltaCore& core) {
        // Without a block this does nothing, so repeated calls also return 1.
        core.testBlock().reset();
        return 1;
    });
}
}
