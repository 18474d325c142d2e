/*
 * Checks the owning pointer array: its refusals, its transfers of ownership and its handling of
 * null slots. Counted keeps the number of live objects in a static counter, which shows when the
 * array creates or deletes one. Every test has to bring that counter back to 0, since the next one
 * starts from it. errorOf() catches PtrArrayError alone, so an exception of another kind escapes
 * and fails the test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "base/ptr_array.h"

using namespace velmor;

namespace
{
    // The implicit copy constructor would not raise the counter while the destructor lowers it, so
    // these objects are only handled through pointers and references.
    struct Counted
    {
        static int alive;
        int value = 0;
        Counted()
        {
            alive++;
        }
        explicit Counted(int v) : value(v)
        {
            alive++;
        }
        ~Counted()
        {
            alive--;
        }
    };
    int Counted::alive = 0;

    std::string errorOf(const std::function<void()>& action)
    {
        try
        {
            action();
        }
        catch (const PtrArrayError& e)
        {
            return e.message();
        }
        return "no error";
    }
}

TEST(PtrArray, ReportsMisuseWithItsMessages)
{
    struct Case
    {
        const char* name;
        std::function<void(PtrArray<Counted>&)> action;
        const char* expected;
    };
    // The array under test holds 6 objects.
    const Case cases[] = {
        {"at", [](PtrArray<Counted>& a) { a.at(6); }, "ptr array: at(): invalid index 6 (size=6)"},
        {"getPtr", [](PtrArray<Counted>& a) { a.getPtr(-1); }, "ptr array: getPtr(): invalid index -1 (size=6)"},
        {"set", [](PtrArray<Counted>& a) { a.set(9, nullptr); }, "ptr array: set(): invalid index 9 (size=6)"},
        {"reset", [](PtrArray<Counted>& a) { a.reset(6); }, "ptr array: reset(): invalid index 6 (size=6)"},
        {"release", [](PtrArray<Counted>& a) { a.release(6); }, "ptr array: release(): invalid index 6 (size=6)"},
        {"remove", [](PtrArray<Counted>& a) { a.remove(6); }, "ptr array: remove(): invalid index 6 (size=6)"},
        {"occupied slot", [](PtrArray<Counted>& a) { a.set(5, std::make_unique<Counted>(1)); },
         "ptr array: object #5 already set"},
        {"null add", [](PtrArray<Counted>& a) { a.add(nullptr); },
         "ptr array: add(): null unique_ptr is not allowed; use expand() for null slots"},
        {"negative resize", [](PtrArray<Counted>& a) { a.resize(-1); }, "ptr array: resize(): negative size -1"},
    };
    for (const Case& c : cases)
    {
        {
            // The array lives in an inner block, so it is destroyed before the check that no
            // object is left.
            PtrArray<Counted> a;
            // Creates six objects in slots 0 to 5, which makes 6 the first invalid index. The
            // "occupied slot" case builds a seventh, and the count must be back at 6 once the call
            // has failed.
            a.resize(6);
            EXPECT_EQ(errorOf([&] { c.action(a); }), c.expected) << c.name;
            EXPECT_EQ(a.size(), 6) << c.name;
            EXPECT_EQ(Counted::alive, 6) << c.name << ": a refused object is deleted";
        }
        EXPECT_EQ(Counted::alive, 0);
    }

    PtrArray<Counted> empty;
    EXPECT_EQ(errorOf([&] { empty.top(); }), "ptr array: top(): array is empty");
    EXPECT_EQ(errorOf([&] { empty.pop(); }), "ptr array: stack underflow");
}

TEST(PtrArray, OwnsItsObjects)
{
    {
        PtrArray<Counted> a;
        a.resize(3);
        for (int i = 0; i < 3; i++)
            EXPECT_NE(a.getPtr(i), nullptr);
        a.add(std::make_unique<Counted>(42));
        EXPECT_EQ(a.top().value, 42);

        // Deletes the object but keeps the slot, so the size stays 4 and the pointer becomes null.
        a.reset(1);
        EXPECT_EQ(a.getPtr(1), nullptr);
        // Growing from 4 to 6 creates objects in the new slots 4 and 5 only.
        a.resize(6);
        EXPECT_EQ(a.getPtr(1), nullptr) << "growth keeps null slots";
        EXPECT_NE(a.getPtr(5), nullptr);
        a.set(1, std::make_unique<Counted>(7));
        EXPECT_EQ(a.at(1).value, 7);

        // The caller now owns the object and the slot is null again, so the array will not delete
        // it.
        std::unique_ptr<Counted> released = a.release(1);
        EXPECT_EQ(released->value, 7);
        EXPECT_EQ(a.getPtr(1), nullptr);

        // Takes the slot itself out: the object with 42 moves from index 3 to 2.
        a.remove(1);
        EXPECT_EQ(a.size(), 5);
        EXPECT_EQ(a.at(2).value, 42) << "later slots move down";

        std::unique_ptr<Counted> popped = a.pop();
        EXPECT_EQ(a.size(), 4);
        a.popDelete();
        EXPECT_EQ(a.size(), 3);
        a.resize(1);
        // One object is left in the array; the other two are held by released and popped.
        EXPECT_EQ(Counted::alive, 1 + 2);
        // Without an argument, add() creates the object itself and returns a reference to it.
        a.add().value = 3;
        EXPECT_EQ(a.at(1).value, 3);
    }
    EXPECT_EQ(Counted::alive, 0);
}

TEST(PtrArray, ExpandAddsNullSlotsWithoutObjects)
{
    {
        PtrArray<Counted> a;
        a.add(std::make_unique<Counted>(1));
        // Grown one slot at a time, as a molecule grows per atom.
        for (int n = 2; n <= 1000; n++)
            a.expand(n);
        // 999 of these slots are null.
        EXPECT_EQ(a.size(), 1000);
        EXPECT_EQ(Counted::alive, 1) << "expand makes no objects";
        EXPECT_EQ(a.at(0).value, 1);
        EXPECT_EQ(a.getPtr(999), nullptr);
        a.expand(10);
        EXPECT_EQ(a.size(), 1000) << "expand never shrinks";
        // A null slot made by expand() may be filled with set(), which refuses only occupied ones.
        a.set(500, std::make_unique<Counted>(5));
        EXPECT_EQ(a.at(500).value, 5);
    }
    EXPECT_EQ(Counted::alive, 0);
}
