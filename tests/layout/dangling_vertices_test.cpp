// Placement of undrawn neighbours around a drawn vertex: the even spread, the straight
// continuation of sp atoms, the 120/240 degree pair, and the split of two gaps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "layout/molecule_layout_graph_simple.h"
#include "layout_test_graphs.h"

using namespace velmor;

namespace
{
    double angleOf(const Vec2f& centre, const Vec2f& p)
    {
        double a = std::atan2(p.y - centre.y, p.x - centre.x) * 180.0 / M_PI;
        if (a < 0)
            a += 360;
        return a;
    }
}

TEST(DanglingVertices, SpreadsUndrawnNeighboursOfALoneVertexEvenlyFromPlusX)
{
    struct Case
    {
        int neighbours;
        std::vector<double> angles;
    };
    const Case cases[] = {
        {1, {0}},
        {3, {0, 120, 240}},
        {4, {0, 90, 180, 270}},
    };
    for (const Case& c : cases)
    {
        MoleculeLayoutGraphSimple g;
        const int v = g.addLayoutVertex(0, LAYOUT_BOUNDARY);
        Array<int> list;
        for (int k = 0; k < c.neighbours; k++)
        {
            const int u = g.addLayoutVertex(k + 1, LAYOUT_NOT_DRAWN);
            g.addLayoutEdge(v, u, k, LAYOUT_NOT_DRAWN);
            list.push(u);
        }
        g._attachDandlingVertices(v, list);
        for (int k = 0; k < c.neighbours; k++)
        {
            EXPECT_NEAR(angleOf(g.getPos(v), g.getPos(k + 1)), c.angles[k], 1e-3) << c.neighbours;
            EXPECT_NEAR(Vec2f::dist(g.getPos(v), g.getPos(k + 1)), 1.0, 1e-5);
            EXPECT_EQ(g.getVertexType(k + 1), LAYOUT_BOUNDARY);
        }
        EXPECT_EQ(list.size(), 0);
    }
}

TEST(DanglingVertices, PlacesTheOnlyUndrawnNeighbourAt120Or240DegreesFromTheDrawnOne)
{
    // v at the origin, its drawn neighbour along -x; no molecule, so no sp rule.
    MoleculeLayoutGraphSimple g;
    layout_test::draw(g, {Vec2f(0, 0), Vec2f(-1, 0)}, {{0, 1}});
    const int u = g.addLayoutVertex(2, LAYOUT_NOT_DRAWN);
    g.addLayoutEdge(0, u, 1, LAYOUT_NOT_DRAWN);
    Array<int> list;
    list.push(u);
    g._attachDandlingVertices(0, list);
    const double a = angleOf(g.getPos(0), g.getPos(u));
    EXPECT_TRUE(std::fabs(a - 60) < 1e-3 || std::fabs(a - 300) < 1e-3) << a;
}

TEST(DanglingVertices, PutsTwoUndrawnNeighboursIntoTheWideGapAtIdealSteps)
{
    // Drawn neighbours at 0 and 90 degrees: gaps 90 and 270, ideal step 90, both new
    // vertices go into the 270-degree gap, at 180 and 270.
    MoleculeLayoutGraphSimple g;
    layout_test::draw(g, {Vec2f(0, 0), Vec2f(1, 0), Vec2f(0, 1)}, {{0, 1}, {0, 2}});
    Array<int> list;
    for (int k = 0; k < 2; k++)
    {
        const int u = g.addLayoutVertex(3 + k, LAYOUT_NOT_DRAWN);
        g.addLayoutEdge(0, u, 2 + k, LAYOUT_NOT_DRAWN);
        list.push(u);
    }
    g._attachDandlingVertices(0, list);
    std::vector<double> got = {angleOf(g.getPos(0), g.getPos(3)), angleOf(g.getPos(0), g.getPos(4))};
    std::sort(got.begin(), got.end());
    EXPECT_NEAR(got[0], 180, 1e-3);
    EXPECT_NEAR(got[1], 270, 1e-3);
}

TEST(DanglingVertices, RanksACandidateOnTopOfADrawnVertexLast)
{
    MoleculeLayoutGraphSimple g;
    layout_test::draw(g, {Vec2f(0, 0), Vec2f(1, 0)}, {{0, 1}});
    Array<Vec2f> candidates;
    candidates.push(Vec2f(1, 0));
    candidates.push(Vec2f(-1, 0));
    g._orderByEnergy(candidates);
    EXPECT_EQ(candidates[0], Vec2f(-1, 0));
    EXPECT_EQ(candidates[1], Vec2f(1, 0));
}
