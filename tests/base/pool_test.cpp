/*
 * Exercises the slot pool through its public calls: the numbers add() hands out, reuse of freed
 * slots, index checks, iteration and clear(). usedSlots() turns an iteration into a vector and
 * errorOf() turns a thrown Exception into its text, so both can be compared by plain equality.
 * Tests build their own pools and share no state.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/obj_pool.h"
#include "base/pool.h"

using namespace velmor;

namespace
{
    std::vector<int> usedSlots(const Pool<int>& pool)
    {
        std::vector<int> slots;
        for (int i = pool.begin(); i != pool.end(); i = pool.next(i))
            slots.push_back(i);
        return slots;
    }

    std::string errorOf(const std::function<void()>& action)
    {
        try
        {
            action();
        }
        catch (const Exception& e)
        {
            return e.message();
        }
        return "no error";
    }
}

TEST(Pool, ReusesFreedSlotsLastFreedFirst)
{
    Pool<int> pool;
    EXPECT_EQ(pool.add(), 0);
    EXPECT_EQ(pool.add(), 1);
    EXPECT_EQ(pool.add(), 2);
    // Slots are freed in the order 1, 0, so the next two additions get 0 and then 1. The free list
    // is empty by then, and the third addition opens new slot 3.
    pool.remove(1);
    pool.remove(0);
    EXPECT_EQ(pool.size(), 1);
    EXPECT_EQ(pool.add(), 0);
    EXPECT_EQ(pool.add(), 1);
    EXPECT_EQ(pool.add(), 3);
    EXPECT_EQ(pool.size(), 4);
}

TEST(Pool, KeepsElementsAtStableIndices)
{
    Pool<int> pool;
    // Index i holds i * 10, so slot 7 must still read 70 after the pool has grown to 100 slots and
    // its even neighbours are gone.
    for (int i = 0; i < 100; i++)
        pool.at(pool.add()) = i * 10;
    for (int i = 0; i < 100; i += 2)
        pool.remove(i);
    for (int i = 1; i < 100; i += 2)
        EXPECT_EQ(pool[i], i * 10);
}

TEST(Pool, ReportsMisuseWithItsMessages)
{
    struct Case
    {
        const char* name;
        std::function<void(Pool<int>&)> action;
        const char* expected;
    };
    // The pool under test has slots 0 and 2 in use and slot 1 free.
    const Case cases[] = {
        {"at of a removed slot", [](Pool<int>& p) { p.at(1); }, "pool: access to unused element 1"},
        {"second removal", [](Pool<int>& p) { p.remove(1); }, "pool: trying to remove unused element #1"},
        {"at beyond the pool", [](Pool<int>& p) { p.at(5); }, "array: invalid index 5 (size=3)"},
        {"remove beyond the pool", [](Pool<int>& p) { p.remove(-1); }, "array: invalid index -1 (size=3)"},
        {"hasElement beyond the pool", [](Pool<int>& p) { p.hasElement(3); }, "array: invalid index 3 (size=3)"},
    };
    for (const Case& c : cases)
    {
        // A fresh pool per case lets the checks below see only the effect of the refused call.
        Pool<int> pool;
        pool.add();
        pool.add();
        pool.add();
        pool.remove(1);
        EXPECT_EQ(errorOf([&] { c.action(pool); }), c.expected) << c.name;
        EXPECT_EQ(usedSlots(pool), std::vector<int>({0, 2})) << c.name << ": nothing changed";
        EXPECT_EQ(pool.size(), 2) << c.name;
    }
}

TEST(Pool, IteratesUsedSlotsInIndexOrder)
{
    Pool<int> pool;
    EXPECT_EQ(pool.begin(), pool.end());
    pool.add();
    pool.add();
    pool.add();
    pool.remove(1);
    EXPECT_EQ(usedSlots(pool), std::vector<int>({0, 2}));
    // end() counts slots, used or free: 3 here, although size() would be 2.
    EXPECT_EQ(pool.end(), 3);
    EXPECT_TRUE(pool.hasElement(2));
    EXPECT_FALSE(pool.hasElement(1));
}

TEST(Pool, ClearForgetsEverySlot)
{
    Pool<int> pool;
    pool.add();
    pool.add();
    pool.remove(0);
    pool.clear();
    EXPECT_EQ(pool.size(), 0);
    EXPECT_EQ(pool.end(), 0);
    EXPECT_EQ(pool.add(), 0) << "the free list is gone too";
}

TEST(ObjPool, BehavesLikePool)
{
    ObjPool<int> pool;
    pool.at(pool.add()) = 7;
    pool.at(pool.add()) = 8;
    // Slot 0 is handed out again while slot 1 keeps its 8.
    pool.remove(0);
    EXPECT_EQ(pool.add(), 0);
    EXPECT_EQ(pool.at(1), 8);
}
