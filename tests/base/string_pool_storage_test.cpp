// Where the pool keeps its texts: a text read through at() stays at its address and keeps
// its content while many more strings are added, as callers hold such pointers (a template
// atom's name, a map key) across later additions.
#include <gtest/gtest.h>

#include <string>

#include "base/string_pool.h"

using namespace velmor;

TEST(StringPoolStorage, TextsStayInPlaceWhileThePoolGrows)
{
    StringPool pool;
    const int first = pool.add("Al");
    const char* text = pool.at(first);
    for (int i = 0; i < 100000; i++)
        pool.add(std::to_string(i).c_str());
    EXPECT_EQ(pool.at(first), text);
    EXPECT_STREQ(text, "Al");
    EXPECT_STREQ(pool.at(first + 1), "0");
    EXPECT_STREQ(pool.at(pool.end() - 1), "99999");
}

// Texts share blocks: one that grows past its room moves to new room and must neither
// write over the texts cut next to it nor lose its own content on the way, whether it
// stays short or becomes longer than a shared block.
TEST(StringPoolStorage, AGrowingTextLeavesTheTextsBesideItAlone)
{
    struct Case
    {
        int before;
        int after;
    };
    const Case cases[] = {{0, 1}, {2, 3}, {3, 100}, {10, 20000}, {2000, 70000}, {100, 5}};
    for (const Case& c : cases)
    {
        StringPool pool;
        const int left = pool.add("left");
        const int grown = pool.add(std::string(static_cast<std::size_t>(c.before), 'a').c_str());
        const int right = pool.add("right");
        const char* leftText = pool.at(left);
        const char* rightText = pool.at(right);
        const std::string after(static_cast<std::size_t>(c.after), 'b');
        pool.set(grown, after.c_str());
        EXPECT_EQ(pool.at(grown), after) << c.before << " -> " << c.after;
        EXPECT_EQ(pool.at(left), leftText);
        EXPECT_EQ(pool.at(right), rightText);
        EXPECT_STREQ(leftText, "left");
        EXPECT_STREQ(rightText, "right");
        // Room handed out after the growth is new room, too.
        const int next = pool.add("next");
        EXPECT_STREQ(pool.at(next), "next");
        EXPECT_EQ(pool.at(grown), after);
        EXPECT_STREQ(pool.at(right), "right");
    }
}
