/*
 * Exercises the toolkit's Array container through its public calls and compares the results with
 * std::vector, std::sort or literal values. The tests build their arrays mostly with makeArray,
 * act on them, then read them back with contents, while errorOf turns a thrown ArrayError into its
 * text for comparison. Much of the checking concerns the block behind the array: when it may move,
 * what a refused call leaves in it, and whether a call still works when its argument lies inside
 * the very block being replaced. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/array.h"

using namespace velmor;

namespace
{
    // Fills by push, so the capacity follows the push growth rule: one to four values sit in a
    // block of 4. Tests that depend on spare room or on a full block count on this.
    Array<int> makeArray(const std::vector<int>& values)
    {
        Array<int> a;
        for (int v : values)
            a.push(v);
        return a;
    }

    // Copies the elements out, so later changes to the array do not reach the result. With size 0
    // both pointers are equal and the vector is empty.
    std::vector<int> contents(const Array<int>& a)
    {
        return std::vector<int>(a.ptr(), a.ptr() + a.size());
    }

    // Catches ArrayError only; another exception type leaves this helper and fails the running
    // test. An action that succeeds yields "no error", which matches none of the expected
    // messages.
    std::string errorOf(const std::function<void()>& action)
    {
        try
        {
            action();
        }
        catch (const ArrayError& e)
        {
            return e.message();
        }
        return "no error";
    }
}

TEST(Array, ReportsMisuseWithItsMessages)
{
    struct Case
    {
        const char* name;
        std::vector<int> initial;
        std::function<void(Array<int>&)> action;
        const char* expected;
    };
    // The expected sizes follow from resize asking for 2 * (n - 1) + 4 elements: n = 1 << 30 gives
    // 2^31 + 2, which reads as -2147483646 in 32 bits, and n = INT_MAX gives 2^32, which reads as
    // 0. Both results count as errors, zero included.
    const Case cases[] = {
        {"negative reserve", {}, [](Array<int>& a) { a.reserve(-1); }, "array: to_reserve = -1"},
        {"index at size", {1, 2, 3}, [](Array<int>& a) { a.at(3); }, "array: invalid index 3 (size=3)"},
        {"negative index", {1, 2, 3}, [](Array<int>& a) { a[-1]; }, "array: invalid index -1 (size=3)"},
        {"pop of empty", {}, [](Array<int>& a) { a.pop(); }, "array: stack underflow"},
        {"top of empty", {}, [](Array<int>& a) { a.top(); }, "array: stack underflow"},
        {"remove past end", {1, 2, 3, 4}, [](Array<int>& a) { a.remove(3, 2); },
         "array: remove(): invalid index 3 with span 2 (size=4)"},
        {"remove negative", {1}, [](Array<int>& a) { a.remove(-1); }, "array: remove(): invalid index -1 with span 1 (size=1)"},
        {"swap first index", {1, 2}, [](Array<int>& a) { a.swap(2, 5); }, "array: swap(): invalid index 2 (size=2)"},
        {"swap second index", {1, 2}, [](Array<int>& a) { a.swap(1, -1); }, "array: swap(): invalid index -1 (size=2)"},
        // Growth sizes that do not fit 32 bits are refused, never wrapped into a small block.
        {"resize wrapping negative", {7}, [](Array<int>& a) { a.resize(1 << 30); }, "array: to_reserve = -2147483646"},
        {"resize wrapping to zero", {7}, [](Array<int>& a) { a.resize(INT_MAX); }, "array: to_reserve = 0"},
        {"discard wrapping", {7}, [](Array<int>& a) { a.resizeDiscard(1 << 30); }, "array: to_reserve = -2147483646"},
    };
    for (const Case& c : cases)
    {
        Array<int> a = makeArray(c.initial);
        EXPECT_EQ(errorOf([&] { c.action(a); }), c.expected) << c.name;
        // The bounds have to be tested before any element or the size is touched, or a refused
        // call would leave the array half changed.
        EXPECT_EQ(contents(a), c.initial) << c.name << ": a failed call changes nothing";
    }
}

TEST(Array, GrowsToTwiceTheLengthPlusFour)
{
    // Without a capacity accessor, growth is observed through block stability: the
    // block may not move while pushes stay within the expected capacity.
    Array<int> a;
    a.push(0);
    // The pointer is taken after the first push, at length 0, has reserved 2 * 0 + 4 = 4 elements;
    // the next three pushes must fit in that block.
    const int* first = a.ptr();
    for (int i = 1; i < 4; i++)
        a.push(i);
    EXPECT_EQ(a.ptr(), first) << "the first push reserves 4";
    a.push(4);
    // Read again because the push at length 4 outgrew the block and asked for 2 * 4 + 4 = 12. That
    // the block moves is not asserted, only that it then stays put up to 12 elements.
    const int* second = a.ptr();
    for (int i = 5; i < 12; i++)
        a.push(i);
    EXPECT_EQ(a.ptr(), second) << "the fifth push reserves 12";
    for (int i = 0; i < 12; i++)
        EXPECT_EQ(a[i], i);

    Array<int> b;
    // Reserves as if the tenth element were being pushed at length 9: 2 * 9 + 4 = 22.
    b.resize(10);
    const int* block = b.ptr();
    b.resize(22);
    EXPECT_EQ(b.ptr(), block) << "resize(10) reserves 22";
}

TEST(Array, PushesCopiesOfItsOwnElementsAcrossGrowth)
{
    // Four values fill the block of 4 exactly, so the first push in the loop already has to grow
    // while its argument refers to an element of the old block. The value must survive that
    // replacement.
    Array<int> a = makeArray({5, 6, 7, 8});
    for (int i = 0; i < 100; i++)
        a.push(a[i]);
    for (int i = 0; i < a.size(); i++)
        EXPECT_EQ(a[i], 5 + i % 4);
    // The array holds 104 elements here, so filling up to 300 grows it again with the fill value
    // inside the old block.
    a.expandFill(300, a[0]);
    EXPECT_EQ(a.size(), 300);
    EXPECT_EQ(a.top(), 5);
}

TEST(Array, RemovesSpansKeepingOrder)
{
    struct Case
    {
        int index, span;
        std::vector<int> expected;
    };
    // The last case starts at the size with span 0 and is accepted: the limit is on index + span,
    // not on the index alone. Index 3 with span 2 of 4 elements, sum 5, is refused in the misuse
    // test.
    const Case cases[] = {
        {2, 2, {0, 1}},
        {0, 1, {1, 2, 3}},
        {1, 2, {0, 3}},
        {0, 4, {}},
        {4, 0, {0, 1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        Array<int> a = makeArray({0, 1, 2, 3});
        a.remove(c.index, c.span);
        EXPECT_EQ(contents(a), c.expected) << c.index << "," << c.span;
    }
}

TEST(Array, ResizeDiscardKeepsContentsOnlyWithinCapacity)
{
    Array<int> a = makeArray({1, 2, 3});
    // Three pushes left a block of 4, so this fits and the old elements stay. The new fourth
    // element is not checked.
    a.resizeDiscard(4);
    EXPECT_EQ(a.size(), 4);
    EXPECT_EQ(a[0], 1);
    EXPECT_EQ(a[2], 3);
    // Past the capacity only the size is promised, so the old elements must not be read after such
    // a call.
    a.resizeDiscard(100);
    EXPECT_EQ(a.size(), 100);
}

TEST(Array, CopyAndConcat)
{
    Array<int> a = makeArray({1, 2, 3});
    const int* block = a.ptr();
    const int source[] = {9};
    a.copy(source, 0);
    EXPECT_EQ(a.size(), 0);
    EXPECT_EQ(a.ptr(), block) << "an emptied array keeps its block";

    a.copy(source, 1);
    EXPECT_EQ(contents(a), std::vector<int>({9}));

    Array<int> b = makeArray({4, 5, 6, 7, 8});
    // Source and destination overlap: elements 2 to 4 move down to 0 to 2 within one block.
    b.copy(b.ptr() + 2, 3);
    EXPECT_EQ(contents(b), std::vector<int>({6, 7, 8})) << "a source inside the array";
    b.copy(b);
    EXPECT_EQ(contents(b), std::vector<int>({6, 7, 8})) << "copy of itself";

    a.copy(b);
    a.concat(b);
    EXPECT_EQ(contents(a), std::vector<int>({6, 7, 8, 6, 7, 8}));
    for (int i = 0; i < 6; i++)
        a.concat(a);
    // The six elements double six times, 6 * 2^6 = 384, with the source block being outgrown on
    // the way.
    EXPECT_EQ(a.size(), 6 * 64) << "concat of itself across growth";
    EXPECT_EQ(a[a.size() - 1], 8);

    Array<int> empty;
    a.concat(empty);
    EXPECT_EQ(a.size(), 6 * 64);
}

TEST(Array, MoveConstructionHandsOverTheBlock)
{
    Array<int> a = makeArray({1, 2});
    const int* block = a.ptr();
    Array<int> b(std::move(a));
    EXPECT_EQ(b.ptr(), block);
    EXPECT_EQ(contents(b), std::vector<int>({1, 2}));
    // Reading the source after the move is deliberate: it must be left empty and without a block,
    // so that the two arrays never share one.
    EXPECT_EQ(a.size(), 0);
    EXPECT_EQ(a.ptr(), nullptr);
}

TEST(Array, AppendsAndReadsStrings)
{
    struct Case
    {
        std::vector<char> initial;
        const char* text;
        bool keepZero;
        std::vector<char> expected;
    };
    // A zero already at the end is overwritten by the appended text, not kept in the middle;
    // without one the text simply follows the last element. keepZero decides whether the result
    // ends in a zero, which counts in the size.
    const Case cases[] = {
        {{'a', 0}, "b", true, {'a', 'b', 0}},
        {{'a', 0}, "b", false, {'a', 'b'}},
        {{'a'}, "bc", true, {'a', 'b', 'c', 0}},
        {{}, "", true, {0}},
        {{}, "", false, {}},
        {{'x', 0}, "", true, {'x', 0}},
    };
    for (const Case& c : cases)
    {
        Array<char> a;
        for (char ch : c.initial)
            a.push(ch);
        a.appendString(c.text, c.keepZero);
        EXPECT_EQ(std::vector<char>(a.ptr(), a.ptr() + a.size()), c.expected) << c.text;
    }

    Array<char> s;
    s.readString("hello", true);
    s.readString("hi", true);
    EXPECT_STREQ(s.ptr(), "hi");
    EXPECT_EQ(s.size(), 3);

    // Appending the array's own text across growth.
    for (int i = 0; i < 5; i++)
        s.appendString(s.ptr(), true);
    // Each round doubles the text, 2 * 2^5 = 64 characters, and a single closing zero makes the
    // size 65.
    EXPECT_EQ(std::strlen(s.ptr()), 64u);
    EXPECT_EQ(s.size(), 65);
}

namespace
{
    // Counts its calls through the context pointer. Comparing instead of subtracting keeps the
    // sign right for values far apart, which the full-range input contains.
    int byValue(int a, int b, void* context)
    {
        ++*static_cast<int*>(context);
        return (a > b) - (a < b);
    }

    int byReference(const int& a, const int& b, void*)
    {
        return (b > a) - (b < a);
    }
}

TEST(Array, SortsLikeTheStandardSort)
{
    // A fixed seed gives the same inputs on each run, so a failure can be repeated.
    std::mt19937 random(17);
    std::vector<std::vector<int>> inputs;
    // Short lengths from 0 to 40 with values from -3 to 3 only, so most of these inputs are full
    // of duplicates.
    for (int n = 0; n <= 40; n++)
    {
        std::vector<int> values(n);
        for (int& v : values)
            v = static_cast<int>(random() % 7) - 3;
        inputs.push_back(values);
    }
    std::vector<int> ascending(2000), descending(2000), equal(2000, 4), wide(2000);
    for (int i = 0; i < 2000; i++)
    {
        ascending[i] = i;
        descending[i] = -i;
        wide[i] = static_cast<int>(random());
    }
    inputs.push_back(ascending);
    inputs.push_back(descending);
    inputs.push_back(equal);
    inputs.push_back(wide);

    for (const std::vector<int>& input : inputs)
    {
        std::vector<int> expected = input;
        std::sort(expected.begin(), expected.end());

        Array<int> a = makeArray(input);
        int calls = 0;
        a.qsort(byValue, &calls);
        EXPECT_EQ(contents(a), expected) << "ascending, n=" << input.size();
        if (input.size() <= 1)
        {
            EXPECT_EQ(calls, 0) << "0 or 1 element returns at once";
        }

        // Sorts the same input with the arguments' order reversed and a comparator taking
        // references, so the expected result is the ascending one turned round.
        Array<int> b = makeArray(input);
        b.qsort(byReference, nullptr);
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(contents(b), expected) << "descending, n=" << input.size();
    }
}

TEST(Array, SortsSubRangesOnly)
{
    struct Case
    {
        int from, to;
        std::vector<int> expected;
    };
    // Both ends are inclusive: 1 to 3 sorts 8, 7, 5 and leaves 9 and 0 alone. A range of one
    // element, or one whose start lies past its end, changes nothing.
    const Case cases[] = {
        {1, 3, {9, 5, 7, 8, 0}},
        {0, 4, {0, 5, 7, 8, 9}},
        {2, 2, {9, 8, 7, 5, 0}},
        {3, 1, {9, 8, 7, 5, 0}},
    };
    for (const Case& c : cases)
    {
        Array<int> a = makeArray({9, 8, 7, 5, 0});
        a.sortRange(c.from, c.to);
        EXPECT_EQ(contents(a), c.expected) << c.from << ".." << c.to;
    }
    Array<int> a = makeArray({3, 2, 1});
    EXPECT_EQ(errorOf([&] { a.sortRange(0, 3); }), "array: invalid index 3 (size=3)");
}

TEST(Array, SortRangeComparesBy32BitDifference)
{
    // INT_MAX - (-1) wraps negative, so INT_MAX sorts before -1: numeric order holds
    // only while differences fit in 32 bits.
    Array<int> a = makeArray({-1, INT_MAX});
    a.sortRange(0, 1);
    EXPECT_EQ(contents(a), std::vector<int>({INT_MAX, -1}));
}

#if !defined(__SANITIZE_ADDRESS__)
// AddressSanitizer aborts on impossible allocations instead of failing them.
TEST(Array, OutOfMemoryKeepsTheArray)
{
    struct Big
    {
        char bytes[1 << 16];
    };
    Array<Big> a;
    a.push().bytes[0] = 'x';
    a.push().bytes[0] = 'y';
    // INT_MAX elements of 64 KB come to nearly 2^47 bytes. The count itself fits 32 bits, so the
    // failure comes from the allocation as std::bad_alloc, not as an ArrayError.
    EXPECT_THROW(a.reserve(INT_MAX), std::bad_alloc);
    EXPECT_EQ(a.size(), 2);
    EXPECT_EQ(a[0].bytes[0], 'x');
    EXPECT_EQ(a[1].bytes[0], 'y');
}
#endif

TEST(Array, SwapsElements)
{
    Array<int> a = makeArray({1, 2, 3});
    a.swap(0, 2);
    // Swapping an element with itself must leave it intact.
    a.swap(1, 1);
    EXPECT_EQ(contents(a), std::vector<int>({3, 2, 1}));
}
