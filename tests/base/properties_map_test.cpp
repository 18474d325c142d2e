/*
 * Checks the string map that remembers insertion order: replacing, removing, merging, copying,
 * null values and error texts. fill() loads a map from a list of pairs and contentOf() reads it
 * back by position, so a whole map, order included, is compared in one expectation. Several cases
 * pass a map its own data, where source and target share memory.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/properties_map.h"

using namespace velmor;

namespace
{
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    Pairs contentOf(const PropertiesMap& map)
    {
        Pairs pairs;
        // elements() yields positions in insertion order, and key() and value() take such a
        // position, not a node of the lookup tree.
        for (int i : map.elements())
            pairs.emplace_back(map.key(i), map.value(i));
        return pairs;
    }

    void fill(PropertiesMap& map, const Pairs& pairs)
    {
        for (const auto& entry : pairs)
            map.insert(entry.first.c_str(), entry.second);
    }
}

TEST(PropertiesMap, KeepsFirstInsertionOrder)
{
    struct Case
    {
        const char* name;
        Pairs inserted;
        Pairs expected;
    };
    // Inserting "a" again changes its value in second place instead of moving it to the end. The
    // shorter value must read as "v" with nothing left over from the longer text.
    const Case cases[] = {
        {"reinsert keeps place", {{"b", "1"}, {"a", "2"}, {"c", "3"}, {"a", "new"}}, {{"b", "1"}, {"a", "new"}, {"c", "3"}}},
        {"shorter value", {{"k", "long value"}, {"k", "v"}}, {{"k", "v"}}},
        {"empty value", {{"k", ""}}, {{"k", ""}}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases)
    {
        PropertiesMap map;
        fill(map, c.inserted);
        EXPECT_EQ(contentOf(map), c.expected) << c.name;
        EXPECT_EQ(map.is_empty(), c.expected.empty()) << c.name;
    }
}

TEST(PropertiesMap, NullValueCreatesOrKeeps)
{
    PropertiesMap map;
    map.insert("kept", "value");
    // The cast selects the const char* overload. A null value leaves an existing entry alone and
    // creates a missing one with an empty buffer.
    map.insert("kept", static_cast<const char*>(nullptr));
    EXPECT_STREQ(map.at("kept"), "value");

    map.insert("bare", static_cast<const char*>(nullptr));
    EXPECT_TRUE(map.contains("bare"));
    // Position 1, because "bare" was inserted second.
    EXPECT_STREQ(map.value(1), "");
    EXPECT_EQ(map.valueBuf("bare").size(), 0);
    // The buffer holds no bytes, not even a terminator, so the result of at() is compared by
    // address and must not be read as a string.
    EXPECT_EQ(map.at("bare"), map.valueBuf("bare").ptr());

    // This overload returns the value's own buffer for the caller to fill. Calling it again for
    // the same key returns the same buffer with its content intact.
    Array<char>& buffer = map.insert("filled");
    buffer.readString("by caller", true);
    EXPECT_STREQ(map.at("filled"), "by caller");
    EXPECT_EQ(&map.insert("filled"), &buffer);
    EXPECT_STREQ(map.at("filled"), "by caller");
}

TEST(PropertiesMap, RemoveShiftsLaterIndexes)
{
    PropertiesMap map;
    fill(map, {{"x", "1"}, {"y", "2"}, {"z", "3"}});
    // "z" moves from position 2 to 1. Removing an absent key, as done next, changes nothing and
    // raises no error.
    map.remove("y");
    EXPECT_EQ(contentOf(map), (Pairs{{"x", "1"}, {"z", "3"}}));
    EXPECT_FALSE(map.contains("y"));
    map.remove("absent");
    EXPECT_EQ(contentOf(map), (Pairs{{"x", "1"}, {"z", "3"}}));

    // A key passed from the map's own key copies.
    map.remove(map.key(0));
    EXPECT_EQ(contentOf(map), (Pairs{{"z", "3"}}));
    // A removed key has lost its place, so "x" comes back behind "z".
    map.insert("x", "again");
    EXPECT_EQ(contentOf(map), (Pairs{{"z", "3"}, {"x", "again"}}));

    map.clear();
    EXPECT_TRUE(map.is_empty());
    EXPECT_TRUE(contentOf(map).empty());
}

TEST(PropertiesMap, MergeAndCopy)
{
    PropertiesMap source;
    fill(source, {{"x", "1"}, {"y", "2"}});

    PropertiesMap merged;
    fill(merged, {{"y", "9"}, {"z", "3"}});
    // Merging overwrites "y" where it stands and appends the unknown "x" at the end, whereas
    // copy() below first discards the old content.
    merged.merge(source);
    EXPECT_EQ(contentOf(merged), (Pairs{{"y", "2"}, {"z", "3"}, {"x", "1"}}));

    PropertiesMap copied;
    fill(copied, {{"old", "gone"}});
    copied.copy(source);
    EXPECT_EQ(contentOf(copied), (Pairs{{"x", "1"}, {"y", "2"}}));

    // Onto itself: nothing is lost.
    copied.copy(copied);
    copied.merge(copied);
    EXPECT_EQ(contentOf(copied), (Pairs{{"x", "1"}, {"y", "2"}}));
}

TEST(PropertiesMap, CopyFromStringMapUsesAscendingByteOrder)
{
    RedBlackStringObjMap<Array<char>> plain;
    for (const char* key : {"beta", "Zed", "alpha", "b"})
        plain.value(plain.insert(key)).readString(key, true);
    plain.insert("empty");
    // Emptied after holding text: the stale bytes must not come back.
    int stale = plain.insert("stale");
    plain.value(stale).readString("old", true);
    plain.value(stale).clear();
    // Without a terminating NUL: only its own bytes are taken.
    plain.value(plain.insert("raw")).copy("abc", 3);

    PropertiesMap map;
    fill(map, {{"old", "gone"}});
    map.copy(plain);
    EXPECT_EQ(contentOf(map), (Pairs{{"Zed", "Zed"}, {"alpha", "alpha"}, {"b", "b"}, {"beta", "beta"}, {"empty", ""},
                                     {"raw", "abc"}, {"stale", ""}}));
}

TEST(PropertiesMap, ReportsMisuseWithItsMessages)
{
    PropertiesMap map;
    fill(map, {{"a", "1"}, {"b", "2"}});
    struct Case
    {
        const char* name;
        void (*action)(PropertiesMap&);
        const char* expected;
    };
    // Lookups by key fail in the underlying tree and lookups by position in the pointer array, so
    // the texts carry different prefixes. With two entries, position 2 is the first invalid one.
    const Case cases[] = {
        {"at", [](PropertiesMap& m) { m.at("q"); }, "red-black tree: at(): key q not found"},
        {"valueBuf", [](PropertiesMap& m) { m.valueBuf("q"); }, "red-black tree: at(): key q not found"},
        {"key at count", [](PropertiesMap& m) { m.key(2); }, "ptr array: at(): invalid index 2 (size=2)"},
        {"value negative", [](PropertiesMap& m) { m.value(-1); }, "ptr array: at(): invalid index -1 (size=2)"},
    };
    for (const Case& c : cases)
    {
        try
        {
            c.action(map);
            // Reached only when the call did not throw.
            ADD_FAILURE() << c.name;
        }
        catch (Exception& e)
        {
            EXPECT_STREQ(e.message(), c.expected) << c.name;
        }
    }
    EXPECT_EQ(contentOf(map), (Pairs{{"a", "1"}, {"b", "2"}}));
}

TEST(PropertiesMap, ValueFromItsOwnBuffer)
{
    PropertiesMap map;
    map.insert("k", "prefix:value");
    // The new value starts 7 characters into the buffer that is being replaced, just behind
    // "prefix:". insert() must cope with this overlap, or the text would be lost before it is
    // copied.
    map.insert("k", map.at("k") + 7);
    EXPECT_STREQ(map.at("k"), "value");
    map.insert("k", map.at("k"));
    EXPECT_STREQ(map.at("k"), "value");
}
