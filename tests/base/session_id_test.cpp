/*
 * Exercises the one _SIDManager of the process, which hands out session ids from a shared counter
 * and keeps a current id separately for each thread. The tests run against the same manager, so
 * state carries over between them: the first needs a counter that is still untouched, while the
 * last compares ids just with each other.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "base/session_id.h"

using namespace velmor;

TEST(SessionId, IdsStartAtOneAndGrowByOne)
{
    // This test program allocates nothing before this test runs.
    _SIDManager& manager = _SIDManager::getInst();
    // Fails if another test allocates first, so this test has to stay ahead of the concurrent one.
    EXPECT_EQ(manager.allocSessionId(), 1u);
    EXPECT_EQ(manager.allocSessionId(), 2u);
    EXPECT_EQ(&manager, &_SIDManager::getInst());
}

TEST(SessionId, CurrentIdBelongsToTheThreadAlone)
{
    _SIDManager& manager = _SIDManager::getInst();
    // Starts at 99 so that the expected 0 must have been written by the thread.
    unsigned long long seenOnFreshThread = 99;
    unsigned long long seenAfterSet = 0;
    std::thread other([&] {
        seenOnFreshThread = manager.getSessionId();
        manager.setSessionId(7);
        seenAfterSet = manager.getSessionId();
    });
    other.join();
    EXPECT_EQ(seenOnFreshThread, 0u);
    EXPECT_EQ(seenAfterSet, 7u);
    EXPECT_EQ(manager.getSessionId(), 0u);

    manager.setSessionId(12345);
    EXPECT_EQ(manager.getSessionId(), 12345u);
    // Releasing an id does not reset the thread's current id, which still reads 12345.
    manager.releaseSessionId(12345);
    EXPECT_EQ(manager.getSessionId(), 12345u);
    // Puts the main thread back to 0, the value the check above expects when the test is repeated.
    manager.setSessionId(0);
}

TEST(SessionId, ConcurrentAllocationsAreUnique)
{
    const int threads = 4;
    const int perThread = 1000;
    std::vector<std::vector<unsigned long long>> ids(threads);
    std::vector<std::thread> workers;
    // Each worker appends to its own inner vector and the outer one never grows, so no lock is
    // needed.
    for (int t = 0; t < threads; t++)
        workers.emplace_back([&ids, t] {
            for (int i = 0; i < perThread; i++)
                ids[t].push_back(_SIDManager::getInst().allocSessionId());
        });
    for (std::thread& w : workers)
        w.join();

    std::set<unsigned long long> all;
    for (const auto& list : ids)
        all.insert(list.begin(), list.end());
    // A set drops duplicates, so one id handed out twice would leave fewer than 4000.
    EXPECT_EQ(all.size(), static_cast<size_t>(threads * perThread));
    EXPECT_EQ(all.count(0), 0u);
}
