// Ring smoothing by segments: segment frames, length pulls, the gradient step of
// SmoothingCycle, and the cutting of a drawn ring into segments by the smart graph.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "layout/molecule_layout_graph_smart.h"
#include "layout/molecule_layout_macrocycles_lattice.h"
#include "layout/molecule_layout_smoothing_segment.h"
#include "layout/smoothing_cycle.h"
#include "molecule/molecule.h"
#include "smart_test_component.h"

using namespace velmor;
using layout_test::fromSmiles;

namespace
{
    // The base constructor has already built the graph when this body runs, so edgeEnd() is final
    // here. The group array is indexed by edge index, which is why it is sized by edgeEnd() and
    // not by an edge count. With -1 for each edge no edge belongs to a group, and the ring test
    // below expects the same -1 back from its segments.
    struct Component : layout_test::SmartComponent
    {
        explicit Component(Molecule& mol) : SmartComponent(mol)
        {
            graph.edgeGroups().clear();
            graph.edgeGroups().expandFill(graph.edgeEnd(), -1);
        }
    };

    // A chain graph of m vertices along the x axis with unit bonds.
    void chain(int m, Molecule& mol)
    {
        // For m = 3 the string is "CCC", three atoms joined by two single bonds. No coordinates
        // are set here, so a test that depends on vertex positions has to assign them itself.
        std::string s;
        for (int i = 0; i < m; i++)
            s += "C";
        fromSmiles(s, mol);
    }

    // Corner i lies on the unit circle at 60 * i degrees. A regular hexagon's side equals its
    // radius, so neighbouring corners are exactly 1 apart and already meet the target length of 1
    // used below.
    void hexagon(Array<Vec2f>& points)
    {
        points.clear();
        for (int i = 0; i < 6; i++)
        {
            Vec2f p(1.0f, 0.0f);
            p.rotate((float)(i * M_PI / 3));
            points.push(p);
        }
    }
}

TEST(SmoothingSegment, ChainSegmentsLieEvenlyOnTheirChord)
{
    // Sizes start at 2 because the expectations divide by m - 1, the number of bonds.
    const int sizes[] = {2, 3, 5};
    for (int m : sizes)
    {
        Molecule mol;
        chain(m, mol);
        Component component(mol);
        for (int v = 0; v < m; v++)
            component.graph.getPos(v) = Vec2f((float)v, 0.0f);
        Array<Vec2f> points;
        points.push(Vec2f(0, 0));
        points.push(Vec2f((float)(m - 1), 0));
        // The last two arguments are indices into points: the segment starts at points[0] and
        // finishes at points[1].
        MoleculeLayoutSmoothingSegment segment(component.graph, points, 0, 1);
        for (int v = 0; v < m; v++)
        {
            // Internal x is the fraction of the chord covered, not a distance: for m = 5, vertex 1
            // is expected at 1 / 4 = 0.25.
            EXPECT_NEAR(segment.getIntPosition(v).x, (float)v / (float)(m - 1), 1e-6) << m;
            EXPECT_EQ(segment.getIntPosition(v).y, 0.0f) << m;
        }
        EXPECT_NEAR(segment.getIntCenter().x, 0.5f, 1e-4) << m;
        EXPECT_NEAR(segment.getIntCenter().y, 0.0f, 1e-4) << m;
        // The radius, unlike the internal coordinates, is in drawing units: half of the chord, so
        // 2 for m = 5.
        EXPECT_NEAR(segment.get_radius(), 0.5f * (float)(m - 1), 1e-3) << m;
        // Moving the finish point carries the vertices along.
        points[1] = Vec2f(0, (float)(m - 1));
        // Nothing was rebuilt or updated after the change to points[1], so the segment must read
        // the caller's array at the time of the call. For m = 5 the chord turns from (4, 0) to (0,
        // 4), and the last vertex has to follow its end.
        EXPECT_NEAR(segment.getPosition(m - 1).y, (float)(m - 1), 1e-5) << m;
        EXPECT_NEAR(segment.getPosition(m - 1).x, 0.0f, 1e-5) << m;
    }
}

TEST(SmoothingSegment, StretchedSegmentsPullBackByTheirLengthFactor)
{
    struct Case
    {
        int vertices;
        float coefficient;
    };
    // The shift stretches the chord from 1 to 2. For two vertices the expected value equals 1 / 2
    // - 1 = -0.5; three vertices pull five times as hard. Negative means that the segment wants to
    // be shorter.
    const Case cases[] = {{2, -0.5f}, {3, -2.5f}};
    for (const Case& c : cases)
    {
        Molecule mol;
        chain(c.vertices, mol);
        Component component(mol);
        Array<Vec2f> points;
        points.push(Vec2f(0, 0));
        points.push(Vec2f(1, 0));
        MoleculeLayoutSmoothingSegment segment(component.graph, points, 0, 1);
        EXPECT_EQ(segment.getLengthCoef(), 0.0f);
        segment.shiftFinishBy(Vec2f(1, 0));
        EXPECT_NEAR(segment.getLengthCoef(), c.coefficient, 1e-6) << c.vertices;
        // The finish is not shifted back, yet the coefficient is 0 again, so this call ends the
        // pull that shiftFinishBy() built up.
        segment.updateStartFinish();
        EXPECT_EQ(segment.getLengthCoef(), 0.0f);
    }
}

TEST(SmoothingCycle, GradientStepLeavesARegularHexagonUnchanged)
{
    struct Case
    {
        const char* name;
        float target_angle;
        bool unchanged;
    };
    // The hexagon's own corners are 2 * pi / 3 and its sides have the target length, so in the
    // first case neither term has anything to correct. In the last case each corner is 30 degrees
    // wider than its target, which must produce a visible move.
    const Case cases[] = {
        {"hexagon corners", (float)(2 * M_PI / 3), true},
        {"a target within 0.01 of pi adds no angle term", (float)M_PI - 0.005f, true},
        {"square corners pull inwards", (float)(M_PI / 2), false},
    };
    for (const Case& c : cases)
    {
        Array<Vec2f> points;
        hexagon(points);
        Array<float> angles;
        angles.expandFill(6, c.target_angle);
        Array<int> lengths;
        lengths.expandFill(6, 1);
        SmoothingCycle cycle(points, angles, lengths, 6);
        Array<local_pair_ii> pairs;
        cycle._gradient_step(1.0f, pairs, false);
        // The step moves points in place, so the corners to compare with are built afresh.
        Array<Vec2f> original;
        hexagon(original);
        float moved = 0;
        for (int i = 0; i < 6; i++)
            moved = std::max(moved, Vec2f::dist(points[i], original[i]));
        if (c.unchanged)
        {
            EXPECT_LT(moved, 1e-5f) << c.name;
        }
        else
        {
            EXPECT_GT(moved, 1e-3f) << c.name;
        }
    }
}

TEST(SmoothingCycle, TheWholeChangeIsLimitedToUnitLength)
{
    // Two points far apart with unit target lengths: the pull exceeds 1 and is scaled down.
    Array<Vec2f> points;
    points.push(Vec2f(0, 0));
    points.push(Vec2f(10, 0));
    Array<float> angles;
    // Targets of pi keep the angle term out, as the hexagon case above shows, leaving only the
    // length pull.
    angles.expandFill(2, (float)M_PI);
    Array<int> lengths;
    lengths.expandFill(2, 1);
    SmoothingCycle cycle(points, angles, lengths, 2);
    Array<local_pair_ii> pairs;
    cycle._gradient_step(1.0f, pairs, false);
    // The limit applies to the change of all points taken as one vector, not to each point. If
    // both ends move equally, each goes about 0.707, and 0.5 + 0.5 gives 1.
    const float dx0 = points[0].x - 0, dx1 = 10 - points[1].x;
    EXPECT_NEAR(std::sqrt(dx0 * dx0 + dx1 * dx1), 1.0f, 1e-4);
}

TEST(SegmentSmoothing, RingsAreCutAtTheirBendableVertices)
{
    struct Case
    {
        const char* name;
        const char* smiles;
        // Positions that may not bend (the ends of a triple bond).
        std::vector<int> straight;
        std::vector<int> segment_sizes;
    };
    // Neighbouring segments share their end vertex, so a segment of k vertices covers k - 1 bonds.
    // In the second case nine pairs and one piece of four cover 9 + 3 = 12 bonds, the whole ring.
    // The straight entries 6 and 7 are positions in the normalized cycle, not atom numbers of the
    // SMILES; vertices 5 to 8 form the long piece.
    const Case cases[] = {
        {"every vertex bends", "C1CCCCCCCCCCC1", {}, std::vector<int>(12, 2)},
        {"a triple bond and its neighbours form one piece", "C1CCCCC#CCCCCC1", {6, 7}, {2, 2, 2, 2, 2, 4, 2, 2, 2, 2}},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        fromSmiles(c.smiles, mol);
        Component component(mol);
        MoleculeLayoutGraphSmart& g = component.graph;
        MoleculeLayoutGraph::Cycle cycle;
        cycle.copy(g.sssrEdges(0), g);
        cycle.normalizeOrder();
        const int n = cycle.vertexCount();
        MoleculeLayoutMacrocyclesLattice lattice(n);
        for (int i = 0; i < n; i++)
            lattice.setVertexEdgeParallel(i, false);
        for (int i : c.straight)
            lattice.setVertexEdgeParallel(i, true);
        // The flags have to be set before the lattice is laid out, and the graph needs the
        // resulting positions before it is cut.
        lattice.doLayout();
        for (int i = 0; i < n; i++)
            g.getPos(cycle.getVertex(i)) = lattice.getPos(i);

        Array<int> rotation_vertex;
        Array<Vec2f> rotation_point;
        PtrArray<MoleculeLayoutSmoothingSegment> segments;
        PtrArray<MoleculeLayoutGraphSmart> graphs;
        g._segment_smoothing_prepearing(cycle, rotation_vertex, rotation_point, segments, graphs, lattice);
        // A wrong count must stop the test here, since the loop indexes segment_sizes by k.
        ASSERT_EQ(segments.size(), (int)c.segment_sizes.size()) << c.name;
        for (int k = 0; k < segments.size(); k++)
        {
            EXPECT_EQ(segments[k].graph().vertexCount(), c.segment_sizes[k]) << c.name << " " << k;
            EXPECT_EQ(segments[k].get_layout_component_number(), -1) << c.name;
        }

        g._segment_smoothing(cycle, lattice, rotation_vertex, rotation_point, segments);
        for (int i = 0; i < n; i++)
        {
            const Vec2f& a = g.getPos(cycle.getVertex(i));
            // The modulo brings in the closing bond, from position 11 back to 0.
            const Vec2f& b = g.getPos(cycle.getVertex((i + 1) % n));
            ASSERT_TRUE(std::isfinite(a.x) && std::isfinite(a.y)) << c.name;
            EXPECT_NEAR(Vec2f::dist(a, b), 1.0f, 0.05f) << c.name << " bond " << i;
        }
    }
}

TEST(SegmentSmoothing, ARingInOneGroupGivesNoGroupSegment)
{
    Molecule mol;
    fromSmiles("C1CCCCCCCCCCC1", mol);
    Component component(mol);
    MoleculeLayoutGraphSmart& g = component.graph;
    int fixed = 0;
    // The same ring with all groups at -1 gives twelve segments above; after this call the cutting
    // is expected to give none.
    g._assignRelativeCoordinates(fixed, g);
    MoleculeLayoutGraph::Cycle cycle;
    cycle.copy(g.sssrEdges(0), g);
    cycle.normalizeOrder();
    MoleculeLayoutMacrocyclesLattice lattice(cycle.vertexCount());
    Array<int> rotation_vertex;
    Array<Vec2f> rotation_point;
    PtrArray<MoleculeLayoutSmoothingSegment> segments;
    PtrArray<MoleculeLayoutGraphSmart> graphs;
    g._segment_smoothing_prepearing(cycle, rotation_vertex, rotation_point, segments, graphs, lattice);
    EXPECT_EQ(segments.size(), 0);
}
