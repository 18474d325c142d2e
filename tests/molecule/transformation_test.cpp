/*
 * Checks Transformation as a small value holding a rotation, a shift and a flip. The flip is given
 * by name, turned into a code by the constructor and turned back by getFlip(); names outside the
 * known set throw. isIdentity() is probed on both sides of the tolerance, and copies must be
 * independent of their source.
 */
#include <gtest/gtest.h>

#include <string>

#include "molecule/transformation.h"

using namespace velmor;

TEST(Transformation, DefaultDoesNothing)
{
    const Transformation t;
    EXPECT_EQ(t.rotate(), 0.0f);
    EXPECT_EQ(t.shift(), Vec2f(0, 0));
    EXPECT_EQ(t.flip(), Transformation::FLIP_NONE);
    EXPECT_EQ(t.getFlip(), "");
    EXPECT_TRUE(t.isIdentity());
}

TEST(Transformation, FlipNamesMapToCodesAndBack)
{
    struct Case
    {
        const char* name;
        int code;
    };
    const Case cases[] = {
        {"", 0},
        {"horizontal", 1},
        {"vertical", 2},
    };
    for (const Case& c : cases)
    {
        const Transformation t(0.5f, Vec2f(1, 2), c.name);
        EXPECT_EQ(t.flip(), c.code) << c.name;
        EXPECT_EQ(t.getFlip(), c.name);
        EXPECT_EQ(t.rotate(), 0.5f);
        EXPECT_EQ(t.shift(), Vec2f(1, 2));
    }
}

TEST(Transformation, UnknownFlipNameThrows)
{
    // Matching is exact: a change of case or a single extra space is enough for refusal.
    const char* names[] = {"Horizontal", "VERTICAL", "none", " horizontal", "horizontal "};
    for (const char* name : names)
    {
        try
        {
            // Only reached past the constructor if the name was accepted; FAIL() then ends the
            // test.
            Transformation t(0, Vec2f(), name);
            FAIL() << "accepted flip '" << name << "'";
        }
        catch (const Transformation::Error& e)
        {
            EXPECT_EQ(std::string(e.what()), std::string("Transformation: Invalid flip value: ") + name);
        }
    }
}

// The limit is 1e-5 in either direction and for each component: 1e-6 still counts as nothing, 2e-5
// does not. A flip counts at once, even with zero rotation and shift.
TEST(Transformation, DoesSomethingOnlyBeyondTheTolerance)
{
    struct Case
    {
        float rotate;
        Vec2f shift;
        const char* flip;
        bool identity;
    };
    const Case cases[] = {
        {0, Vec2f(0, 0), "", true},
        {1e-6f, Vec2f(0, 0), "", true},
        {-1e-6f, Vec2f(-1e-6f, 1e-6f), "", true},
        {2e-5f, Vec2f(0, 0), "", false},
        {-2e-5f, Vec2f(0, 0), "", false},
        {0, Vec2f(2e-5f, 0), "", false},
        {0, Vec2f(0, -2e-5f), "", false},
        {0, Vec2f(0, 2), "", false},
        {0, Vec2f(0, 0), "horizontal", false},
        {0, Vec2f(0, 0), "vertical", false},
    };
    for (const Case& c : cases)
    {
        const Transformation t(c.rotate, c.shift, c.flip);
        EXPECT_EQ(t.isIdentity(), c.identity) << c.rotate << " " << c.shift.x << " " << c.shift.y << " " << c.flip;
    }
    // Compared exactly with a double; a float constant 1e-5f would not be equal.
    EXPECT_EQ(Transformation::TOLERANCE, 1e-5);
}

TEST(Transformation, CopiesAsAValue)
{
    const Transformation original(1.25f, Vec2f(3, -4), "vertical");
    Transformation copy(original);
    EXPECT_EQ(copy.rotate(), 1.25f);
    EXPECT_EQ(copy.shift(), Vec2f(3, -4));
    EXPECT_EQ(copy.getFlip(), "vertical");

    // Overwrites the copy to show that the original keeps its own flip and shift.
    copy = Transformation();
    EXPECT_TRUE(copy.isIdentity());
    EXPECT_EQ(original.flip(), Transformation::FLIP_VERTICAL);
    EXPECT_EQ(original.shift(), Vec2f(3, -4));
}
