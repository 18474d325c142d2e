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
