/*
 * Exercises four small building blocks: a ring addressed by wrapped indices, a queue on such a
 * ring, a value that may be unset, and an array that recycles its objects. Each test builds its
 * own container, brings it to a limit (no length, full, empty, unset, past the end) and checks the
 * exception type, often with its exact text. The recycling test also compares addresses, because
 * keeping memory is part of what it verifies.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/cyclic_array.h"
#include "base/nullable.h"
#include "base/queue.h"
#include "base/reusable_obj_array.h"

using namespace velmor;

TEST(CyclicArray, AddressesIndicesModuloTheRingLength)
{
    CyclicArray<int> ring;
    EXPECT_THROW(ring.at(0), CyclicArrayError);
    try
    {
        ring.at(3);
    }
    catch (const CyclicArrayError& e)
    {
        EXPECT_STREQ(e.message(), "cyclic array: Zero length");
    }
    // The ring has length zero until this call, which is why both accesses above throw.
    ring.setSize(4);
    for (int i = 0; i < 4; i++)
        ring.at(i) = i * 10;

    struct Case
    {
        int index, expected;
    };
    // With length 4, index -1 wraps to slot 3 (30), -5 goes round once more to the same slot, and
    // 9 lands in slot 1 (10).
    const Case cases[] = {{-1, 30}, {-4, 0}, {-5, 30}, {4, 0}, {9, 10}, {2, 20}};
    for (const Case& c : cases)
        EXPECT_EQ(ring.at(c.index), c.expected) << c.index;
}

TEST(Queue, HoldsOneElementLessThanItsRing)
{
    Queue<int> queue;
    queue.setLength(4);
    EXPECT_TRUE(queue.isEmpty());
    // One round would not reach the end of the ring; nine pushes through four slots make the
    // positions wrap, and the queue must be empty again after each round.
    for (int round = 0; round < 3; round++)
    {
        queue.push(1);
        queue.push(2);
        queue.push(3);
        try
        {
            queue.push(4);
            // Reached if push() does not throw, so a missing exception is reported instead of
            // passing silently.
            ADD_FAILURE() << "a fourth push fits";
        }
        catch (const QueueError& e)
        {
            EXPECT_STREQ(e.message(), "queue: queue is full");
        }
        EXPECT_EQ(queue.pop(), 1);
        EXPECT_EQ(queue.pop(), 2);
        EXPECT_EQ(queue.pop(), 3);
        EXPECT_TRUE(queue.isEmpty()) << "round " << round;
    }
    try
    {
        queue.pop();
        ADD_FAILURE() << "pop of an empty queue";
    }
    catch (const QueueError& e)
    {
        EXPECT_STREQ(e.message(), "queue: queue is empty");
    }

    Queue<int> unsized;
    EXPECT_THROW(unsized.push(1), QueueError) << "a ring without slots has no room";
}

TEST(Nullable, NamesTheMissingVariable)
{
    struct Case
    {
        const char* name; // nullptr: never set
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, "Nullable: \"<Undefined>\" variable was not set"},
        {"bond length", "Nullable: \"bond length\" variable was not set"},
    };
    for (const Case& c : cases)
    {
        Nullable<float> value;
        // Without a name the message falls back to "<Undefined>".
        if (c.name != nullptr)
            value.setName(c.name);
        EXPECT_FALSE(value.hasValue());
        try
        {
            value.get();
            ADD_FAILURE() << "read of an unset value";
        }
        catch (const NullableError& e)
        {
            EXPECT_STREQ(e.message(), c.expected);
        }
        value.set(1.5f);
        EXPECT_TRUE(value.hasValue());
        EXPECT_EQ(value.get(), 1.5f);
        Nullable<float> copy(value);
        EXPECT_EQ(copy.get(), 1.5f);
    }
}

TEST(ReusableObjArray, HandsOutEmptiedObjectsKeepingTheirMemory)
{
    ReusableObjArray<Array<int>> arrays;
    for (int i = 0; i < 50; i++)
    {
        // The reference is used just until the next push(), since growth may move the objects.
        Array<int>& a = arrays.push();
        for (int j = 0; j <= i; j++)
            a.push(j);
    }
    // The objects were moved by growth of the storage; their contents survive.
    EXPECT_EQ(arrays.size(), 50);
    // Object i received the numbers 0 to i, hence i + 1 elements.
    for (int i = 0; i < 50; i++)
        EXPECT_EQ(arrays[i].size(), i + 1);

    // Remembered before clear() so that the address can be compared after reuse.
    const int* block = arrays[0].ptr();
    arrays.clear();
    EXPECT_EQ(arrays.size(), 0);
    Array<int>& reused = arrays.push();
    EXPECT_EQ(reused.size(), 0);
    EXPECT_EQ(reused.ptr(), block) << "a reused object keeps its block";
    // The count is 1 here, yet object 49 still has its 50 numbers: clear() leaves the contents
    // alone, and an object is emptied when it is handed out again.
    EXPECT_EQ(arrays.at(49).size(), 50) << "at() reaches every constructed object";
    EXPECT_THROW(arrays.at(50), ArrayError);

    // Growing from 1 to 3 hands out objects 1 and 2 again; object 2 held three numbers and must
    // come back empty.
    arrays.resize(3);
    EXPECT_EQ(arrays.size(), 3);
    EXPECT_EQ(arrays[2].size(), 0);
    arrays.resize(1);
    EXPECT_EQ(arrays.size(), 1);
}
