// ProfilingSystem: the process-wide registry of named timers and counters that the toolkit
// and the cartridge measure themselves with, and its statistics report. ProfilingTimer
// times one block against a label.
//
// Every access goes through getInstance().lock(), which holds the registry's one lock
// exclusively. Call sites cache their label's index in a process-wide atomic int (0 = not
// looked up yet); the VELMOR_PROFILING_* macros below follow that convention.
#pragma once

#include <atomic>
#include <memory>
#include <shared_mutex>

#include "base/array.h"
#include "base/exception.h"
#include "base/os_sync.h"
#include "base/ptr_array.h"

namespace velmor
{
    class Output;

    class ProfilingSystem
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "Profiling system: ");

        using Instance = sf::safe_hide_obj<ProfilingSystem, std::shared_timed_mutex>;

        ProfilingSystem();
        ~ProfilingSystem();

        ProfilingSystem(const ProfilingSystem&) = delete;
        ProfilingSystem& operator=(const ProfilingSystem&) = delete;

        // Created on first use, destroyed at process exit.
        static Instance& getInstance();

        // Exact byte comparison; an unknown label answers -1 unless `add` registers it.
        // Registering creates no record.
        int getNameIndex(const char* name, bool add);

        void addTimer(int nameIndex, unsigned long long ns);
        // The value is sign-extended to 64 bits and then taken as unsigned.
        void addCounter(int nameIndex, int value);

        // Each record keeps two sets of figures, cleared independently: the first ("Statistics"
        // in the report) is zeroed by every reset, the second ("Session statistics") only by
        // reset(true). `second` selects the set. The getters register unknown labels (and
        // their records), which then answer 0.
        unsigned long long getLabelCallCount(const char* label, bool second);
        unsigned long long getLabelValue(const char* label, bool second);
        float getLabelExecTime(const char* label, bool second);

        // True when the label has a record whose second set holds a sample; registers nothing.
        bool hasLabel(const char* label);

        // Zeroes the first set of every record and, with `all`, the second set; kinds stay.
        void reset(bool all);

        // Writes the aligned statistics table, rows sorted by label in byte order. A label is
        // listed when its second set holds a sample and, without `all`, its first set too.
        void getStatistics(Output& out, bool all);

    private:
        struct Record
        {
            struct Data
            {
                unsigned long long count = 0;
                unsigned long long value = 0;
                unsigned long long max = 0;
                double squareSum = 0;

                void add(unsigned long long sample);
                void reset();
            };

            enum
            {
                TYPE_TIMER = 0,
                TYPE_COUNTER = 1
            };

            Data first;
            Data second;
            int type = TYPE_TIMER;
        };

        void _ensureRecordExistanceLocked(int index);
        bool _hasLabelIndex(int index);
        Record& _recordOf(const char* label);
        void _addSample(int nameIndex, unsigned long long value, int type);
        static void _printTimerData(const Record::Data& data, Output& out);
        static void _printCounterData(const Record::Data& data, Output& out);
        static int _recordsCmp(int a, int b, void* context);

        PtrArray<Array<char>> _names;
        PtrArray<Record> _records;
        Array<int> _sortedRecords;
    };

    // Times from construction until stop() or destruction, whichever comes first, and
    // reports exactly once. stop() takes the registry's lock itself: the caller must not
    // hold it at that moment.
    class ProfilingTimer
    {
    public:
        explicit ProfilingTimer(int nameIndex);
        ~ProfilingTimer();

        ProfilingTimer(const ProfilingTimer&) = delete;
        ProfilingTimer& operator=(const ProfilingTimer&) = delete;

        // Returns the elapsed nanoseconds, or 0 when already stopped.
        unsigned long long stop();
        unsigned long long getTime() const;
        float getTimeSec() const;

    private:
        static long long _nowNs();

        int _nameIndex;
        long long _startNs;
        unsigned long long _elapsedNs;
    };

    // The call-site convention: `cache` is a process-wide atomic int holding the label's
    // index, 0 until looked up. Both functions take the registry's lock.
    int profilingLabelIndex(std::atomic<int>& cache, const char* label);
    void profilingAddCounter(std::atomic<int>& cache, const char* label, int value);
}

// Declares the ProfilingTimer `name` timing the rest of the scope under `label`.
#define VELMOR_PROFILING_TIMER(name, label)                                                                            \
    static std::atomic<int> name##_label_index(0);                                                                     \
    ::velmor::ProfilingTimer name(::velmor::profilingLabelIndex(name##_label_index, label))

// Adds one sample `value` to the counter `label`.
#define VELMOR_PROFILING_COUNTER(label, value)                                                                         \
    do                                                                                                                 \
    {                                                                                                                  \
        static std::atomic<int> velmor_counter_label_index(0);                                                         \
        ::velmor::profilingAddCounter(velmor_counter_label_index, label, value);                                       \
    } while (false)
