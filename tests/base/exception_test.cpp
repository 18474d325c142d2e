/*
 * Checks how velmor exceptions format, limit, extend and copy their text. Two macro-made classes
 * and a nested one add prefixes to it, and a third derives from one of them, so its text carries
 * both prefixes. The tests need no shared state and compare message() or what() with exact
 * strings.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/exception.h"

using namespace velmor;

namespace
{
    VELMOR_DECLARE_ERROR(SampleError, "sample: ");
    VELMOR_DECLARE_ERROR(ParentError, "dearomatization: ");
    VELMOR_ERROR_CLASS(ChildError, ParentError, "non-unique dearomatization: ");

    struct Holder
    {
        VELMOR_DECLARE_ERROR(Error, "holder: ");
    };
}

TEST(Exception, FormatsAndCutsAt1023Characters)
{
    std::string big(2000, 'x');
    Exception e("%s", big.c_str());
    EXPECT_EQ(strlen(e.message()), 1023u);

    // The prefix counts towards the limit: 8 characters of "sample: " leave room for 1015 of the
    // 2000 x's.
    SampleError s("%s", big.c_str());
    EXPECT_EQ(strlen(s.message()), 1023u);
    EXPECT_EQ(std::string(s.message()).substr(0, 8), "sample: ");
}

TEST(Exception, PrefixesAndChainsErrorClasses)
{
    SampleError e("invalid index %d (size=%d)", 7, 3);
    EXPECT_STREQ(e.message(), "sample: invalid index 7 (size=3)");

    Holder::Error h("x=%d", 1);
    EXPECT_STREQ(h.what(), "holder: x=1");

    try
    {
        throw ChildError("%s", "x");
    }
    catch (ParentError& p)
    {
        EXPECT_STREQ(p.message(), "dearomatization: non-unique dearomatization: x");
    }
}

TEST(Exception, AppendStaysWithinLimit)
{
    Exception e("abc");
    e.appendMessage(" %d", 5);
    EXPECT_STREQ(e.message(), "abc 5");

    std::string full(1023, 'y');
    // The message is already at 1023 characters, so the append must leave it unchanged.
    Exception f("%s", full.c_str());
    f.appendMessage("more");
    EXPECT_EQ(std::string(f.message()), full);
}

TEST(Exception, CopyKeepsMessageAndType)
{
    SampleError e("t");
    SampleError copy(e);
    EXPECT_STREQ(copy.message(), "sample: t");
    Exception& base = copy;
    EXPECT_NE(dynamic_cast<SampleError*>(&base), nullptr);

    // Self-assignment must not clear or garble the text it is copying.
    e = e;
    EXPECT_STREQ(e.message(), "sample: t");

    try
    {
        throw SampleError("w");
    }
    catch (std::exception& s)
    {
        EXPECT_STREQ(s.what(), "sample: w");
    }
}
