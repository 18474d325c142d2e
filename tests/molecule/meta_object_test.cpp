/*
 * Checks the concrete meta objects one by one: class ids, bounding boxes, moving, cloning and the
 * argument rules of the multi-tailed arrow. Objects are built from literal points and handled
 * through the MetaObject interface, then cast back to their own class when a test needs its
 * fields. Coordinates are small values that a float holds exactly, which is why results are
 * compared for equality without a tolerance.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "molecule/meta_object.h"

using namespace velmor;

namespace
{
    struct Box
    {
        float left, bottom, right, top;
    };

    // Goes through the virtual call, so one table can mix objects of different classes.
    void expectBox(const MetaObject& object, const Box& expected)
    {
        Rect2f box;
        object.getBoundingBox(box);
        EXPECT_EQ(box.left(), expected.left);
        EXPECT_EQ(box.bottom(), expected.bottom);
        EXPECT_EQ(box.right(), expected.right);
        EXPECT_EQ(box.top(), expected.top);
    }

    // The arrow constructor takes its tails as an Array, which is filled point by point here.
    Array<Vec2f> makeTails(const std::vector<Vec2f>& points)
    {
        Array<Vec2f> tails;
        for (const Vec2f& p : points)
            tails.push(p);
        return tails;
    }
}

TEST(MetaObject, ConcreteClassesCarryTheirClassIds)
{
    const ReactionArrowObject arrow(2, Vec2f(), Vec2f(1, 0));
    const ReactionPlusObject plus(Vec2f(0, 0));
    const ReactionMultitailArrowObject multitail(Vec2f(), makeTails({Vec2f(), Vec2f()}), Vec2f(), Vec2f());
    const SimpleGraphicsObject graphics(SimpleGraphicsObject::ELLIPSE, Vec2f(), Vec2f());
    struct Case
    {
        // Entries refer to the objects declared above instead of copying them, so those objects
        // must outlive the table.
        const MetaObject& object;
        uint32_t classId;
    };
    const Case cases[] = {
        {arrow, 0xA78CDA42},
        {plus, 0xB9DB3C7F},
        {multitail, 0x638D09C1},
        {graphics, 0xD23CA227},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.object.classId(), c.classId);
        EXPECT_EQ(c.object.clone()->classId(), c.classId);
    }
}

TEST(MetaObject, BoundingBoxes)
{
    // The last argument is the arrow's height. It is 7 here and absent in the reversed arrow
    // below, yet both expect the same box, so it does not widen the bounds.
    const ReactionArrowObject leftToRight(3, Vec2f(1, 2), Vec2f(5, -1), 7);
    const ReactionArrowObject rightToLeft(3, Vec2f(5, -1), Vec2f(1, 2));
    const ReactionPlusObject plus(Vec2f(3, 4));
    const SimpleGraphicsObject rectangle(SimpleGraphicsObject::RECTANGLE, Vec2f(4, 1), Vec2f(-2, 3));
    // Spine y decides the height; tails' y, the head's y and the spine's x do not count.
    const ReactionMultitailArrowObject multitail(Vec2f(10, 50), makeTails({Vec2f(2, 9), Vec2f(1, -9), Vec2f(3, 0)}),
                                                 Vec2f(6, 2), Vec2f(-20, -3));
    // Head left of every tail.
    const ReactionMultitailArrowObject backwards(Vec2f(-5, 0), makeTails({Vec2f(4, 1), Vec2f(2, -1)}), Vec2f(0, -1),
                                                 Vec2f(0, 1));
    struct Case
    {
        const MetaObject& object;
        Box box;
    };
    // A plus has a box of zero size at its position. For a multi-tailed arrow the width runs
    // between the head and the leftmost tail: backwards spans -5 to 2, so its tail at x = 4 lies
    // outside. Its height comes from the spine, -1 to 1.
    const Case cases[] = {
        {leftToRight, {1, -1, 5, 2}},
        {rightToLeft, {1, -1, 5, 2}},
        {plus, {3, 4, 3, 4}},
        {rectangle, {-2, 1, 4, 3}},
        {multitail, {1, -3, 10, 2}},
        {backwards, {-5, -1, 2, 1}},
    };
    for (const Case& c : cases)
        expectBox(c.object, c.box);
}

TEST(MetaObject, OffsetMovesEveryPoint)
{
    const Vec2f d(1.5f, -2);
    ReactionArrowObject arrow(2, Vec2f(0, 0), Vec2f(1, 1), 0.5f);
    arrow.offset(d);
    EXPECT_EQ(arrow.beginPoint(), Vec2f(1.5f, -2));
    EXPECT_EQ(arrow.endPoint(), Vec2f(2.5f, -1));
    // The height is a size and not a point, so it must not take part in the move.
    EXPECT_EQ(arrow.height(), 0.5f);

    ReactionPlusObject plus(Vec2f(1, 1));
    plus.offset(d);
    EXPECT_EQ(plus.position(), Vec2f(2.5f, -1));

    SimpleGraphicsObject line(SimpleGraphicsObject::LINE, Vec2f(0, 0), Vec2f(2, 2));
    line.offset(d);
    EXPECT_EQ(line.firstPoint(), Vec2f(1.5f, -2));
    EXPECT_EQ(line.secondPoint(), Vec2f(3.5f, 0));

    ReactionMultitailArrowObject multitail(Vec2f(5, 0), makeTails({Vec2f(0, 1), Vec2f(0, -1)}), Vec2f(2, -1),
                                           Vec2f(2, 1));
    // All five points have to move together: the head, each tail and both spine ends. Leaving one
    // out would distort the arrow.
    multitail.offset(d);
    EXPECT_EQ(multitail.head(), Vec2f(6.5f, -2));
    EXPECT_EQ(multitail.tails()[0], Vec2f(1.5f, -1));
    EXPECT_EQ(multitail.tails()[1], Vec2f(1.5f, -3));
    // The constructor with separate arguments takes the spine begin before the spine end, so the
    // begin is (2, -1) and moves to (3.5, -3).
    EXPECT_EQ(multitail.spineBegin(), Vec2f(3.5f, -3));
    EXPECT_EQ(multitail.spineEnd(), Vec2f(3.5f, -1));
}

TEST(MetaObject, CloneCopiesEveryField)
{
    const ReactionArrowObject arrow(ReactionArrowObject::RETROSYNTHETIC, Vec2f(1, 2), Vec2f(3, 4), 0.25f);
    // The clone is kept in a variable because the reference below points into it and would dangle
    // once a temporary was destroyed.
    auto arrowCopy = arrow.clone();
    const auto& a = static_cast<const ReactionArrowObject&>(*arrowCopy);
    EXPECT_EQ(a.arrowType(), 19);
    EXPECT_EQ(a.height(), 0.25f);
    EXPECT_EQ(a.beginPoint(), Vec2f(1, 2));
    EXPECT_EQ(a.endPoint(), Vec2f(3, 4));

    const SimpleGraphicsObject ellipse(SimpleGraphicsObject::ELLIPSE, Vec2f(1, 2), Vec2f(3, 4));
    auto ellipseCopy = ellipse.clone();
    const auto& g = static_cast<const SimpleGraphicsObject&>(*ellipseCopy);
    EXPECT_EQ(g.mode(), 0);
    EXPECT_EQ(g.firstPoint(), Vec2f(1, 2));
    EXPECT_EQ(g.secondPoint(), Vec2f(3, 4));

    const ReactionPlusObject plus(Vec2f(7, 8));
    // Here the temporary clone lives until the end of the full expression, so its position can
    // still be compared.
    EXPECT_EQ(static_cast<const ReactionPlusObject&>(*plus.clone()).position(), Vec2f(7, 8));
}

TEST(MetaObject, MovingACloneLeavesTheTailsOfTheOriginal)
{
    const ReactionMultitailArrowObject original(Vec2f(5, 0), makeTails({Vec2f(0, 1), Vec2f(0, -1), Vec2f(1, 0)}),
                                                Vec2f(2, -1), Vec2f(2, 1));
    auto copy = original.clone();
    // Tails live in an array, so this would also move the original's tails if the clone shared
    // that storage.
    copy->offset(Vec2f(10, 10));
    const auto& moved = static_cast<const ReactionMultitailArrowObject&>(*copy);
    // An assertion, not an expectation, because the next line reads tail 2.
    ASSERT_EQ(moved.tails().size(), 3);
    EXPECT_EQ(moved.tails()[2], Vec2f(11, 10));
    EXPECT_EQ(original.tails()[0], Vec2f(0, 1));
    EXPECT_EQ(original.tails()[1], Vec2f(0, -1));
    EXPECT_EQ(original.tails()[2], Vec2f(1, 0));
    EXPECT_EQ(moved.spineBegin(), Vec2f(12, 9));
}

TEST(MetaObject, MultitailArrowFromPointListTakesTheSpineFromTheEnd)
{
    // Order is head, tails, spine end, spine begin. Three of the points are not tails, so six
    // points give three tails. The spine end comes first here, the reverse of the other
    // constructor.
    const std::vector<Vec2f> points = {Vec2f(9, 0), Vec2f(0, 2), Vec2f(0, 0), Vec2f(0, -2), Vec2f(4, 2), Vec2f(4, -2)};
    const ReactionMultitailArrowObject arrow(points);
    EXPECT_EQ(arrow.head(), Vec2f(9, 0));
    ASSERT_EQ(arrow.tails().size(), 3);
    EXPECT_EQ(arrow.tails()[0], Vec2f(0, 2));
    EXPECT_EQ(arrow.tails()[2], Vec2f(0, -2));
    EXPECT_EQ(arrow.spineEnd(), Vec2f(4, 2));
    EXPECT_EQ(arrow.spineBegin(), Vec2f(4, -2));
}

TEST(MetaObject, MultitailArrowNeedsTwoTails)
{
    const std::vector<std::vector<Vec2f>> tailSets = {{}, {Vec2f(0, 0)}};
    for (const auto& tails : tailSets)
    {
        try
        {
            ReactionMultitailArrowObject arrow(Vec2f(), makeTails(tails), Vec2f(), Vec2f());
            FAIL() << "accepted " << tails.size() << " tails";
        }
        catch (const Exception& e)
        {
            EXPECT_STREQ(e.what(), "ReactionMultitailArrowObject: invalid arguments");
        }
    }
    // Four points leave only one tail after the head and spine are taken; five leave two.
    const std::vector<Vec2f> fourPoints(4, Vec2f());
    // Braces are needed: with parentheses the statement would declare a variable named fourPoints
    // instead of building an arrow from it.
    EXPECT_THROW(ReactionMultitailArrowObject{fourPoints}, Exception);
    EXPECT_NO_THROW(ReactionMultitailArrowObject(std::vector<Vec2f>(5, Vec2f())));
}

TEST(MetaObject, ReadingATailOutsideTheArrowThrowsTheArrayError)
{
    const ReactionMultitailArrowObject arrow(Vec2f(), makeTails({Vec2f(), Vec2f()}), Vec2f(), Vec2f());
    try
    {
        // The result is discarded because the index check alone must throw. With two tails, index
        // 2 is the first one out of range.
        arrow.tails()[2];
        FAIL() << "tail 2 read";
    }
    catch (const ArrayError& e)
    {
        EXPECT_STREQ(e.what(), "array: invalid index 2 (size=2)");
    }
}
