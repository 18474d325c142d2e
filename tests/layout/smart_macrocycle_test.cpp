// MoleculeLayoutMacrocyclesLattice and its CycleLayout: regular polygons of small rings,
// lattice drawings of macrocycles (closed, unit bonds, no self-contact), the renumbering,
// the symmetry divisor, the closing and smoothing moves (together and one by one) and the
// memo of drawn rings.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "layout/layout_random.h"
#include "layout/molecule_layout_macrocycles_lattice.h"
#include "layout/ring_drawing_memo.h"

using namespace velmor;

namespace
{
    using CycleLayout = MoleculeLayoutMacrocyclesLattice::CycleLayout;

    // A ring whose every position may turn.
    MoleculeLayoutMacrocyclesLattice turningRing(int n)
    {
        MoleculeLayoutMacrocyclesLattice ring(n);
        // A position marked parallel runs straight on; clearing the mark on all of them makes each
        // ring position a corner.
        for (int i = 0; i < n; i++)
            ring.setVertexEdgeParallel(i, false);
        return ring;
    }

    // The corners of a counter-clockwise regular hexagon of unit edges, all turns +1.
    CycleLayout hexagonLayout(MoleculeLayoutMacrocyclesLattice& ring)
    {
        CycleLayout layout;
        ring.initCycleLayout(layout);
        layout.vertex_count = 6;
        // Seven points are written for six corners because a layout repeats its first point at the
        // end. Taking i % 6 makes point 6 equal to point 0 exactly, where a rotation by the full
        // circle could leave a rounding difference.
        for (int i = 0; i <= 6; i++)
        {
            // A regular hexagon has a circumradius equal to its edge, so radius 1 gives unit
            // bonds.
            Vec2f p(1.0f, 0.0f);
            p.rotate((float)(i % 6) * (float)(M_PI / 3));
            layout.point[i] = p;
            layout.rotate[i] = 1;
        }
        return layout;
    }

    std::vector<Vec2f> corners(const CycleLayout& layout)
    {
        std::vector<Vec2f> out;
        // Copies every stored point, the repeated closing point too, so later changes to the
        // layout can be measured against it.
        for (int i = 0; i < layout.point.size(); i++)
            out.push_back(layout.point[i]);
        return out;
    }

    float segmentDistance(const std::vector<Vec2f>& p, int i, int j)
    {
        const int n = (int)p.size();
        // The modulo joins the last corner to the first, so p must hold each corner once, without
        // the repeated closing point.
        return Vec2f::distSegmentSegment(p[i], p[(i + 1) % n], p[j], p[(j + 1) % n]);
    }
}

TEST(MacrocycleLayout, SmallRingsWithoutTransBondsAreRegularPolygons)
{
    struct Case
    {
        int n;
        std::vector<Vec2f> positions;
    };
    // The corners lie on a circle of radius 1 / (2 sin(pi / n)), which is 0.57735 for n = 3,
    // 0.707107 for 4 and 1 for 6. The first is at the top and the rest follow counter-clockwise.
    const Case cases[] = {
        {6, {{0, 1}, {-0.866f, 0.5f}, {-0.866f, -0.5f}, {0, -1}, {0.866f, -0.5f}, {0.866f, 0.5f}}},
        {3, {{0, 0.57735f}, {-0.5f, -0.288675f}, {0.5f, -0.288675f}}},
        {4, {{0, 0.707107f}, {-0.707107f, 0}, {0, -0.707107f}, {0.707107f, 0}}},
    };
    for (const Case& c : cases)
    {
        MoleculeLayoutMacrocyclesLattice ring = turningRing(c.n);
        ring.doLayout();
        for (int i = 0; i < c.n; i++)
        {
            EXPECT_NEAR(ring.getPos(i).x, c.positions[i].x, 1e-3) << c.n << " " << i;
            EXPECT_NEAR(ring.getPos(i).y, c.positions[i].y, 1e-3) << c.n << " " << i;
            EXPECT_NEAR(Vec2f::dist(ring.getPos(i), ring.getPos((i + 1) % c.n)), 1.0f, 1e-4);
        }
        EXPECT_FALSE(ring.usedLatticeDrawing());
    }
}

TEST(MacrocycleLayout, MacrocyclesAreClosedPolygonsOfUnitBondsWithoutSelfContact)
{
    for (int n = 10; n <= 30; n++)
    {
        MoleculeLayoutMacrocyclesLattice ring = turningRing(n);
        ring.doLayout();
        std::vector<Vec2f> p(n);
        for (int i = 0; i < n; i++)
        {
            p[i] = ring.getPos(i);
            ASSERT_TRUE(std::isfinite(p[i].x) && std::isfinite(p[i].y)) << n;
        }
        for (int i = 0; i < n; i++)
            EXPECT_NEAR(Vec2f::dist(p[i], p[(i + 1) % n]), 1.0f, 0.01f) << n << " bond " << i;
        // Starting at i + 2 leaves out the next bond, which shares a corner with bond i and so is
        // at distance 0.
        for (int i = 0; i < n; i++)
            for (int j = i + 2; j < n; j++)
            {
                // Bonds 0 and n - 1 meet at corner 0 although their indices are far apart.
                if (i == 0 && j == n - 1)
                    continue;
                EXPECT_GT(segmentDistance(p, i, j), 0.5f) << n << " bonds " << i << " " << j;
            }
    }
}

TEST(MacrocycleLayout, ALatticeDrawingBeatsThePreliminaryCircle)
{
    // With the default target angle of 2 pi / 3 the corners of a lattice drawing rate
    // finitely, so the twelve-ring takes the hexagon-corner walk over the crude circle.
    const int sizes[] = {10, 12, 18};
    for (int n : sizes)
    {
        MoleculeLayoutMacrocyclesLattice ring = turningRing(n);
        ring.doLayout();
        EXPECT_TRUE(ring.usedLatticeDrawing()) << n;
    }
}

TEST(MacrocycleLayout, TransBondsKeepAlternatingRingsOnThePreliminaryDrawing)
{
    // Every bond trans: every walk ends in a right turn, so no walk closes in state 1.
    MoleculeLayoutMacrocyclesLattice ring = turningRing(10);
    // The turns then alternate from left to right, and the tenth is a right one. They also add up
    // to rotation 0, where a closed ring needs 6.
    for (int i = 0; i < 10; i++)
        ring.setEdgeStereo(i, 2);
    ring.doLayout();
    EXPECT_FALSE(ring.usedLatticeDrawing());
    for (int i = 0; i < 10; i++)
        EXPECT_TRUE(std::isfinite(ring.getPos(i).x));
}

TEST(MacrocycleLayout, ARepeatedRingIsDrawnAsTheFirstAndAChangedOneAnew)
{
    // The second ring of each pair is copied from the memo when its settings match the
    // first's, and is what a drawing without memo gives; a ring that differs in one setting
    // is drawn for itself. Small regular rings never reach the memo.
    struct Case
    {
        // A trans_bond of -1 sets no trans bond and a changed_weight_at of -1 skips the comparison
        // with a changed ring. The flag kept tells whether the drawing goes into the memo: the
        // six-ring does because its trans bond rules out the regular polygon, the plain eight-ring
        // does not.
        int n;
        int trans_bond;
        int changed_weight_at;
        bool kept;
    };
    const Case cases[] = {{6, 2, -1, true}, {12, 4, -1, true}, {12, 4, 7, true}, {14, -1, 3, true}, {8, -1, -1, false}};
    for (const Case& c : cases)
    {
        // Builds a fresh ring with the same settings on each call, so the rings of a case share
        // nothing but the memo handed to them. Position 1 is straight in all of them.
        auto make = [&c](bool changed) {
            MoleculeLayoutMacrocyclesLattice ring = turningRing(c.n);
            ring.setVertexEdgeParallel(1, true);
            if (c.trans_bond >= 0)
                ring.setEdgeStereo(c.trans_bond, 2);
            if (changed && c.changed_weight_at >= 0)
                ring.addVertexOutsideWeight(c.changed_weight_at, 2);
            return ring;
        };
        // A new memo for each case keeps the expected sizes independent of the cases before it.
        RingDrawingMemo memo;
        MoleculeLayoutMacrocyclesLattice first = make(false);
        first.doLayout(&memo);
        EXPECT_EQ(memo.size(), c.kept ? 1u : 0u) << c.n;
        MoleculeLayoutMacrocyclesLattice again = make(false);
        again.doLayout(&memo);
        // This ring gets no memo and is computed in full, which shows that a remembered drawing
        // equals a computed one.
        MoleculeLayoutMacrocyclesLattice alone = make(false);
        alone.doLayout();
        for (const MoleculeLayoutMacrocyclesLattice* other : {&again, &alone})
        {
            EXPECT_EQ(other->usedLatticeDrawing(), first.usedLatticeDrawing()) << c.n;
            EXPECT_EQ(other->rotateLength(), first.rotateLength()) << c.n;
            for (int i = 0; i < c.n; i++)
            {
                // Exact equality is meant here: whether a ring comes from the memo or is drawn
                // again must not show in a single coordinate.
                EXPECT_EQ(other->getPos(i).x, first.getPos(i).x) << c.n << " " << i;
                EXPECT_EQ(other->getPos(i).y, first.getPos(i).y) << c.n << " " << i;
            }
        }
        // Still one entry, because the repeated ring matched the stored one and the ring without a
        // memo added nothing.
        EXPECT_EQ(memo.size(), c.kept ? 1u : 0u) << c.n;
        if (c.changed_weight_at < 0)
            continue;
        MoleculeLayoutMacrocyclesLattice changed = make(true);
        changed.doLayout(&memo);
        // The extra outside weight belongs to the settings that are matched, so the changed ring
        // gets an entry of its own instead of the first ring's drawing.
        EXPECT_EQ(memo.size(), 2u) << c.n;
        // One differing coordinate, or another rotate length, is enough: the weight must have had
        // an effect on the drawing.
        bool differs = changed.rotateLength() != first.rotateLength();
        for (int i = 0; i < c.n; i++)
            differs = differs || changed.getPos(i).x != first.getPos(i).x || changed.getPos(i).y != first.getPos(i).y;
        EXPECT_TRUE(differs) << c.n;
    }
}

TEST(MacrocycleLayout, RotateLengthFallsBackToOne)
{
    struct Case
    {
        const char* name;
        int stereo;
        bool parallel;
        int expected;
    };
    // In the first row every position turns but no bond is free or cis; in the second the bonds
    // are free but no position turns. Both leave no place for the wrap, and the length falls back
    // to 1.
    const Case cases[] = {
        {"every bond trans", 2, false, 1},
        {"no position turns", 0, true, 1},
    };
    for (const Case& c : cases)
    {
        MoleculeLayoutMacrocyclesLattice ring(12);
        for (int i = 0; i < 12; i++)
        {
            ring.setEdgeStereo(i, c.stereo);
            ring.setVertexEdgeParallel(i, c.parallel);
        }
        ring.calculate_rotate_length();
        EXPECT_EQ(ring.rotateLength(), c.expected) << c.name;
    }
    // A cis bond at the wrap would come out trans: a free bond takes that place, and a cis
    // bond only where every turning bond is cis.
    MoleculeLayoutMacrocyclesLattice cis = turningRing(12);
    // Only bond 4 is cis, and the eleven free ones offer a place for the wrap, so the length stays
    // 1.
    cis.setEdgeStereo(4, 1);
    cis.calculate_rotate_length();
    EXPECT_EQ(cis.rotateLength(), 1);
    MoleculeLayoutMacrocyclesLattice allCis = turningRing(12);
    // Bond 0 is trans and the other eleven are cis. With no free bond to take, the result is 2 and
    // not the fallback of 1.
    for (int i = 0; i < 12; i++)
        allCis.setEdgeStereo(i, i == 0 ? 2 : 1);
    allCis.calculate_rotate_length();
    EXPECT_EQ(allCis.rotateLength(), 2);
}

TEST(MacrocycleLayout, RotatingTheRingAndBackRestoresItsInputs)
{
    const int n = 11;
    MoleculeLayoutMacrocyclesLattice ring(n);
    std::vector<bool> turns(n);
    for (int i = 0; i < n; i++)
    {
        // Positions 0, 3, 6 and 9 stay straight and the others turn. Since 11 is prime and the
        // pattern is mixed, no shift other than a full round maps it onto itself, so a wrong shift
        // cannot go unnoticed.
        turns[i] = (i * 7) % 3 != 0;
        ring.setVertexEdgeParallel(i, !turns[i]);
    }
    const int shifts[] = {3, -4, 14, 0};
    for (int k : shifts)
    {
        ring.rotate_cycle(k);
        // The remainder of a negative number is negative in C++, so n is added before the second
        // modulo: -4 becomes 7, and 14 becomes 3.
        const int kk = ((k % n) + n) % n;
        // After a rotation by k, position j holds what was at position j + k, counted round the
        // ring.
        for (int j = 0; j < n; j++)
            EXPECT_EQ(ring.getVertexStereo(j), turns[(j + kk) % n]) << k;
        // Turning back by the same amount also returns the ring to its starting order for the next
        // shift.
        ring.rotate_cycle(-k);
        for (int j = 0; j < n; j++)
            EXPECT_EQ(ring.getVertexStereo(j), turns[j]) << k;
    }
}

// The number passed to is_period() is how many equal parts the ring is cut into. Six equal corners
// can be cut into 1, 2, 3 or 6 parts but not into 4, and period() gives the largest such number.
TEST(MacrocycleLayout, PeriodOfSixEqualCornersIsSix)
{
    MoleculeLayoutMacrocyclesLattice ring = turningRing(6);
    CycleLayout layout = hexagonLayout(ring);
    EXPECT_TRUE(ring.is_period(layout, 1));
    EXPECT_TRUE(ring.is_period(layout, 2));
    EXPECT_TRUE(ring.is_period(layout, 3));
    EXPECT_FALSE(ring.is_period(layout, 4));
    EXPECT_EQ(ring.period(layout), 6);
    // The points stay where they are; a single different turn is enough to leave the ring with no
    // symmetry but the trivial one.
    layout.rotate[2] = -1;
    EXPECT_EQ(ring.period(layout), 1);
}

TEST(CycleLayout, SmoothingLeavesARegularHexagonUnchanged)
{
    MoleculeLayoutMacrocyclesLattice ring = turningRing(6);
    CycleLayout layout = hexagonLayout(ring);
    const std::vector<Vec2f> before = corners(layout);
    Array<MoleculeLayoutMacrocyclesLattice::local_pair_id> pairs;
    ring.updateTouchingPoints(pairs, layout);
    // In a unit hexagon no corner comes nearer than one bond to an edge that it does not end, so
    // nothing pushes the corners apart.
    EXPECT_EQ(pairs.size(), 0);
    // Bonds and angles already have their target values, so a step at each corner in turn may move
    // it by no more than rounding.
    for (int i = 0; i < 6; i++)
        ring.smoothingStep(layout, i, 0.2f, pairs);
    for (int i = 0; i < 6; i++)
    {
        EXPECT_NEAR(layout.point[i].x, before[i].x, 1e-5);
        EXPECT_NEAR(layout.point[i].y, before[i].y, 1e-5);
    }
    // The full run takes far more steps than the six above, so rounding may add up and the
    // tolerance is ten times wider.
    ring.smoothing(layout);
    for (int i = 0; i < 6; i++)
        EXPECT_NEAR(Vec2f::dist(layout.point[i], before[i]), 0.0f, 1e-4);
}

TEST(CycleLayout, ClosingStopsAtOnceOnANearlyClosedCounterClockwisePolygon)
{
    MoleculeLayoutMacrocyclesLattice ring = turningRing(6);
    CycleLayout layout = hexagonLayout(ring);
    // Opens a gap of about 0.22 between the last point and the start at (1, 0), small enough for
    // closing() to join the ends without bending the chain.
    layout.point[6] = Vec2f(1.2f, 0.1f);
    const std::vector<Vec2f> before = corners(layout);
    ring.closing(layout);
    for (int i = 0; i < 6; i++)
    {
        EXPECT_EQ(layout.point[i].x, before[i].x);
        EXPECT_EQ(layout.point[i].y, before[i].y);
    }
    // The last point is set onto the first exactly; a remaining difference would leave the polygon
    // open for the smoothing that follows.
    EXPECT_EQ(layout.point[6].x, layout.point[0].x);
    EXPECT_EQ(layout.point[6].y, layout.point[0].y);
}

TEST(CycleLayout, MovesKeepTheirInvariants)
{
    MoleculeLayoutMacrocyclesLattice ring = turningRing(6);
    CycleLayout layout = hexagonLayout(ring);
    // The moved corner takes the whole shift, while the first and last point must remain the same
    // point whatever happens to the corners between.
    layout.soft_move_vertex(2, Vec2f(0.3f, -0.1f));
    EXPECT_EQ(layout.point[6].x, layout.point[0].x);
    EXPECT_EQ(layout.point[6].y, layout.point[0].y);
    EXPECT_NEAR(layout.point[2].x, hexagonLayout(ring).point[2].x + 0.3f, 1e-6);

    CycleLayout turned = hexagonLayout(ring);
    const std::vector<Vec2f> original = corners(turned);
    turned.stright_rotate_chein(3, 0.7f);
    // The corner that the chain is turned about ends up exactly at the origin.
    EXPECT_EQ(turned.point[3].x, 0.0f);
    EXPECT_EQ(turned.point[3].y, 0.0f);
    for (int a = 0; a <= 6; a++)
        for (int b = 0; b <= 6; b++)
        {
            // Corners 0 to 3 and 3 to 6 each move as a rigid piece, so distances inside a piece
            // are kept; corner 3 belongs to both. Pairs across the two pieces are left out because
            // the turn changes their distance.
            if ((a <= 3 && b <= 3) || (a >= 3 && b >= 3))
            {
                EXPECT_NEAR(Vec2f::dist(turned.point[a], turned.point[b]), Vec2f::dist(original[a], original[b]),
                            1e-5);
            }
        }
}

TEST(CycleLayout, TouchingPairsSkipTheCornersOwnEdges)
{
    // A 10-corner polygon folded so that corner 0 lies within 1 of corners 6 and 9; the
    // sample at corner 9 starts the edge before corner 0 and is skipped.
    MoleculeLayoutMacrocyclesLattice ring = turningRing(10);
    CycleLayout layout;
    ring.initCycleLayout(layout);
    // Corners 6 at (-0.5, 0.5) and 9 at (-0.5, -0.5) are equally far from corner 0, about 0.71, so
    // distance cannot explain why one is listed and the other is not.
    const float xs[10] = {0, 1, 2, 3, 3, 2.5f, -0.5f, -1, -1, -0.5f};
    const float ys[10] = {0, 0, 0, 0, 1, 0.5f, 0.5f, 1, 0, -0.5f};
    for (int i = 0; i < 10; i++)
        layout.point[i] = Vec2f(xs[i], ys[i]);
    layout.point[10] = layout.point[0];
    Array<MoleculeLayoutMacrocyclesLattice::local_pair_id> pairs;
    ring.updateTouchingPoints(pairs, layout);
    for (int k = 0; k < pairs.size(); k++)
    {
        // Counts how many corners the sampled edge starts before the corner. For corner 0,
        // position 9 gives 1, the edge that ends there; 0 is the edge that starts there, and 9 is
        // the edge after that one, which starts at corner 1. None of the three may appear.
        const int m = (pairs[k].corner - (int)std::floor(pairs[k].position) + 10) % 10;
        EXPECT_NE(m, 0);
        EXPECT_NE(m, 1);
        EXPECT_NE(m, 9);
    }
    bool corner0_sample6 = false, corner0_sample9 = false;
    for (int k = 0; k < pairs.size(); k++)
    {
        // A whole position is the corner itself and a fraction is a point along its edge, so
        // comparing with 6.0f and 9.0f picks out the corners.
        corner0_sample6 = corner0_sample6 || (pairs[k].corner == 0 && pairs[k].position == 6.0f);
        corner0_sample9 = corner0_sample9 || (pairs[k].corner == 0 && pairs[k].position == 9.0f);
    }
    EXPECT_TRUE(corner0_sample6);
    EXPECT_FALSE(corner0_sample9);
}

TEST(CycleLayout, PolygonsSmoothedSideBySideEndAsSmoothedAlone)
{
    // Ten corners, one straight position (9, so corner 9 spans two bonds), drawn as a regular
    // polygon, squashed, folded onto itself (which has touching pairs) or both; five
    // drawings are more than one group of four side by side. Every drawing must come out
    // bit for bit as smoothing alone leaves it.
    MoleculeLayoutMacrocyclesLattice ring = turningRing(11);
    // Position 10 goes straight on, so the eleven ring positions make ten corners.
    ring.setVertexEdgeParallel(10, true);
    struct Case
    {
        float squash;
        float fold;
    };
    const Case cases[] = {{1.0f, 0.0f}, {0.55f, 0.0f}, {1.0f, 0.9f}, {0.8f, 0.4f}, {0.7f, 0.95f}};
    const int count = (int)(sizeof(cases) / sizeof(cases[0]));
    // Each drawing is made three times from the same input: smoothed by itself, smoothed as one of
    // a set, and moved by the public single steps.
    std::vector<CycleLayout> alone(count), together(count), stepwise(count);
    for (int c = 0; c < count; c++)
        for (CycleLayout* layout : {&alone[c], &together[c], &stepwise[c]})
        {
            ring.initCycleLayout(*layout);
            ASSERT_EQ(layout->vertex_count, 10);
            for (int i = 0; i <= 10; i++)
            {
                // A regular ten-corner polygon of radius 1.6 has edges of about 0.99, close to one
                // bond.
                Vec2f p(1.6f, 0.0f);
                p.rotate((float)(i % 10) * (float)(M_PI / 5));
                p.y *= cases[c].squash;
                // Moves corners 5 to 9 towards x = 1.6 by the given share. With a fold of 0.9,
                // corner 5 goes from -1.6 to -1.6 + 0.9 * 3.2 = 1.28, close to corner 0 on the
                // other side.
                if (i % 10 >= 5)
                    p.x += cases[c].fold * (1.6f - p.x);
                layout->point[i] = p;
                layout->rotate[i] = i % 10 == 7 ? -1 : 1;
            }
        }
    std::vector<CycleLayout*> all;
    for (int c = 0; c < count; c++)
    {
        ring.smoothing(alone[c]);
        // smoothClosed() does not close the polygons itself, so this is done first; smoothing()
        // above does both in one call.
        ring.closing(together[c]);
        all.push_back(&together[c]);
    }
    ring.smoothClosed(all.data(), count);
    // The plain loop of the public steps: the smoothing's seed, 2000 steps (50 per ring
    // position for larger rings), the touching pairs renewed at steps 0, 1, 2, 4, 8, ...
    for (int c = 0; c < count; c++)
    {
        ring.closing(stepwise[c]);
        // The generator is seeded again for each drawing. Carrying it on from one drawing to the
        // next would pick other corners, and the results would no longer match.
        LayoutRandom rand(931170240);
        Array<MoleculeLayoutMacrocyclesLattice::local_pair_id> pairs;
        for (int j = 0; j < 2000; j++)
        {
            // j & (j - 1) clears the lowest set bit and is zero for powers of two: 8 & 7 is 0 and
            // renews the pairs, 6 & 5 is 4 and keeps them. Over 2000 steps that makes twelve
            // renewals.
            if (j == 0 || (j & (j - 1)) == 0)
                ring.updateTouchingPoints(pairs, stepwise[c]);
            ring.smoothingStep(stepwise[c], rand.next(10), 0.2f, pairs);
        }
    }
    for (int c = 0; c < count; c++)
        for (int i = 0; i <= 10; i++)
        {
            // Comparing the set with the single run, and the single run with the plain loop,
            // covers all three; the index runs to 10 so that the repeated closing point is checked
            // as well.
            EXPECT_EQ(together[c].point[i].x, alone[c].point[i].x) << c << " " << i;
            EXPECT_EQ(together[c].point[i].y, alone[c].point[i].y) << c << " " << i;
            EXPECT_EQ(alone[c].point[i].x, stepwise[c].point[i].x) << c << " " << i;
            EXPECT_EQ(alone[c].point[i].y, stepwise[c].point[i].y) << c << " " << i;
        }
}
