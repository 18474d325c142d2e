/*
 * Checks a linked list whose elements live in a pool, either its own or one shared with other
 * lists. Elements are reached by the index that add returns, and walking goes from begin through
 * next to end. The tests compare that walk with expected values after removal, clearing and
 * destruction.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base/list.h"

using namespace velmor;

namespace
{
    std::vector<int> items(const List<int>& list)
    {
        std::vector<int> result;
        for (int i = list.begin(); i != list.end(); i = list.next(i))
            result.push_back(list.at(i));
        return result;
    }
}

TEST(List, UnlinksRemovedElements)
{
    struct Case
    {
        int removed; // position in insertion order
        std::vector<int> expected;
    };
    const Case cases[] = {
        {0, {20, 30}},
        {1, {10, 30}},
        {2, {10, 20}},
    };
    for (const Case& c : cases)
    {
        List<int> list;
        const int indices[] = {list.add(10), list.add(20), list.add(30)};
        EXPECT_EQ(items(list), std::vector<int>({10, 20, 30}));
        // The index comes from add, as a pool index need not equal the insertion position.
        list.remove(indices[c.removed]);
        EXPECT_EQ(items(list), c.expected) << c.removed;
        EXPECT_EQ(list.size(), 2);
        // After the last element goes, 20 must be the tail again, or 40 would be linked to a freed
        // element.
        list.add(40);
        std::vector<int> extended = c.expected;
        extended.push_back(40);
        EXPECT_EQ(items(list), extended) << "the tail is kept right after removal";
    }
}

TEST(List, RemovingEverythingEmptiesTheList)
{
    List<int> list;
    const int a = list.add(1);
    const int b = list.add(2);
    list.remove(b);
    list.remove(a);
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.begin(), list.end());
    list.add(3);
    EXPECT_EQ(items(list), std::vector<int>({3}));
}

TEST(List, SharedPoolKeepsOtherListsOnClear)
{
    Pool<List<int>::Elem> pool;
    List<int> first(pool);
    List<int> second(pool);
    for (int i = 0; i < 5; i++)
    {
        // Alternating adds mix both lists' elements in the pool, so clearing must follow the links
        // and free 5 of 10.
        first.add(i);
        second.add(100 + i);
    }
    first.clear();
    EXPECT_EQ(first.size(), 0);
    EXPECT_EQ(first.begin(), first.end());
    EXPECT_EQ(items(second), std::vector<int>({100, 101, 102, 103, 104}));
    EXPECT_EQ(pool.size(), 5) << "exactly the cleared list's elements were freed";
    {
        List<int> third(pool);
        third.add(7);
        EXPECT_EQ(pool.size(), 6);
    }
    EXPECT_EQ(pool.size(), 5) << "a destroyed list returns its elements";
}

TEST(List, UnusedElementAccessIsReported)
{
    List<int> list;
    const int index = list.add(1);
    list.remove(index);
    // A freed index throws and does not return the old value.
    EXPECT_THROW(list.at(index), PoolError);
    EXPECT_THROW(list.next(index), PoolError);
}
