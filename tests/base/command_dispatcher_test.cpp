/*
 * Exercises the semaphore, the message exchange and the command dispatcher with real threads. For
 * the dispatcher, a stub hands out the numbers from 0 up, its commands square them, and the result
 * handler collects the answers along with evidence of which thread and session produced them. A
 * test first sets the fault and delay fields, then calls start() to reset the per-run records,
 * then run() with a thread count, and finally reads the public fields. Where one worker has to be
 * stalled until another waits, the tests watch a process-wide profiling counter instead of relying
 * on a fixed sleep.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "base/cancellation_handler.h"
#include "base/command_dispatcher.h"
#include "base/os_sync.h"
#include "base/os_thread.h"
#include "base/profiling_system.h"
#include "base/session_id.h"

using namespace velmor;

namespace
{
    VELMOR_DECLARE_ERROR(WorkError, "work: ");

    // TOOLKIT makes the stub throw WorkError and FOREIGN a std::runtime_error. In threaded runs
    // the difference shows in the text: the toolkit message survives, the foreign one becomes
    // "Unknown exception".
    enum class Failure
    {
        NONE,
        TOOLKIT,
        FOREIGN
    };

    void sleepMs(int ms)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }

    // The counter belongs to the process and keeps growing across tests, so callers read a base
    // value before the run and compare against that. The label is a lookup key: its spelling has
    // to stay exactly as it is counted.
    unsigned long long suspendCount()
    {
        return ProfilingSystem::getInstance().lock()->getLabelCallCount("dispatcher.syspend_count", true);
    }

    // Waits (at most ~20 s, so that a broken dispatcher fails instead of hanging) until a
    // worker has been told to wait for the ordered window.
    void waitForSuspension(unsigned long long before)
    {
        // Giving up after 20000 rounds reports nothing here; the caller's own check of the count
        // has to show that no suspension came.
        for (int i = 0; i < 20000 && suspendCount() == before; i++)
            sleepMs(1);
    }

    // Both numbers rest at -1 because that pair fails the check in _handleResult: the square of -1
    // is 1, not -1. A result that is handled without having been filled is therefore noticed. The
    // other fields need no reset, as each successful execute() overwrites them.
    struct NumberResult : OsCommandResult
    {
        int value = -1;
        int square = -1;
        unsigned long long session = 0;
        bool hadHandler = false;
        std::thread::id executedOn;

        void clear() override
        {
            value = -1;
            square = -1;
        }
    };

    // Carries its own copy of the fault and delay settings, written by _setupCommand, so execute()
    // does not have to reach into the dispatcher from a worker thread. An index of -1 switches a
    // setting off, since the numbers handed out start at 0.
    struct NumberCommand : OsCommand
    {
        int value = -1;
        int failAt = -1;
        Failure failure = Failure::NONE;
        int slowIndex = -1;
        unsigned long long suspendBase = 0;

        void clear() override
        {
            value = -1;
        }

        void execute(OsCommandResult& result) override
        {
            // The delay comes before the failure check so that one command can do both: with
            // slowIndex and failAt at 0, command 0 waits until the other worker is suspended and
            // then throws.
            if (value == slowIndex)
                waitForSuspension(suspendBase);
            // With failure left at NONE a matching index has no effect, and the command goes on to
            // compute its result.
            if (value == failAt)
            {
                if (failure == Failure::TOOLKIT)
                    throw WorkError("command %d failed", value);
                if (failure == Failure::FOREIGN)
                    throw std::runtime_error("not a toolkit error");
            }
            NumberResult& out = static_cast<NumberResult&>(result);
            out.value = value;
            out.square = value * value;
            // Session, handler and thread id are read here, inside execute(), so that they
            // describe the thread that ran the command; in _handleResult they would describe the
            // calling thread.
            out.session = _SIDManager::getInst().getSessionId();
            out.hadHandler = static_cast<bool>(getCancellationHandler());
            out.executedOn = std::this_thread::get_id();
        }
    };

    // Hands out the numbers 0 .. count-1 and records what the dispatching side sees.
    class NumberDispatcher : public OsCommandDispatcher
    {
    public:
        // With handlingOrder 1 the tests expect results in the order of the numbers, with 0 in any
        // order. sameSession decides whether workers see the caller's session id.
        NumberDispatcher(int handlingOrder, bool sameSession) : OsCommandDispatcher(handlingOrder, sameSession)
        {
        }

        // Needed before each run, because _next stays at the end of the previous one. The
        // allocation counts, creationNumbers, thread counters and flags are left alone, so they
        // add up over several runs of one object; the tests on reuse depend on that.
        void start(int count)
        {
            _count = count;
            _next = 0;
            handled.clear();
            executedOn.clear();
            sessions.clear();
        }

        // The settings below are off at -1, which matches neither a number handed out nor a count
        // of handled results.
        int failAt = -1;
        Failure failure = Failure::NONE;
        int handleFailAt = -1;
        Failure handleFailure = Failure::NONE;
        int setupFailAt = -1;
        int terminateAfter = -1;
        int slowIndex = -1;
        unsigned long long suspendBase = 0;

        std::vector<int> handled;
        std::set<std::thread::id> executedOn;
        std::set<unsigned long long> sessions;
        // Taken when the object is constructed, so the dispatcher has to be built on the same
        // thread that later calls run().
        std::thread::id mainThread = std::this_thread::get_id();
        bool foreignThreadSeen = false;
        bool workerHadHandler = false;
        bool wrongResult = false;
        int commandsAllocated = 0;
        int resultsAllocated = 0;
        std::vector<int> creationNumbers;
        // Atomic because several workers may pass through the thread hooks at once. The plain
        // counters and containers above rely on the other hooks staying on the calling thread,
        // which _noteThread() checks.
        std::atomic<int> threadStarts{0};
        std::atomic<int> threadEnds{0};

    protected:
        std::unique_ptr<OsCommand> _allocateCommand() override
        {
            _noteThread();
            commandsAllocated++;
            return std::unique_ptr<OsCommand>(new NumberCommand());
        }

        std::unique_ptr<OsCommandResult> _allocateResult() override
        {
            _noteThread();
            resultsAllocated++;
            return std::unique_ptr<OsCommandResult>(new NumberResult());
        }

        bool _setupCommand(OsCommand& command) override
        {
            _noteThread();
            // Returning false tells the dispatcher that there is no more work. This test comes
            // first, so a setupFailAt at or beyond the count has no effect.
            if (_next >= _count)
                return false;
            if (_next == setupFailAt)
                throw WorkError("no setup for %d", _next);
            NumberCommand& c = static_cast<NumberCommand&>(command);
            // Noted at each hand-out, not at each allocation, so a reused object repeats its
            // number: 25 commands through a single object leave 25 entries, all 0.
            creationNumbers.push_back(c.creationNumber);
            // Every setting is written again each time, because a pooled command may still hold
            // those of an earlier run, and clear() resets just the value.
            c.value = _next++;
            c.failAt = failAt;
            c.failure = failure;
            c.slowIndex = slowIndex;
            c.suspendBase = suspendBase;
            return true;
        }

        void _handleResult(OsCommandResult& result) override
        {
            _noteThread();
            NumberResult& r = static_cast<NumberResult&>(result);
            if (r.square != r.value * r.value)
                wrongResult = true;
            // Recorded before the failure and terminate checks, so the number that triggers either
            // of them is itself part of handled. With terminateAfter at 10 the tenth entry is
            // already stored when terminate() is called.
            handled.push_back(r.value);
            executedOn.insert(r.executedOn);
            sessions.insert(r.session);
            workerHadHandler = workerHadHandler || r.hadHandler;
            // Unlike execute(), a match here throws whatever the kind: anything but TOOLKIT, NONE
            // included, ends in the runtime_error.
            if (r.value == handleFailAt)
            {
                if (handleFailure == Failure::TOOLKIT)
                    throw WorkError("handling %d failed", r.value);
                throw std::runtime_error("not a toolkit error");
            }
            if (static_cast<int>(handled.size()) == terminateAfter)
                terminate();
        }

        void _onThreadStart() override
        {
            threadStarts++;
        }

        void _onThreadEnd() override
        {
            threadEnds++;
        }

    private:
        void _noteThread()
        {
            if (std::this_thread::get_id() != mainThread)
                foreignThreadSeen = true;
        }

        int _count = 0;
        int _next = 0;
    };

    // Gives 0 to n-1, the exact sequence an ordered run of n commands must handle; n = 0 gives an
    // empty list.
    std::vector<int> range(int n)
    {
        std::vector<int> v;
        for (int i = 0; i < n; i++)
            v.push_back(i);
        return v;
    }

    // Drops order and also duplicates, so a number handled twice stays hidden unless the size of
    // the original vector is checked as well.
    std::set<int> asSet(const std::vector<int>& v)
    {
        return std::set<int>(v.begin(), v.end());
    }

    // True when Wait() blocked until another Post(); consumes that post.
    bool waitBlocks(OsSemaphore& semaphore)
    {
        std::atomic<bool> done(false);
        std::thread waiter([&] {
            semaphore.Wait();
            done = true;
        });
        // Gives the waiter time to get through Wait() if the count allows it. A waiter that has
        // not finished by then is taken to be blocked.
        sleepMs(30);
        bool blocked = !done;
        // Posted in either case, since join() would hang on a blocked waiter. If the waiter had
        // already passed, this post stays on the semaphore.
        semaphore.Post();
        waiter.join();
        return blocked;
    }
}

TEST(OsSemaphore, ClampsCountAndCeilingAndDropsPostsAtTheCeiling)
{
    // The start count 5 is cut to the ceiling 2, so two waits pass and the third blocks.
    OsSemaphore twoOfFive(5, 2);
    twoOfFive.Wait();
    twoOfFive.Wait();
    EXPECT_TRUE(waitBlocks(twoOfFive));

    // The start count -3 is raised to 0, as one post is enough to free the waiter. The ceiling 0
    // is raised to 1: of the two posts below one is kept, so one Wait() passes and the next
    // blocks.
    OsSemaphore negative(-3, 0);
    EXPECT_TRUE(waitBlocks(negative));
    negative.Post();
    negative.Post();
    negative.Wait();
    EXPECT_TRUE(waitBlocks(negative));
}

// Polling takers race the posters for the count: every post is taken once, none twice.
TEST(OsSemaphore, PollingTakersAndPostersKeepTheCount)
{
    constexpr int PER_THREAD = 20000;
    // The ceiling lies far above the 40000 posts made here, so none is dropped for reaching it and
    // the sums must balance.
    OsSemaphore semaphore(0, 1 << 30);
    semaphore.setPolling(true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; t++)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < PER_THREAD; i++)
                semaphore.Post();
        });
        threads.emplace_back([&] {
            for (int i = 0; i < PER_THREAD; i++)
                semaphore.Wait();
        });
    }
    // Two posters and two takers move 20000 each. A lost post would leave a taker waiting and this
    // loop stuck; a post taken twice would leave one over, which the check below would find.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(waitBlocks(semaphore));
}

TEST(OsMessageExchange, SenderReturnsOnlyAfterTheMessageWasRead)
{
    OsMessageExchange channel;
    std::atomic<bool> sent(false);
    int payload = 42;
    std::thread sender([&] {
        channel.send(3, &payload);
        sent = true;
    });
    // Long enough for the sender to be inside send(); sent must still be false because nobody has
    // received yet.
    sleepMs(30);
    EXPECT_FALSE(sent);
    int code = 0;
    void* data = nullptr;
    channel.receive(code, &data);
    sender.join();
    EXPECT_TRUE(sent);
    EXPECT_EQ(code, 3);
    EXPECT_EQ(data, &payload);
}

// Messages answered at once (taken while the receiver still polls) and after a pause
// (taken by a sleeping receiver) arrive intact and in order, with what the sender wrote
// before it sent.
TEST(OsMessageExchange, CarriesEveryMessageOfAPingPongWhetherTheReceiverPollsOrSleeps)
{
    for (const bool polling : {false, true})
    {
        OsMessageExchange there;
        OsMessageExchange back;
        there.setPolling(polling);
        back.setPolling(polling);
        constexpr int MESSAGES = 2000;
        // Plain ints without a lock: the echo thread may read a slot just because receive()
        // returns after the matching send(), so the test also covers the visibility of earlier
        // writes.
        std::vector<int> written(MESSAGES, 0);
        std::thread echo([&] {
            for (int i = 0; i < MESSAGES; i++)
            {
                int code = -1;
                void* data = nullptr;
                there.receive(code, &data);
                const int* slot = static_cast<const int*>(data);
                back.send(code == i && *slot == i * 7 ? 1 : 0, nullptr);
            }
        });
        int good = 0;
        for (int i = 0; i < MESSAGES; i++)
        {
            // At messages 0, 500, 1000 and 1500 the pause leaves the echo thread waiting long
            // enough to stop polling and sleep.
            if (i % 500 == 0)
                sleepMs(5);
            written[i] = i * 7;
            there.send(i, &written[i]);
            int answer = 0;
            // Waiting for the answer keeps a single message in flight. Each answer is 1 for an
            // intact message and 0 otherwise, so the sum must equal MESSAGES.
            back.receive(answer, nullptr);
            good += answer;
        }
        echo.join();
        EXPECT_EQ(good, MESSAGES) << polling;
    }
}

TEST(OsCommandDispatcher, WorkerCountFollowsTheHardware)
{
    struct Case
    {
        int requested;
        int hardware;
        int workers;
    };
    // Requests of 0 or more are taken as they are, whatever the hardware. The negative rows fit
    // hardware * 3 / 2 + 1 in integer arithmetic: 8 gives 13, 4 gives 7, 1 gives 2 and an unknown
    // count of 0 still gives 1.
    const Case cases[] = {{-1, 0, 1}, {-1, 1, 2}, {-1, 4, 7}, {-1, 8, 13}, {-5, 2, 4}, {0, 8, 0}, {3, 8, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(osWorkerThreadCount(c.requested, c.hardware), c.workers) << c.requested << "/" << c.hardware;

    NumberDispatcher dispatcher(0, false);
    dispatcher.start(50);
    dispatcher.run(-1);
    int expected = osWorkerThreadCount(-1, osHardwareThreadCount());
    EXPECT_EQ(dispatcher.threadStarts.load(), expected);
    EXPECT_EQ(dispatcher.threadEnds.load(), expected);
    EXPECT_EQ(asSet(dispatcher.handled), asSet(range(50)));
}

TEST(OsCommandDispatcher, SequentialModeRunsInOrderOnTheCallingThreadWithOneObjectEach)
{
    NumberDispatcher dispatcher(0, true);
    for (int round = 0; round < 2; round++)
    {
        dispatcher.start(25);
        dispatcher.run(0);
        EXPECT_EQ(dispatcher.handled, range(25));
        EXPECT_EQ(dispatcher.executedOn, std::set<std::thread::id>{std::this_thread::get_id()});
        // The count runs over both rounds, so 1 in the second round also shows that the object was
        // reused.
        EXPECT_EQ(dispatcher.commandsAllocated, 1);
        EXPECT_EQ(dispatcher.resultsAllocated, 1);
        EXPECT_EQ(dispatcher.threadStarts.load(), 0);
    }
    EXPECT_EQ(asSet(dispatcher.creationNumbers), std::set<int>{0});
}

TEST(OsCommandDispatcher, ThreadedModesHandleEveryResultOnceOnTheCallingThread)
{
    struct Case
    {
        int handlingOrder;
        int threads;
        int commands;
    };
    // The columns are handling order, threads and commands. The last two rows start workers that
    // find nothing to do, in both orders.
    const Case cases[] = {{0, 1, 10}, {0, 4, 3000}, {1, 3, 2000}, {1, 8, 300}, {0, 2, 0}, {1, 2, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "order " << c.handlingOrder << ", threads " << c.threads);
        NumberDispatcher dispatcher(c.handlingOrder, false);
        dispatcher.start(c.commands);
        dispatcher.run(c.threads);

        if (c.handlingOrder == 1)
            EXPECT_EQ(dispatcher.handled, range(c.commands));
        else
            EXPECT_EQ(asSet(dispatcher.handled), asSet(range(c.commands)));
        // Together with the comparison above this rules out duplicates, which the set comparison
        // alone would let through.
        EXPECT_EQ(static_cast<int>(dispatcher.handled.size()), c.commands);
        EXPECT_FALSE(dispatcher.wrongResult);
        EXPECT_FALSE(dispatcher.foreignThreadSeen);
        EXPECT_EQ(dispatcher.executedOn.count(std::this_thread::get_id()), 0u);
        EXPECT_EQ(dispatcher.threadStarts.load(), c.threads);
        EXPECT_EQ(dispatcher.threadEnds.load(), c.threads);
        // Objects are pooled: one per command in flight at most.
        EXPECT_LE(dispatcher.commandsAllocated, c.threads + 1);
    }
}

TEST(OsCommandDispatcher, OrderedModeParksResultsAndSuspendsWorkersBeyondTheWindow)
{
    // Command 0 holds one worker until the other has been told to wait with result 1000.
    NumberDispatcher dispatcher(1, false);
    dispatcher.slowIndex = 0;
    // Has to be read before run(): a suspension that happened earlier would otherwise count as
    // part of the base, and command 0 would wait out its full time limit.
    dispatcher.suspendBase = suspendCount();
    dispatcher.start(1500);
    dispatcher.run(2);

    EXPECT_EQ(dispatcher.handled, range(1500));
    EXPECT_EQ(suspendCount(), dispatcher.suspendBase + 1);
}

TEST(OsCommandDispatcher, FirstFailureStopsTheRunAndIsRethrownAsPlainException)
{
    struct Case
    {
        int threads;
        int handlingOrder;
        bool inHandler;
        Failure failure;
        const char* message;
    };
    const Case cases[] = {
        {4, 0, false, Failure::TOOLKIT, "work: command 37 failed"},
        {4, 1, false, Failure::TOOLKIT, "work: command 37 failed"},
        {3, 0, false, Failure::FOREIGN, "Unknown exception"},
        {2, 0, true, Failure::TOOLKIT, "work: handling 37 failed"},
        {2, 1, true, Failure::FOREIGN, "Unknown exception"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        NumberDispatcher dispatcher(c.handlingOrder, false);
        if (c.inHandler)
        {
            dispatcher.handleFailAt = 37;
            dispatcher.handleFailure = c.failure;
        }
        else
        {
            dispatcher.failAt = 37;
            dispatcher.failure = c.failure;
        }
        dispatcher.start(2000);
        try
        {
            dispatcher.run(c.threads);
            ADD_FAILURE() << "run() did not throw";
        }
        catch (Exception& e)
        {
            EXPECT_STREQ(e.message(), c.message);
            // The catch would accept a derived WorkError too, so the exact type is compared: a
            // threaded run passes on the text but not the class.
            EXPECT_TRUE(typeid(e) == typeid(Exception));
        }
        // By the time run() throws, every worker must have ended; otherwise workers could still
        // use a dispatcher that is about to be destroyed.
        EXPECT_EQ(dispatcher.threadEnds.load(), c.threads);
        EXPECT_LT(dispatcher.handled.size(), 2000u);
        EXPECT_NO_THROW(dispatcher.finish());
    }
}

TEST(OsCommandDispatcher, SequentialFailurePropagatesAsThrown)
{
    NumberDispatcher dispatcher(0, false);
    dispatcher.failAt = 3;
    dispatcher.failure = Failure::TOOLKIT;
    dispatcher.start(10);
    // Without workers the error keeps its own class, unlike in the threaded runs. Numbers 0, 1 and
    // 2 are handled before command 3 throws.
    EXPECT_THROW(dispatcher.run(0), WorkError);
    EXPECT_EQ(dispatcher.handled, range(3));
}

TEST(OsCommandDispatcher, OrderedFailureReleasesWorkersWaitingForTheWindow)
{
    // Command 0 fails only after the other worker waits for the window that command 0
    // would have moved: that worker must still be released, and the run must end.
    NumberDispatcher dispatcher(1, false);
    dispatcher.slowIndex = 0;
    dispatcher.failAt = 0;
    dispatcher.failure = Failure::TOOLKIT;
    dispatcher.suspendBase = suspendCount();
    dispatcher.start(3000);
    EXPECT_THROW(dispatcher.run(2), Exception);
    EXPECT_GT(suspendCount(), dispatcher.suspendBase);
    // Ordered handling has to begin with result 0, which never comes, so the results already
    // computed by the other worker must not be handled.
    EXPECT_TRUE(dispatcher.handled.empty());
    EXPECT_EQ(dispatcher.threadEnds.load(), 2);

    // Results parked by the failed run must not be taken for the next run's.
    dispatcher.failAt = -1;
    dispatcher.slowIndex = -1;
    dispatcher.start(50);
    dispatcher.run(2);
    EXPECT_EQ(dispatcher.handled, range(50));
    EXPECT_FALSE(dispatcher.wrongResult);
}

TEST(OsCommandDispatcher, SetupFailureLeavesNoWorkerBehind)
{
    for (int order : {0, 1})
    {
        NumberDispatcher dispatcher(order, false);
        dispatcher.setupFailAt = 100;
        dispatcher.start(1000);
        try
        {
            dispatcher.run(4);
            ADD_FAILURE() << "run() did not throw";
        }
        catch (WorkError& e)
        {
            // An error from _setupCommand reaches the caller as WorkError itself, whereas errors
            // from commands and from the result handler arrive as plain Exception.
            EXPECT_STREQ(e.message(), "work: no setup for 100");
        }
        EXPECT_EQ(dispatcher.threadEnds.load(), 4);
        EXPECT_NO_THROW(dispatcher.finish());
    }
}

TEST(OsCommandDispatcher, NoWorkSendsEveryWorkerAwayWithoutHandling)
{
    NumberDispatcher dispatcher(0, false);
    dispatcher.start(0);
    dispatcher.run(5);
    EXPECT_TRUE(dispatcher.handled.empty());
    EXPECT_EQ(dispatcher.threadStarts.load(), 5);
    EXPECT_EQ(dispatcher.threadEnds.load(), 5);
}

TEST(OsCommandDispatcher, TerminateStopsHandingOutAndHandling)
{
    for (int order : {0, 1})
    {
        NumberDispatcher dispatcher(order, false);
        dispatcher.terminateAfter = 10;
        // Far more work than could be handled by accident, so a size of exactly 10 shows that
        // results still under way at terminate() were discarded.
        dispatcher.start(100000);
        dispatcher.run(3);
        EXPECT_EQ(dispatcher.handled.size(), 10u);
        EXPECT_EQ(dispatcher.threadEnds.load(), 3);

        // terminate() does not outlive the run.
        dispatcher.terminateAfter = -1;
        dispatcher.start(20);
        dispatcher.run(2);
        EXPECT_EQ(dispatcher.handled.size(), 20u);
    }
}

TEST(OsCommandDispatcher, WorkersAdoptTheSessionIdButNotTheCancellationHandler)
{
    struct Case
    {
        bool sameSession;
        unsigned long long expected;
    };
    // Without adoption a worker reports session 0 although the calling thread has 4242 set.
    const Case cases[] = {{true, 4242}, {false, 0}};
    _SIDManager::getInst().setSessionId(4242);
    ScopedCancellationHandler guard(std::make_shared<TimeoutCancellationHandler>(100000));
    for (const Case& c : cases)
    {
        NumberDispatcher dispatcher(0, c.sameSession);
        dispatcher.start(200);
        dispatcher.run(3);
        EXPECT_EQ(dispatcher.sessions, std::set<unsigned long long>{c.expected});
        EXPECT_FALSE(dispatcher.workerHadHandler);
    }
    // The session manager is shared, so the id is put back to 0 for tests that run later on this
    // thread.
    _SIDManager::getInst().setSessionId(0);
}

TEST(OsCommandDispatcher, LaterRunsRestartNumberingAndReuseObjects)
{
    NumberDispatcher dispatcher(0, false);
    dispatcher.start(500);
    dispatcher.run(3);
    int commands = dispatcher.commandsAllocated;
    int results = dispatcher.resultsAllocated;

    dispatcher.start(500);
    dispatcher.run(3);
    EXPECT_EQ(asSet(dispatcher.handled), asSet(range(500)));
    // The count covers both runs, so the bound of one object per thread plus one holds only if the
    // second run reuses what the first allocated.
    EXPECT_LE(dispatcher.commandsAllocated, 3 + 1);
    EXPECT_GE(dispatcher.commandsAllocated, commands);
    EXPECT_LE(dispatcher.resultsAllocated, 3 + 1);
    EXPECT_GE(dispatcher.resultsAllocated, results);

    std::set<int> numbers = asSet(dispatcher.creationNumbers);
    EXPECT_EQ(numbers.count(0), 1u);
    // Creation numbers stay below the number of objects: with four commands allocated the highest
    // possible is 3, even after 1000 hand-outs.
    EXPECT_LT(*numbers.rbegin(), dispatcher.commandsAllocated);
}
