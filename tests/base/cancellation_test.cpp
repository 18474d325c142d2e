/*
 * Checks the time-out handler and the slot that holds the current cancellation handler of a
 * thread. The exact time limit is tested through a rule that takes the elapsed time as a number,
 * while the other tests use a real clock with limits either very short or far too long to be
 * reached. Polling changes state: each cancelled poll appends to the message. The slot tests
 * expect to find the slot empty and leave it empty again.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "base/cancellation_handler.h"

using namespace velmor;

namespace
{
    // Exposes the clock-free time rule, so that boundaries are tested without sleeping.
    struct TimeRule : TimeoutCancellationHandler
    {
        using TimeoutCancellationHandler::_isOverTime;
    };

    void sleepMs(int ms)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

    // Waits until the handler reports cancellation; generous, so a loaded machine only slows it.
    bool becomesCancelled(TimeoutCancellationHandler& handler)
    {
        // Waits up to about 5 seconds. It returns at the first cancelled poll, so the handler has
        // appended its sentence exactly once, and the message tests depend on that.
        for (int i = 0; i < 500; i++)
        {
            if (handler.isCancelled())
                return true;
            sleepMs(10);
        }
        return false;
    }

    // A minimal handler for the slot tests, where just the identity of the object matters.
    struct NeverCancelled : CancellationHandler
    {
        bool isCancelled() override
        {
            return false;
        }
        const char* cancelledRequestMessage() override
        {
            return "";
        }
    };
}

TEST(TimeoutCancellation, NeedsStrictlyMoreThanTheTimeOutInWholeMilliseconds)
{
    // Elapsed time is cut to whole milliseconds and must then exceed the limit. With a limit of
    // 100, 100999999 ns counts as 100 and is not over, while 101000000 ns counts as 101 and is. A
    // limit of zero or less is never over.
    struct Case
    {
        long long elapsedNs;
        int timeoutMs;
        bool cancelled;
    };
    const Case cases[] = {
        {0, 100, false},
        {100000000, 100, false},
        {100900000, 100, false},
        {100999999, 100, false},
        {101000000, 100, true},
        {5900000, 5, false},
        {6000000, 5, true},
        {1000000000000LL, 0, false},
        {1000000000000LL, -1, false},
        {1000000000000LL, -1000, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TimeRule::_isOverTime(c.elapsedNs, c.timeoutMs), c.cancelled)
            << c.elapsedNs << " ns against " << c.timeoutMs << " ms";
}

TEST(TimeoutCancellation, ZeroOrNegativeTimeOutNeverCancels)
{
    for (int timeout : {0, -1, -100})
    {
        TimeoutCancellationHandler handler(timeout);
        // After 5 ms a plain comparison would report each of these limits as exceeded, so this
        // shows that they switch the time-out off.
        sleepMs(5);
        EXPECT_FALSE(handler.isCancelled());
        EXPECT_STREQ(handler.cancelledRequestMessage(), "");
    }
}

TEST(TimeoutCancellation, ReportsAndAppendsTheSentenceOnEachCancelledPoll)
{
    // 100 seconds, far longer than the test runs, so this poll must not cancel.
    TimeoutCancellationHandler handler(100000);
    EXPECT_FALSE(handler.isCancelled());
    EXPECT_STREQ(handler.cancelledRequestMessage(), "");

    handler.reset(1);
    ASSERT_TRUE(becomesCancelled(handler));
    EXPECT_STREQ(handler.cancelledRequestMessage(), "The operation timed out: 1 ms");

    // Another cancelled poll appends the sentence again, with no separator. A caller that wants it
    // once has to stop polling after the first true.
    EXPECT_TRUE(handler.isCancelled());
    EXPECT_STREQ(handler.cancelledRequestMessage(), "The operation timed out: 1 msThe operation timed out: 1 ms");
}

TEST(TimeoutCancellation, ResetRestartsTheClockAndKeepsTheMessage)
{
    TimeoutCancellationHandler handler(1);
    ASSERT_TRUE(becomesCancelled(handler));
    // Kept as a string of its own, because later polls change the handler's message.
    std::string before = handler.cancelledRequestMessage();

    handler.reset(100000);
    EXPECT_FALSE(handler.isCancelled());
    EXPECT_EQ(std::string(handler.cancelledRequestMessage()), before);

    // The new limit applies to the time since this call, and its sentence is added after the old
    // one, which reset() did not clear.
    handler.reset(2);
    ASSERT_TRUE(becomesCancelled(handler));
    EXPECT_EQ(std::string(handler.cancelledRequestMessage()), before + "The operation timed out: 2 ms");
}

TEST(TimeoutCancellation, CopyKeepsMessageTimeOutAndStart)
{
    TimeoutCancellationHandler handler(1);
    ASSERT_TRUE(becomesCancelled(handler));
    TimeoutCancellationHandler copy(handler);
    // Read before the copy is polled, so this text can only have come from the original.
    EXPECT_STREQ(copy.cancelledRequestMessage(), "The operation timed out: 1 ms");
    // True at the first poll because the start time was copied too; a restarted clock might not
    // have passed 1 ms yet.
    EXPECT_TRUE(copy.isCancelled());

    TimeoutCancellationHandler longOne(100000);
    TimeoutCancellationHandler longCopy(longOne);
    EXPECT_FALSE(longCopy.isCancelled());
}

TEST(CurrentCancellationHandler, ResetReturnsThePreviousHandler)
{
    EXPECT_FALSE(getCancellationHandler());
    // Both functions return a reference to the same slot, hence the comparison of addresses.
    EXPECT_EQ(&getCancellationHandler(), &CancellationHandler::cancellation_handler());

    auto first = std::make_shared<NeverCancelled>();
    auto second = std::make_shared<TimeoutCancellationHandler>(0);
    EXPECT_FALSE(resetCancellationHandler(first));
    EXPECT_EQ(getCancellationHandler().get(), first.get());

    // A computation copies the handler when it starts and keeps it whatever happens later.
    std::shared_ptr<CancellationHandler> running = getCancellationHandler();
    EXPECT_EQ(resetCancellationHandler(second).get(), first.get());
    EXPECT_EQ(getCancellationHandler().get(), second.get());

    // Passing nullptr empties the slot and still returns the handler that was in it.
    EXPECT_EQ(resetCancellationHandler(nullptr).get(), second.get());
    EXPECT_FALSE(getCancellationHandler());
    EXPECT_EQ(running.get(), first.get());
}

TEST(CurrentCancellationHandler, EachThreadHasItsOwnSlot)
{
    ScopedCancellationHandler guard(std::make_shared<TimeoutCancellationHandler>(0));
    bool emptyOnNewThread = false;
    // The new thread starts with an empty slot although this one has a handler. join() comes
    // before the flag is read, so the two threads do not race on it.
    std::thread other([&] { emptyOnNewThread = !getCancellationHandler(); });
    other.join();
    EXPECT_TRUE(emptyOnNewThread);
    EXPECT_TRUE(getCancellationHandler());
}

TEST(ScopedCancellationHandler, GuardsDoNotNest)
{
    auto outer = std::make_shared<TimeoutCancellationHandler>(0);
    auto inner = std::make_shared<TimeoutCancellationHandler>(0);
    {
        ScopedCancellationHandler outerGuard(outer);
        EXPECT_EQ(getCancellationHandler().get(), outer.get());
        {
            ScopedCancellationHandler innerGuard(inner);
            EXPECT_EQ(getCancellationHandler().get(), inner.get());
        }
        // The end of the inner guard empties the slot and does not restore the outer handler. Code
        // in the rest of the outer scope therefore runs without one.
        EXPECT_FALSE(getCancellationHandler());
    }
    EXPECT_FALSE(getCancellationHandler());
    // The slot released its reference; only the test holds the handlers now.
    EXPECT_EQ(outer.use_count(), 1);
    EXPECT_EQ(inner.use_count(), 1);
}
