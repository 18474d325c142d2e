/*
 * Checks the profiling registry through its printed table and its per-label getters, then the
 * timer class and the call-site macros that feed it. report() prints into a string, and rowCells()
 * and listedLabels() cut that text into values that can be compared. The registry tests use a
 * local ProfilingSystem, while the two timer tests go through the process-wide instance. Those two
 * use labels of their own, because their exact call counts would be upset by records from
 * elsewhere.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/profiling_system.h"
#include "base/string_output.h"

using namespace velmor;

namespace
{
    // The flag goes straight to getStatistics(): with true, the report also lists labels whose
    // records remain only in the second set.
    std::string report(ProfilingSystem& system, bool all)
    {
        std::string text;
        StringOutput out(text);
        system.getStatistics(out, all);
        return text;
    }

    std::vector<std::string> lines(const std::string& text)
    {
        std::vector<std::string> result;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line))
            result.push_back(line);
        return result;
    }

    // The figures of a label's row, blanks and bars dropped; empty when the label is not listed.
    std::vector<std::string> rowCells(const std::string& text, const std::string& label)
    {
        for (const std::string& line : lines(text))
        {
            // The blank after the label is part of the match, so "timer" does not pick up the row
            // of "timer2". For "timer" the compared prefix is the 8 characters "| timer ".
            if (line.compare(0, label.size() + 3, "| " + label + " ") != 0)
                continue;
            std::vector<std::string> cells;
            std::string cell;
            // The added blank ends the last cell even if the line stops right after a figure. Runs
            // of blanks and bars give no empty cells, because only a non-empty cell is stored.
            for (char c : line.substr(label.size() + 3) + " ")
            {
                if (c == ' ' || c == '|')
                {
                    if (!cell.empty())
                        cells.push_back(cell);
                    cell.clear();
                }
                else
                    cell += c;
            }
            return cells;
        }
        return {};
    }

    // Label rows in the order the report lists them.
    std::vector<std::string> listedLabels(const std::string& text)
    {
        std::vector<std::string> result;
        // Entries 0 to 3 are the top rule, two title lines and the second rule. Writing the bound
        // as i + 1 < size drops the closing rule and keeps an empty report from wrapping the
        // unsigned size below zero.
        std::vector<std::string> all = lines(text);
        // Rows sit between the rule under the column titles and the closing rule.
        for (size_t i = 4; i + 1 < all.size(); i++)
        {
            // Skips the leading "| " and cuts at the first blank, so labels used with this helper
            // must not contain blanks.
            std::string name = all[i].substr(2);
            result.push_back(name.substr(0, name.find(' ')));
        }
        return result;
    }
}

TEST(ProfilingSystem, PrintsTheStatisticsTable)
{
    ProfilingSystem system;
    int index = system.getNameIndex("ab", true);
    // Samples 5 and 7 give total 12, count 2, average 6.0 and maximum 7. Both lie 1 away from the
    // average, and dividing by the count gives the deviation 1.0; dividing by count minus one
    // would print 1.4.
    system.addCounter(index, 5);
    system.addCounter(index, 7);

    const char* rule = "|------|----------------------------------|-----------------------------------|\n";
    std::string expected = std::string(rule) +
                           "| Name |            Statistics            |        Session statistics         |\n"
                           "|      | total  count  avg.  st.dev.  max | total  count  avg.  st.dev.  max  |\n" +
                           rule + "| ab   |    12      2   6.0      1.0    7 |    12      2   6.0      1.0     7 |\n" +
                           rule;
    EXPECT_EQ(report(system, false), expected);
    EXPECT_EQ(report(system, true), expected);
}

TEST(ProfilingSystem, RegistersLabelsInOrderWithoutRecords)
{
    ProfilingSystem system;
    // With false the call only looks the label up and answers -1 when it is absent; with true it
    // registers the label under the next index. Registration alone creates no record, which is why
    // hasLabel() and the report below still know nothing of "first".
    EXPECT_EQ(system.getNameIndex("first", false), -1);
    EXPECT_EQ(system.getNameIndex("first", true), 0);
    EXPECT_EQ(system.getNameIndex("second", true), 1);
    EXPECT_EQ(system.getNameIndex("first", true), 0);
    EXPECT_EQ(system.getNameIndex("second", false), 1);
    EXPECT_EQ(system.getNameIndex("firs", false), -1);
    EXPECT_FALSE(system.hasLabel("first"));
    EXPECT_TRUE(listedLabels(report(system, true)).empty());
}

TEST(ProfilingSystem, UnknownLabelsAnswerZeroAndGetRegistered)
{
    ProfilingSystem system;
    // The value getters register an unknown label as a side effect, so "never.seen" owns index 0
    // afterwards. hasLabel() does not, and "other" stays at -1.
    EXPECT_EQ(system.getLabelCallCount("never.seen", true), 0u);
    EXPECT_EQ(system.getLabelValue("never.seen", false), 0u);
    EXPECT_EQ(system.getLabelExecTime("never.seen", true), 0.0f);
    EXPECT_EQ(system.getNameIndex("never.seen", false), 0);
    EXPECT_FALSE(system.hasLabel("never.seen"));
    EXPECT_FALSE(system.hasLabel("other"));
    EXPECT_EQ(system.getNameIndex("other", false), -1);
}

TEST(ProfilingSystem, FormatsCounterAndTimerFigures)
{
    struct Case
    {
        const char* label;
        bool timer;
        std::vector<long long> samples;
        // The five figures of one half of the row: total, count, average, deviation, maximum.
        std::vector<std::string> cells;
    };
    // Timer samples are nanoseconds, with the total shown in seconds and the rest in milliseconds.
    // For "timer2" the total is 4000000 ns, which rounds to 0.00s at two decimals, while the
    // average is still visible as 2.0ms.
    const Case cases[] = {
        {"counter", false, {5, 7}, {"12", "2", "6.0", "1.0", "7"}},
        {"single", false, {3}, {"3", "1", "3.0", "0.0", "3"}},
        {"timer", true, {1500000000}, {"1.50s", "1", "1500.0ms", "0.0ms", "1500.0ms"}},
        {"timer2", true, {1000000, 3000000}, {"0.00s", "2", "2.0ms", "1.0ms", "3.0ms"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        ProfilingSystem system;
        int index = system.getNameIndex(c.label, true);
        for (long long sample : c.samples)
        {
            if (c.timer)
                system.addTimer(index, static_cast<unsigned long long>(sample));
            else
                system.addCounter(index, static_cast<int>(sample));
        }
        // Nothing has been reset, so both halves of the row show the same figures and the expected
        // cells are simply doubled.
        std::vector<std::string> both = c.cells;
        both.insert(both.end(), c.cells.begin(), c.cells.end());
        EXPECT_EQ(rowCells(report(system, false), c.label), both);
        EXPECT_EQ(system.getLabelCallCount(c.label, false), c.samples.size());
        EXPECT_EQ(system.getLabelCallCount(c.label, true), c.samples.size());
        EXPECT_TRUE(system.hasLabel(c.label));
    }
}

TEST(ProfilingSystem, TotalsAndTimes)
{
    ProfilingSystem system;
    int timer = system.getNameIndex("t", true);
    system.addTimer(timer, 1500000000);
    EXPECT_EQ(system.getLabelValue("t", true), 1500000000u);
    EXPECT_FLOAT_EQ(system.getLabelExecTime("t", false), 1.5f);

    // Counter values are sign-extended, then taken as unsigned.
    int counter = system.getNameIndex("c", true);
    system.addCounter(counter, -1);
    EXPECT_EQ(system.getLabelValue("c", false), ULLONG_MAX);
}

TEST(ProfilingSystem, ResetClearsTheFirstSetAndWithAllTheSecond)
{
    ProfilingSystem system;
    int index = system.getNameIndex("kept", true);
    system.addCounter(index, 5);
    system.addCounter(index, 7);

    // Only the first set is emptied. The label still counts as present through its second set, but
    // the report without the flag drops its row.
    system.reset(false);
    EXPECT_EQ(system.getLabelCallCount("kept", false), 0u);
    EXPECT_EQ(system.getLabelCallCount("kept", true), 2u);
    EXPECT_TRUE(system.hasLabel("kept"));
    EXPECT_TRUE(rowCells(report(system, false), "kept").empty());
    // An emptied half prints "-" as total and 0 as count and leaves the other three columns blank,
    // so the row has 7 cells instead of 10.
    std::vector<std::string> expected = {"-", "0", "12", "2", "6.0", "1.0", "7"};
    EXPECT_EQ(rowCells(report(system, true), "kept"), expected);

    system.reset(true);
    EXPECT_FALSE(system.hasLabel("kept"));
    EXPECT_TRUE(listedLabels(report(system, true)).empty());

    // The kind stays a counter after a reset.
    system.addCounter(index, 4);
    EXPECT_EQ(rowCells(report(system, false), "kept"),
              (std::vector<std::string>{"4", "1", "4.0", "0.0", "4", "4", "1", "4.0", "0.0", "4"}));
}

TEST(ProfilingSystem, RowsAreSortedByLabelInByteOrder)
{
    ProfilingSystem system;
    const char* labels[] = {"beta", "alpha", "Zeta", "Alpha", "alpha.b"};
    for (const char* label : labels)
        system.addCounter(system.getNameIndex(label, true), 1);
    // In byte order upper case comes before lower case, so "Zeta" precedes "alpha", and a label
    // precedes its own extensions, as "alpha" does "alpha.b".
    std::vector<std::string> expected = {"Alpha", "Zeta", "alpha", "alpha.b", "beta"};
    EXPECT_EQ(listedLabels(report(system, false)), expected);

    // Records created later join the kept order.
    system.addCounter(system.getNameIndex("Beta", true), 1);
    // "Beta" belongs between "Alpha" at 0 and "Zeta", although it is registered after a report has
    // already been printed.
    expected.insert(expected.begin() + 1, "Beta");
    EXPECT_EQ(listedLabels(report(system, false)), expected);
}

TEST(ProfilingTimer, ReportsOnceToTheProcessWideRegistry)
{
    // The handle returned by lock() is a temporary that ends with this statement, so it is not
    // held while the timers run.
    int index = ProfilingSystem::getInstance().lock()->getNameIndex("test.timer_once", true);
    unsigned long long elapsed;
    {
        ProfilingTimer timer(index);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        // stop() freezes the time and returns it in nanoseconds. A second stop() returns 0 and
        // adds no record, as the final count of 2 confirms.
        elapsed = timer.stop();
        EXPECT_GE(elapsed, 2000000u);
        EXPECT_EQ(timer.getTime(), elapsed);
        EXPECT_FLOAT_EQ(timer.getTimeSec(), static_cast<float>(elapsed) / 1e9f);
        EXPECT_EQ(timer.stop(), 0u);
    }
    {
        // This timer is not stopped by hand; its end of scope supplies the second record.
        // getTime() is read while it still runs, with one minute as a generous upper bound.
        ProfilingTimer timer(index);
        EXPECT_LT(timer.getTime(), 60000000000ull);
    }
    auto system = ProfilingSystem::getInstance().lock();
    EXPECT_EQ(system->getLabelCallCount("test.timer_once", true), 2u);
    // The total holds both timers' times, so only a lower bound is known.
    EXPECT_GE(system->getLabelValue("test.timer_once", true), elapsed);
}

TEST(ProfilingTimer, CallSiteMacrosCacheTheLabelAcrossThreads)
{
    // All threads run the same two call sites, so the cached label index is shared between them.
    // Four threads with 100 rounds give 400 records per label, and the counter adds 2 each time,
    // hence 800.
    auto work = [] {
        for (int i = 0; i < 100; i++)
        {
            VELMOR_PROFILING_TIMER(timer, "test.macro_timer");
            VELMOR_PROFILING_COUNTER("test.macro_counter", 2);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back(work);
    // The totals may be read only after the join, when the last timers have gone out of scope and
    // reported.
    for (std::thread& t : threads)
        t.join();

    auto system = ProfilingSystem::getInstance().lock();
    EXPECT_EQ(system->getLabelCallCount("test.macro_timer", true), 400u);
    EXPECT_EQ(system->getLabelCallCount("test.macro_counter", true), 400u);
    EXPECT_EQ(system->getLabelValue("test.macro_counter", true), 800u);
}
