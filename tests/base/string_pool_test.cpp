/*
 * Exercises StringPool, which stores texts under integer indices that stay fixed until removed and
 * are then handed out again. The tests cover index reuse, the forms in which a text can be added,
 * the exact messages for misuse, and iteration over the indices in use. Removed and cleared
 * entries differ from ones that never existed, and several checks depend on that difference.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/string_pool.h"

using namespace velmor;

namespace
{
    // Collects indices through elements(), so the tests can compare a whole iteration at once.
    std::vector<int> indicesOf(const StringPool& pool)
    {
        std::vector<int> indices;
        for (int i : pool.elements())
            indices.push_back(i);
        return indices;
    }

    // Catches Exception and returns its text; anything else thrown passes on to the test
    // framework.
    std::string messageOf(const std::function<void()>& action)
    {
        try
        {
            action();
        }
        catch (Exception& e)
        {
            return e.message();
        }
        return "<no exception>";
    }
}

TEST(StringPool, HandsOutIndicesLikeAPool)
{
    StringPool pool;
    EXPECT_EQ(pool.add("ab"), 0);
    EXPECT_EQ(pool.add("cd"), 1);
    EXPECT_STREQ(pool.at(1), "cd");
    pool.remove(0);
    EXPECT_EQ(pool.add("xyz"), 0);
    EXPECT_STREQ(pool.at(0), "xyz");

    // The most recently removed index comes back first.
    EXPECT_EQ(pool.add("e"), 2);
    // Freed indices come back as from a stack: after removing 0 and then 2, the next adds get 2
    // and 0, and with none left the pool grows to 3.
    pool.remove(0);
    pool.remove(2);
    EXPECT_EQ(pool.add("f"), 2);
    EXPECT_EQ(pool.add("g"), 0);
    EXPECT_EQ(pool.add("h"), 3);
}

TEST(StringPool, StoresTextsOfEveryForm)
{
    StringPool pool;
    int empty = pool.add("");
    EXPECT_STREQ(pool.at(empty), "");

    Array<char> withZero;
    // The explicit length keeps the zero byte inside the text, where a C string would end at "a".
    withZero.copy("a\0b", 3);
    int binary = pool.add(withZero);
    // Four bytes are compared for a text of three, which also checks the terminating zero the pool
    // appends.
    EXPECT_EQ(std::memcmp(pool.at(binary), "a\0b\0", 4), 0);

    // A number reserves room for that many characters plus the terminator; the caller fills in the
    // text afterwards.
    int sized = pool.add(3);
    EXPECT_EQ(pool.at(sized)[3], 0);
    std::memcpy(pool.at(sized), "xyz", 3);
    EXPECT_STREQ(pool.at(sized), "xyz");

    const StringPool& constPool = pool;
    EXPECT_STREQ(constPool.at(sized), "xyz");
}

TEST(StringPool, ReportsMisuseWithItsMessages)
{
    StringPool pool;
    pool.add("a");
    pool.add("b");
    // Index 0 is now unused while the size stays 2, so a removed entry and one out of range can be
    // told apart below.
    pool.remove(0);

    struct Case
    {
        const char* name;
        std::function<void()> action;
        const char* expected;
    };
    const Case cases[] = {
        {"at removed", [&] { pool.at(0); }, "pool: access to unused element 0"},
        {"at beyond", [&] { pool.at(5); }, "array: invalid index 5 (size=2)"},
        {"remove twice", [&] { pool.remove(0); }, "pool: trying to remove unused element #0"},
        {"remove beyond", [&] { pool.remove(2); }, "array: invalid index 2 (size=2)"},
        {"set outside storage", [&] { pool.set(7, "x"); }, "ptr array: at(): invalid index 7 (size=2)"},
        {"set removed", [&] { pool.set(0, "x"); }, "pool: access to unused element 0"},
        {"null text", [&] { pool.add(static_cast<const char*>(nullptr)); },
         "string pool: Internal error: size == -1 && str == 0"},
    };
    // The actions share one pool in sequence, so a rejected call must leave it as it was for the
    // next case.
    for (const Case& c : cases)
        EXPECT_EQ(messageOf(c.action), c.expected) << c.name;

    // The rejected null text took no index.
    EXPECT_EQ(pool.add("c"), 0);
}

TEST(StringPool, ClearKeepsBuffersForReuse)
{
    StringPool pool;
    pool.add("a fairly long text that needs a buffer");
    pool.add("b");
    const char* buffer = pool.at(0);
    pool.clear();
    EXPECT_TRUE(indicesOf(pool).empty());
    EXPECT_EQ(pool.begin(), pool.end());
    // The error differs from that of set(7) above: the buffer list still has an entry 0 after
    // clear(), so it is the emptied index array that rejects the call.
    EXPECT_EQ(messageOf([&] { pool.set(0, "x"); }), "array: invalid index 0 (size=0)");
    EXPECT_EQ(pool.add("short"), 0);
    // The new text is shorter than the one the buffer was made for, so no new memory is needed.
    EXPECT_EQ(pool.at(0), buffer);
    EXPECT_STREQ(pool.at(0), "short");
}

TEST(StringPool, SetReplacesTheText)
{
    struct Case
    {
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        {"ab", "a much longer replacement text"},
        {"a much longer original text", "xy"},
        {"same", "SAME"},
        {"text", ""},
    };
    for (const Case& c : cases)
    {
        StringPool pool;
        int i = pool.add(c.before);
        pool.set(i, c.after);
        EXPECT_STREQ(pool.at(i), c.after);
    }

    // A text taken from the string's own buffer.
    StringPool pool;
    int i = pool.add("prefix:value");
    // "prefix:" has 7 characters, so the source lies inside the text being replaced. The pool must
    // not free or overwrite it before it has been copied.
    pool.set(i, pool.at(i) + 7);
    EXPECT_STREQ(pool.at(i), "value");
}

TEST(StringPool, IteratesExistingIndicesInOrder)
{
    StringPool pool;
    pool.add("a");
    pool.add("b");
    pool.add("c");
    pool.remove(1);
    EXPECT_EQ(indicesOf(pool), (std::vector<int>{0, 2}));
    std::vector<int> manual;
    // next(0) skips the removed index 1 and returns 2.
    for (int i = pool.begin(); i != pool.end(); i = pool.next(i))
        manual.push_back(i);
    EXPECT_EQ(manual, (std::vector<int>{0, 2}));
    // end() is one past the highest index, not the number of texts, which is 2 here.
    EXPECT_EQ(pool.end(), 3);
}
