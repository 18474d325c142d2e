/*
 * Checks the pool that recycles objects: those removed or cleared are kept, reset through reuse()
 * and handed out again. Item counts constructions and live objects, which tells a recycled object
 * from a new one. The fixture zeroes the construction count before a test and afterwards checks
 * that no Item is left. Plain add() and push() are tested apart from the typed add_t() and
 * push_t(), because one pool accepts only one of the two modes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "base/ptr_reusable_pool.h"

using namespace velmor;

namespace
{
    // constructed only ever grows within a test, while alive follows the destructor. The latter is
    // not reset between tests, as it has to reach 0 by itself.
    struct Item : Reusable
    {
        static int constructed;
        static int alive;
        int value = 0;
        int resets = 0;
        Item()
        {
            constructed++;
            alive++;
        }
        ~Item() override
        {
            alive--;
        }
        void reuse() override
        {
            value = 0;
            resets++;
        }
    };
    int Item::constructed = 0;
    int Item::alive = 0;

    // Adds no data; it exists to have a different typeid, by which the typed mode separates its
    // free lists.
    struct SpecialItem : Item
    {
    };

    std::unique_ptr<Item> makeItem(const void*)
    {
        return std::make_unique<Item>();
    }

    std::unique_ptr<Item> makeSpecial(const void*)
    {
        return std::make_unique<SpecialItem>();
    }

    // Provokes the error for a factory that returns null.
    std::unique_ptr<Item> makeNothing(const void*)
    {
        return nullptr;
    }

    // The type named first must be the type the function really creates, since the pool compares
    // them and refuses a mismatch.
    const PtrReusablePool<Item>::Factory itemFactory{typeid(Item), makeItem, nullptr};
    const PtrReusablePool<Item>::Factory specialFactory{typeid(SpecialItem), makeSpecial, nullptr};

    std::string errorOf(const std::function<void()>& action)
    {
        try
        {
            action();
        }
        catch (const PtrReusablePoolError& e)
        {
            return e.message();
        }
        return "no error";
    }

    class PtrReusablePoolTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            Item::constructed = 0;
        }
        // Runs after the test body, when its local pools are gone, so an Item still alive here has
        // leaked.
        void TearDown() override
        {
            EXPECT_EQ(Item::alive, 0);
        }
    };
}

TEST_F(PtrReusablePoolTest, ReusesRemovedSlotsWithResetObjects)
{
    PtrReusablePool<Item> pool;
    const int a = pool.add();
    const int b = pool.add();
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
    pool.at(a).value = 5;
    pool.remove(a);
    EXPECT_FALSE(pool.hasElement(a));
    EXPECT_EQ(pool.size(), 1);
    // Slot 0 is free, so iteration starts at 1.
    EXPECT_EQ(pool.begin(), 1);
    // The freed slot returns together with its old object: the value 5 was reset to 0 and the
    // construction count stays at 2.
    EXPECT_EQ(pool.add(), a);
    EXPECT_EQ(pool.at(a).value, 0);
    EXPECT_EQ(Item::constructed, 2);

    pool.clear();
    EXPECT_EQ(pool.size(), 0);
    EXPECT_EQ(pool.end(), 0);
    EXPECT_EQ(pool.add(), 0);
    EXPECT_EQ(Item::constructed, 2) << "clear() keeps the objects as spares";
}

TEST_F(PtrReusablePoolTest, KeepsAtMost64SparesPerList)
{
    PtrReusablePool<Item> pool;
    for (int i = 0; i < 70; i++)
        pool.add();
    // Of the 70 objects, 64 are kept as spares and 6 are destroyed.
    pool.clear();
    EXPECT_EQ(Item::alive, 64);
    // These 64 additions use up the spares and construct nothing; the one after them has to build
    // object number 71.
    for (int i = 0; i < 64; i++)
        pool.add();
    EXPECT_EQ(Item::constructed, 70);
    pool.add();
    EXPECT_EQ(Item::constructed, 71);
}

TEST_F(PtrReusablePoolTest, KeepsOneFreeListPerTypeInTypedMode)
{
    PtrReusablePool<Item> pool;
    const int plain = pool.add_t(itemFactory);
    const int special = pool.add_t(typeid(SpecialItem), specialFactory);
    // The plain slot 0 is freed last, so a single common free list would offer it first. The
    // request for a SpecialItem must still get slot 1.
    pool.remove(special);
    pool.remove(plain);
    EXPECT_EQ(pool.add_t(specialFactory), special);
    EXPECT_NE(dynamic_cast<SpecialItem*>(&pool.at(special)), nullptr);
    EXPECT_EQ(pool.add_t(itemFactory), plain);

    pool.clear();
    // After clear() slot numbers start again at 0 whatever type was there before. The object comes
    // from the spares of the requested type, so the construction count stays at 2.
    EXPECT_EQ(pool.add_t(specialFactory), 0);
    EXPECT_NE(dynamic_cast<SpecialItem*>(&pool.at(0)), nullptr) << "the spare of its own type";
    EXPECT_EQ(Item::constructed, 2);

    // Hands over a finished object in typed mode, which takes a further slot.
    pool.push_t(std::make_unique<SpecialItem>());
    EXPECT_EQ(pool.size(), 2);
}

TEST_F(PtrReusablePoolTest, ReportsMisuseWithItsMessages)
{
    struct Case
    {
        const char* name;
        // Brings the pool into the wanted state before the measured call; an error thrown here is
        // not caught and fails the test.
        std::function<void(PtrReusablePool<Item>&)> prepare;
        std::function<void(PtrReusablePool<Item>&)> action;
        const char* expected;
    };
    const Case cases[] = {
        {"typed after plain", [](PtrReusablePool<Item>& p) { p.add(); },
         [](PtrReusablePool<Item>& p) { p.add_t(itemFactory); },
         "ptr reusable pool: add()/push() and add_t()/push_t() must not be mixed on one pool"},
        {"typed after plain and clear",
         [](PtrReusablePool<Item>& p) {
             // Clearing empties the pool but does not release it from the mode its first addition
             // chose.
             p.add();
             p.clear();
         },
         [](PtrReusablePool<Item>& p) { p.add_t(itemFactory); },
         "ptr reusable pool: add()/push() and add_t()/push_t() must not be mixed on one pool"},
        {"plain after typed", [](PtrReusablePool<Item>& p) { p.add_t(itemFactory); },
         [](PtrReusablePool<Item>& p) { p.push(std::make_unique<Item>()); },
         "ptr reusable pool: add()/push() and add_t()/push_t() must not be mixed on one pool"},
        {"null factory result", [](PtrReusablePool<Item>&) {},
         [](PtrReusablePool<Item>& p) { p.add_t(PtrReusablePool<Item>::Factory{typeid(Item), makeNothing, nullptr}); },
         "ptr reusable pool: add_t(): factory returned null"},
        {"wrong factory type", [](PtrReusablePool<Item>&) {},
         [](PtrReusablePool<Item>& p) { p.add_t(typeid(Item), specialFactory); },
         "ptr reusable pool: add_t(): factory produced an object of a different type than requested"},
        {"removed slot", [](PtrReusablePool<Item>& p) { p.remove(p.add()); },
         [](PtrReusablePool<Item>& p) { p.at(0); }, "ptr reusable pool: access to unused element 0"},
        {"second removal", [](PtrReusablePool<Item>& p) { p.remove(p.add()); },
         [](PtrReusablePool<Item>& p) { p.remove(0); }, "ptr reusable pool: access to unused element 0"},
        {"beyond the pool", [](PtrReusablePool<Item>&) {}, [](PtrReusablePool<Item>& p) { p.at(-1); },
         "ptr reusable pool: access to unused element -1"},
        {"null push", [](PtrReusablePool<Item>&) {}, [](PtrReusablePool<Item>& p) { p.push(nullptr); },
         "ptr reusable pool: push(): null object"},
    };
    for (const Case& c : cases)
    {
        PtrReusablePool<Item> pool;
        c.prepare(pool);
        // Read after the preparation, because the starting size differs between cases. The refused
        // call must leave both figures as they are.
        const int size = pool.size();
        const int end = pool.end();
        EXPECT_EQ(errorOf([&] { c.action(pool); }), c.expected) << c.name;
        EXPECT_EQ(pool.size(), size) << c.name;
        EXPECT_EQ(pool.end(), end) << c.name;
    }

    // A failed factory does not fix the mode.
    PtrReusablePool<Item> pool;
    // The mode is fixed only once an addition succeeds, so the plain add() that follows is still
    // accepted.
    EXPECT_THROW(pool.add_t(PtrReusablePool<Item>::Factory{typeid(Item), makeNothing, nullptr}), PtrReusablePoolError);
    EXPECT_EQ(pool.add(), 0);
}

TEST_F(PtrReusablePoolTest, IteratesUsedSlots)
{
    PtrReusablePool<Item> pool;
    for (int i = 0; i < 5; i++)
        pool.add();
    pool.remove(0);
    pool.remove(3);
    std::vector<int> slots;
    for (int i = pool.begin(); i != pool.end(); i = pool.next(i))
        slots.push_back(i);
    // With slots 0 and 3 free, begin() lands on 1 and next() steps from 2 to 4.
    EXPECT_EQ(slots, std::vector<int>({1, 2, 4}));
}
