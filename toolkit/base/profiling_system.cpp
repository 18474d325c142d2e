/*
 * Accumulates samples per label into two sets of running totals and prints them as a table. A
 * label is turned into an index in _names, and the same index addresses _records, which grows only
 * when a sample or a getter needs the entry. Neither array shrinks here, so an index once handed
 * out stays valid and call sites can cache it. The registry's methods take no lock themselves; the
 * timer and the free functions at the end reach them through getInstance().lock().
 */
#include "base/profiling_system.h"

#include <chrono>
#include <cmath>
#include <cstring>

#include "base/output.h"
#include "base/smart_table_output.h"

namespace velmor
{
    // Keeps sums instead of samples, which is enough for the report's mean and deviation. Samples
    // 2 and 4 leave count 2, value 6, max 4 and squareSum 20, hence mean 3 and variance 20 / 2 - 3
    // * 3 = 1.
    void ProfilingSystem::Record::Data::add(unsigned long long sample)
    {
        count++;
        value += sample;
        if (sample > max)
            max = sample;
        // Squared as double because the square of a timer sample above about 4.3 seconds, in
        // nanoseconds, no longer fits 64 bits.
        squareSum += static_cast<double>(sample) * static_cast<double>(sample);
    }

    void ProfilingSystem::Record::Data::reset()
    {
        *this = Data();
    }

    ProfilingSystem::ProfilingSystem() = default;

    ProfilingSystem::~ProfilingSystem() = default;

    ProfilingSystem::Instance& ProfilingSystem::getInstance()
    {
        // The language makes this initialisation thread-safe, so simultaneous first calls share
        // one registry.
        static Instance instance;
        return instance;
    }

    // A linear scan over the names, so its cost grows with the number of labels; call sites cache
    // the result for that reason.
    int ProfilingSystem::getNameIndex(const char* name, bool add)
    {
        for (int i = 0; i < _names.size(); i++)
            if (strcmp(_names.at(i).ptr(), name) == 0)
                return i;
        if (!add)
            return -1;
        std::unique_ptr<Array<char>> copy(new Array<char>());
        copy->readString(name, true);
        _names.add(std::move(copy));
        return _names.size() - 1;
    }

    void ProfilingSystem::_ensureRecordExistanceLocked(int index)
    {
        // Labels may have been registered without a record, so all entries up to index are
        // created: with 2 records and index 4, three are added.
        while (_records.size() <= index)
            _records.add(std::unique_ptr<Record>(new Record()));
    }

    bool ProfilingSystem::_hasLabelIndex(int index)
    {
        // Covers both an unknown label (-1) and a registered one whose index still lies past the
        // end of _records.
        return index >= 0 && index < _records.size() && _records.at(index).second.count > 0;
    }

    void ProfilingSystem::_addSample(int nameIndex, unsigned long long value, int type)
    {
        _ensureRecordExistanceLocked(nameIndex);
        Record& record = _records.at(nameIndex);
        record.first.add(value);
        record.second.add(value);
        // The latest sample decides the kind, and with it how the whole row is formatted.
        record.type = type;
    }

    void ProfilingSystem::addTimer(int nameIndex, unsigned long long ns)
    {
        _addSample(nameIndex, ns, Record::TYPE_TIMER);
    }

    void ProfilingSystem::addCounter(int nameIndex, int value)
    {
        _addSample(nameIndex, static_cast<unsigned long long>(static_cast<long long>(value)), Record::TYPE_COUNTER);
    }

    ProfilingSystem::Record& ProfilingSystem::_recordOf(const char* label)
    {
        int index = getNameIndex(label, true);
        _ensureRecordExistanceLocked(index);
        return _records.at(index);
    }

    unsigned long long ProfilingSystem::getLabelCallCount(const char* label, bool second)
    {
        Record& record = _recordOf(label);
        return second ? record.second.count : record.first.count;
    }

    unsigned long long ProfilingSystem::getLabelValue(const char* label, bool second)
    {
        Record& record = _recordOf(label);
        return second ? record.second.value : record.first.value;
    }

    float ProfilingSystem::getLabelExecTime(const char* label, bool second)
    {
        return static_cast<float>(getLabelValue(label, second)) / 1e9f;
    }

    bool ProfilingSystem::hasLabel(const char* label)
    {
        return _hasLabelIndex(getNameIndex(label, false));
    }

    void ProfilingSystem::reset(bool all)
    {
        // Records are zeroed in place, not removed, so cached indexes keep working.
        for (int i = 0; i < _records.size(); i++)
        {
            Record& record = _records.at(i);
            record.first.reset();
            if (all)
                record.second.reset();
        }
    }

    // a and b are record indexes, which also address _names; context carries the registry because
    // the callback is static.
    int ProfilingSystem::_recordsCmp(int a, int b, void* context)
    {
        ProfilingSystem* self = static_cast<ProfilingSystem*>(context);
        return strcmp(self->_names.at(a).ptr(), self->_names.at(b).ptr());
    }

    void ProfilingSystem::_printTimerData(const Record::Data& data, Output& out)
    {
        if (data.count == 0)
        {
            // Four tabs make five cells, as in a filled set, so the columns after it stay aligned.
            out.printf("-\t0\t\t\t");
            return;
        }
        double n = static_cast<double>(data.count);
        double mean = static_cast<double>(data.value) / n;
        double variance = data.squareSum / n - mean * mean;
        double deviation = sqrt(variance);

        // Samples are in nanoseconds; the total is shown in seconds and the other times in
        // milliseconds, so a mean of 1500000 prints as 1.5ms.
        float totalSec = static_cast<float>(data.value) / 1e9f;
        float meanMs = static_cast<float>(mean) / 1e6f;
        float deviationMs = static_cast<float>(deviation) / 1e6f;
        float maxMs = static_cast<float>(data.max) / 1e6f;
        out.printf("%0.2fs\t%0.0lf\t%0.1fms\t%0.1lfms\t%0.1fms", totalSec, n, meanMs, deviationMs, maxMs);
    }

    void ProfilingSystem::_printCounterData(const Record::Data& data, Output& out)
    {
        if (data.count == 0)
        {
            out.printf("-\t0\t\t\t");
            return;
        }
        double n = static_cast<double>(data.count);
        float mean = static_cast<float>(data.value) / static_cast<float>(data.count);
        double variance = data.squareSum / n - static_cast<double>(mean * mean);
        double deviation = sqrt(variance);
        out.printf("%0.0lf\t%0.0lf\t%0.1f\t%0.1lf\t%0.0lf", static_cast<double>(data.value), n, mean, deviation,
                   static_cast<double>(data.max));
    }

    void ProfilingSystem::getStatistics(Output& out, bool all)
    {
        // _sortedRecords survives between reports and holds each record index once, so its size
        // tells which are new: with 3 entries and 5 records, 3 and 4 are appended. The whole list
        // is then sorted again, since new labels can belong anywhere.
        for (int i = _sortedRecords.size(); i < _records.size(); i++)
            _sortedRecords.push(i);
        _sortedRecords.qsort(_recordsCmp, this);

        SmartTableOutput table(out, true);

        table.setLineFormat("|c|5c|5c|");
        table.printHLine();
        table.printf("Name\tStatistics\t\t\t\t\tSession statistics\t\t\t\t\n");

        table.setLineFormat("|l|ccccc|ccccc|");
        table.printf("\ttotal\tcount\tavg.\tst.dev.\tmax\ttotal\tcount\tavg.\tst.dev.\tmax\n");
        table.printHLine();

        table.setLineFormat("|l|rrrrr|rrrrr|");
        for (int i = 0; i < _sortedRecords.size(); i++)
        {
            int index = _sortedRecords[i];
            const Record& record = _records.at(index);
            // Also drops the empty records that a getter or the filling of gaps created.
            if (record.second.count == 0)
                continue;
            if (!all && record.first.count == 0)
                continue;
            table.printf("%s\t", _names.at(index).ptr());
            if (record.type == Record::TYPE_COUNTER)
            {
                _printCounterData(record.first, table);
                table.printf("\t");
                _printCounterData(record.second, table);
            }
            else
            {
                _printTimerData(record.first, table);
                table.printf("\t");
                _printTimerData(record.second, table);
            }
            table.printf("\n");
        }

        table.printHLine();
        table.flush();
    }

    ProfilingTimer::ProfilingTimer(int nameIndex) : _nameIndex(nameIndex), _startNs(_nowNs()), _elapsedNs(0)
    {
    }

    ProfilingTimer::~ProfilingTimer()
    {
        stop();
    }

    unsigned long long ProfilingTimer::stop()
    {
        if (_nameIndex == -1)
            return 0;
        // The clock is read before the lock is requested, so time spent waiting for the registry
        // is not counted.
        _elapsedNs = static_cast<unsigned long long>(_nowNs() - _startNs);
        ProfilingSystem::getInstance().lock()->addTimer(_nameIndex, _elapsedNs);
        // An index of -1 marks the timer as stopped, which keeps the destructor from reporting the
        // sample again.
        _nameIndex = -1;
        return _elapsedNs;
    }

    // Gives the running time while the timer is active and the frozen result after stop().
    unsigned long long ProfilingTimer::getTime() const
    {
        if (_nameIndex == -1)
            return _elapsedNs;
        return static_cast<unsigned long long>(_nowNs() - _startNs);
    }

    float ProfilingTimer::getTimeSec() const
    {
        return static_cast<float>(getTime()) / 1e9f;
    }

    long long ProfilingTimer::_nowNs()
    {
        // The steady clock never goes backwards, so the differences taken from it cannot be
        // negative.
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    int profilingLabelIndex(std::atomic<int>& cache, const char* label)
    {
        int index = cache.load();
        if (index == 0)
        {
            // Threads that race here both get the same index, because lookup and registration
            // happen under one lock; storing it twice is harmless.
            index = ProfilingSystem::getInstance().lock()->getNameIndex(label, true);
            cache.exchange(index);
        }
        return index;
    }

    void profilingAddCounter(std::atomic<int>& cache, const char* label, int value)
    {
        // The lookup has released the lock by the time it returns, so the next statement can take
        // it again.
        int index = profilingLabelIndex(cache, label);
        ProfilingSystem::getInstance().lock()->addCounter(index, value);
    }
}
