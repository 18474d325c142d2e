// Where a pool's plain additions live: side by side in blocks of the pool, so a pool that
// is filled, cleared and filled again builds its new objects where the destroyed ones
// were, objects handed in from outside are deleted as before, and an object whose
// construction fails leaves its place to the next addition.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <stdexcept>

#include "base/ptr_reusable_pool.h"

using namespace velmor;

namespace
{
    struct Record : Reusable
    {
        static int alive;
        static bool failNext;
        int value = 0;
        Record()
        {
            if (failNext)
            {
                failNext = false;
                throw std::runtime_error("construction failed");
            }
            alive++;
        }
        ~Record() override
        {
            alive--;
        }
        void reuse() override
        {
            value = 0;
        }
    };
    int Record::alive = 0;
    bool Record::failNext = false;
}

TEST(PtrReusablePoolPlaces, RefillTakesThePlacesOfDestroyedObjects)
{
    constexpr int kObjects = 5000;
    PtrReusablePool<Record> pool;
    std::set<const Record*> first;
    for (int i = 0; i < kObjects; i++)
        first.insert(&pool.at(pool.add()));
    for (int round = 0; round < 3; round++)
    {
        pool.clear();
        EXPECT_EQ(Record::alive, PtrReusablePool<Record>::MAX_SPARES);
        for (int i = 0; i < kObjects; i++)
            EXPECT_EQ(first.count(&pool.at(pool.add())), 1u) << "round " << round << ", object " << i;
    }
    EXPECT_EQ(Record::alive, kObjects);
}

TEST(PtrReusablePoolPlaces, PushedAndPlacedObjectsAreAllDestroyed)
{
    {
        PtrReusablePool<Record> pool;
        pool.add();
        pool.push(std::make_unique<Record>());
        pool.add();
        pool.remove(0);
        pool.push(std::make_unique<Record>());
        EXPECT_EQ(Record::alive, 4);
        pool.clear();
        pool.add();
        pool.push(std::make_unique<Record>());
    }
    EXPECT_EQ(Record::alive, 0);
}

TEST(PtrReusablePoolPlaces, FailedConstructionLeavesThePoolAsItWas)
{
    PtrReusablePool<Record> pool;
    pool.at(pool.add()).value = 7;
    Record::failNext = true;
    EXPECT_THROW(pool.add(), std::runtime_error);
    EXPECT_EQ(pool.size(), 1);
    EXPECT_EQ(pool.end(), 1);
    const int index = pool.add();
    EXPECT_EQ(index, 1);
    EXPECT_EQ(pool.at(0).value, 7);
    EXPECT_EQ(Record::alive, 2);
}
