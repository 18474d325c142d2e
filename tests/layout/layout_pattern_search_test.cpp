/*
 * Checks how a ring system takes over a library drawing, and how the first ring is drawn as a
 * regular polygon. In the pattern tests a SMILES string becomes a molecule, makeOnGraph turns it
 * into a layout graph, and _tryToFindPattern looks for a matching pattern and fills in positions,
 * types and outline. Attaching the molecule with setMolecule before the search makes bond orders
 * and cis-trans parities count too. The polygon tests skip the molecule and set up small graphs
 * with the layout_test helpers.
 */
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/buffer_scanner.h"
#include "formats/smiles_loader.h"
#include "layout/pattern_layout.h"
#include "layout_test_graphs.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    // The molecule lives on the heap and belongs to the caller. Its address therefore stays the
    // same while a graph holds the pointer given to setMolecule.
    std::unique_ptr<Molecule> loadSmiles(const char* smiles)
    {
        std::unique_ptr<Molecule> molecule(new Molecule());
        BufferScanner scanner(smiles);
        SmilesLoader(scanner).loadMolecule(*molecule);
        return molecule;
    }

    // Throws for an unknown name, since a reference cannot stand for a missing pattern.
    const PatternLayout& patternNamed(const char* name)
    {
        const PtrArray<PatternLayout>& patterns = MoleculeLayoutGraphSimple::getPatterns();
        for (int i = 0; i < patterns.size(); i++)
            if (std::strcmp(patterns[i].getName(), name) == 0)
                return patterns[i];
        throw Exception("no pattern");
    }
}

TEST(LayoutPatternSearch, RingSystemsWithLibraryKeysTakeThePatternDrawing)
{
    struct Case
    {
        const char* name;
        const char* smiles;
        const char* pattern; // null: no pattern
    } cases[] = {
        {"cubane", "C12C3C4C1C5C2C3C45", "cube.mol"},
        {"norbornane", "C1CC2CCC1C2", "aw00196.mol"},
        {"bicyclo[3.3.1]nonane", "C1CC2CCCC(C1)C2", "krabe.mol"},
        {"bicyclo[3.2.1]octane", "C1CC2CCC(C1)C2", "krabe2.mol"},
        {"bicyclo[3.1.1]heptane", "C1CC2CC(C1)C2", "1293.mol"},
        {"indane", "c1ccc2CCCc2c1", nullptr},
        {"hydrindane", "C1CCC2CCCC2C1", nullptr},
        {"cyclohexane", "C1CCCCC1", nullptr},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<Molecule> molecule = loadSmiles(c.smiles);
        MoleculeLayoutGraphSimple graph;
        graph.makeOnGraph(*molecule);
        int fixed = 0;
        // No molecule is attached here, so only the skeleton has to match. That is why saturated
        // bicyclo[3.1.1]heptane takes 1293.mol, although that pattern holds a double bond.
        const bool found = graph._tryToFindPattern(fixed);
        EXPECT_EQ(found, c.pattern != nullptr) << c.name;
        EXPECT_EQ(fixed, 0) << c.name;
        if (!found)
        {
            // A failed search must leave the graph undrawn, without an outline or a vertex type.
            // The comparisons below need a pattern, so the case ends here.
            EXPECT_EQ(graph.outline(), nullptr) << c.name;
            EXPECT_EQ(graph.getVertexType(0), LAYOUT_NOT_DRAWN) << c.name;
            continue;
        }

        const PatternLayout& pattern = patternNamed(c.pattern);
        ASSERT_NE(graph.outline(), nullptr) << c.name;
        EXPECT_EQ(graph.outline()->size(), pattern.getOutline().size()) << c.name;
        EXPECT_EQ(graph.firstVertexIdx(), graph.vertexBegin()) << c.name;
        for (int v = graph.vertexBegin(); v != graph.vertexEnd(); v = graph.vertexNext(v))
            EXPECT_EQ(graph.getVertexType(v), LAYOUT_BOUNDARY) << c.name;
        // The drawing is the pattern's: every bond has the length of a pattern bond and
        // every position is a pattern atom's.
        for (int e = graph.edgeBegin(); e != graph.edgeEnd(); e = graph.edgeNext(e))
        {
            EXPECT_EQ(graph.getEdgeType(e), LAYOUT_BOUNDARY) << c.name;
            const Edge& edge = graph.getEdge(e);
            const float length = Vec2f::dist(graph.getPos(edge.beg), graph.getPos(edge.end));
            // The test does not know which pattern bond an edge was matched to, so it accepts any
            // pattern bond of the same length. The narrow tolerance also shows that the drawing
            // was not rescaled.
            bool seen = false;
            for (int b = pattern.edgeBegin(); b != pattern.edgeEnd() && !seen; b = pattern.edgeNext(b))
            {
                const Edge& bond = pattern.getEdge(b);
                seen = std::fabs(Vec2f::dist(pattern.getAtom(bond.beg).pos, pattern.getAtom(bond.end).pos) - length) < 1e-6f;
            }
            EXPECT_TRUE(seen) << c.name << " edge " << e;
        }
    }
}

TEST(LayoutPatternSearch, SearchIsDeterministic)
{
    // This cage is symmetric, so its atoms fit the pattern in more than one way. Equal positions
    // mean that both searches settled on the same fit.
    std::unique_ptr<Molecule> molecule = loadSmiles("C1CC2CCCC(C1)C2");
    MoleculeLayoutGraphSimple first, second;
    first.makeOnGraph(*molecule);
    second.makeOnGraph(*molecule);
    int fixed = 0;
    ASSERT_TRUE(first._tryToFindPattern(fixed));
    ASSERT_TRUE(second._tryToFindPattern(fixed));
    for (int v = first.vertexBegin(); v != first.vertexEnd(); v = first.vertexNext(v))
        EXPECT_EQ(first.getPos(v), second.getPos(v));
}

TEST(LayoutPatternSearch, StereoBondDoesNotMatchAnyParityBond)
{
    // With the molecule attached, a ring bond carrying a cis-trans parity needs a pattern
    // bond of that parity; library bonds hold 0.
    std::unique_ptr<Molecule> molecule = loadSmiles("C1CC2CCC1C2");
    MoleculeLayoutGraphSimple graph;
    graph.makeOnGraph(*molecule);
    // Identity mapping: entry e holds e, so edge e of the graph stands for bond e of the molecule.
    Array<int> mapping;
    for (int e = 0; e < molecule->edgeEnd(); e++)
        mapping.push(e);
    graph.setMolecule(molecule.get(), mapping.ptr(), mapping.size());
    int fixed = 0;
    // Control run: the same molecule matches while it has no parity, so the failure below can only
    // come from the parity.
    EXPECT_TRUE(graph._tryToFindPattern(fixed));

    // Bond 0 is a ring bond, and its parity is set directly without making it a double bond. A new
    // graph is used because the first one already carries a drawing.
    molecule->cisTrans.setParity(0, 1);
    MoleculeLayoutGraphSimple stereo;
    stereo.makeOnGraph(*molecule);
    stereo.setMolecule(molecule.get(), mapping.ptr(), mapping.size());
    EXPECT_FALSE(stereo._tryToFindPattern(fixed));
}

TEST(LayoutPatternSearch, DoubleBondPatternNeedsDoubleBond)
{
    // Both molecules have the same skeleton and differ in one bond order. The saturated one is
    // found in the first test of this file, where no molecule is attached.
    struct Case
    {
        const char* smiles;
        bool found;
    } cases[] = {
        // "1293.mol" holds one double bond: with the molecule attached, only a matching
        // double bond lets the saturated skeleton through.
        {"C1CC2CC(C1)C2", false},
        {"C1=CC2CC(C1)C2", true},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<Molecule> molecule = loadSmiles(c.smiles);
        MoleculeLayoutGraphSimple graph;
        graph.makeOnGraph(*molecule);
        Array<int> mapping;
        for (int e = 0; e < molecule->edgeEnd(); e++)
            mapping.push(e);
        graph.setMolecule(molecule.get(), mapping.ptr(), mapping.size());
        int fixed = 0;
        EXPECT_EQ(graph._tryToFindPattern(fixed), c.found) << c.smiles;
    }
}

TEST(LayoutPatternSearch, FirstCycleIsRegularPolygon)
{
    // Both rows describe a hexagon with side 1, drawn clockwise. From (1, 0) the next step turns
    // by -60 degrees, adding (0.5, -0.866) to reach (1.5, -0.866). In left-top mode the hexagon is
    // centred on the origin and starts at its leftmost corner (-1, 0), as its radius equals its
    // side.
    struct Case
    {
        bool leftTop;
        Vec2f start;
        Vec2f next;
        Vec2f third;
    } cases[] = {
        {false, {0, 0}, {1, 0}, {1.5f, -0.8660254f}},
        {true, {-1, 0}, {-0.5f, 0.8660254f}, {0.5f, 0.8660254f}},
    };
    for (const Case& c : cases)
    {
        MoleculeLayoutGraphSimple graph;
        layout_test::draw(graph, std::vector<Vec2f>(6), layout_test::ring(6), LAYOUT_NOT_DRAWN);
        graph.keep_fixed_layout = c.leftTop;
        Array<int> vertices, edges;
        for (int i = 0; i < 6; i++)
        {
            vertices.push(i);
            edges.push(i);
        }
        MoleculeLayoutGraph::Cycle cycle(vertices, edges);
        // Normalizing may change where the cycle starts and which way it runs, so the checks below
        // ask the cycle for its vertices instead of assuming 0, 1, 2.
        cycle.normalizeOrder();
        graph._assignFirstCycle(cycle, 1.0f);
        // Left-top mode starts at the vertex with the smallest x - y, here the first.
        EXPECT_EQ(graph.firstVertexIdx(), cycle.getVertex(0));
        EXPECT_NEAR(graph.getPos(cycle.getVertex(0)).x, c.start.x, 1e-5);
        EXPECT_NEAR(graph.getPos(cycle.getVertex(0)).y, c.start.y, 1e-5);
        EXPECT_NEAR(graph.getPos(cycle.getVertex(1)).x, c.next.x, 1e-5);
        EXPECT_NEAR(graph.getPos(cycle.getVertex(1)).y, c.next.y, 1e-5);
        EXPECT_NEAR(graph.getPos(cycle.getVertex(2)).x, c.third.x, 1e-5);
        EXPECT_NEAR(graph.getPos(cycle.getVertex(2)).y, c.third.y, 1e-5);
        // The three positions above fix the start and the turn; this check covers the rest of the
        // ring.
        EXPECT_TRUE(graph._isRegularPolygon(cycle, 1.0f, 1e-4f));
        for (int i = 0; i < 6; i++)
        {
            EXPECT_EQ(graph.getVertexType(i), LAYOUT_BOUNDARY);
            EXPECT_EQ(graph.getEdgeType(i), LAYOUT_BOUNDARY);
        }
    }
}

TEST(LayoutPatternSearch, RegularPolygonTolerance)
{
    // The last argument of _isRegularPolygon is 0 in this test, and a deviation of 0.009 still
    // passes while 0.011 does not. Zero thus selects a built-in tolerance of about 0.01 instead of
    // asking for an exact match. Two vertices never form a polygon, even with the right distance.
    struct Case
    {
        float side;
        int vertices;
        bool expected;
    } cases[] = {{1.0f, 3, true}, {1.009f, 3, true}, {1.011f, 3, false}, {1.0f, 2, false}};
    for (const Case& c : cases)
    {
        MoleculeLayoutGraphSimple graph;
        // The triangle is equilateral for any side, with height side * sqrt(3) / 2, so only its
        // size departs from the wanted bond length of 1.
        std::vector<Vec2f> points;
        if (c.vertices == 3)
            points = {{0, 0}, {c.side, 0}, {c.side / 2, c.side * std::sqrt(3.0f) / 2}};
        else
            points = {{0, 0}, {c.side, 0}};
        std::vector<std::pair<int, int>> pairs = c.vertices == 3 ? layout_test::ring(3)
                                                                 : std::vector<std::pair<int, int>>{{0, 1}};
        layout_test::draw(graph, points, pairs);
        Array<int> vertices, edges;
        for (int i = 0; i < c.vertices; i++)
        {
            vertices.push(i);
            // Two vertices have just one edge between them. Edge 0 is repeated so that the cycle
            // still gets as many edges as vertices.
            edges.push(i < static_cast<int>(pairs.size()) ? i : 0);
        }
        EXPECT_EQ(graph._isRegularPolygon(MoleculeLayoutGraph::Cycle(vertices, edges), 1.0f, 0), c.expected) << c.side;
    }
}

TEST(LayoutPatternSearch, LeftTopVertexIsFirstWithSmallestDifference)
{
    MoleculeLayoutGraphSimple graph;
    layout_test::draw(graph, {{0, 0}, {-1, 0}, {0, 1}}, layout_test::ring(3));
    Array<int> vertices, edges;
    for (int i = 0; i < 3; i++)
    {
        vertices.push(i);
        edges.push(i);
    }
    // The differences x - y are 0, -1 and -1. Vertices 1 and 2 tie for the smallest, and the
    // earlier one must win.
    EXPECT_EQ(graph._findCycleLeftTopIdx(MoleculeLayoutGraph::Cycle(vertices, edges)), 1);
}

TEST(LayoutPatternSearch, ThreadsShareTheLibraryAndDrawAlike)
{
    // Each thread draws the same cage; the first use of the library may happen on any of
    // them. Every drawing must equal the single-threaded one.
    std::unique_ptr<Molecule> molecule = loadSmiles("C12C3C4C1C5C2C3C45");
    MoleculeLayoutGraphSimple reference;
    reference.makeOnGraph(*molecule);
    int fixed = 0;
    ASSERT_TRUE(reference._tryToFindPattern(fixed));

    const int count = 4;
    std::vector<std::unique_ptr<MoleculeLayoutGraphSimple>> graphs;
    for (int i = 0; i < count; i++)
    {
        // The graphs are built before the first thread starts, so the vector does not grow while
        // threads use it. Each thread then works on its own graph and shares only the pattern
        // library.
        graphs.emplace_back(new MoleculeLayoutGraphSimple());
        graphs.back()->makeOnGraph(*molecule);
    }
    // One counter per thread, so no two threads write to the same element and no lock is needed.
    std::vector<int> found(count, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < count; i++)
        threads.emplace_back([&graphs, &found, i]() {
            int flag = 0;
            for (int round = 0; round < 20; round++)
                found[i] += graphs[i]->_tryToFindPattern(flag) ? 1 : 0;
        });
    // The joins must come before the checks, because found and the positions may be read only
    // after the threads have finished writing.
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < count; i++)
    {
        // Searching again on a graph that is already drawn has to succeed too, so each of the 20
        // rounds counts.
        EXPECT_EQ(found[i], 20);
        for (int v = reference.vertexBegin(); v != reference.vertexEnd(); v = reference.vertexNext(v))
            EXPECT_EQ(graphs[i]->getPos(v), reference.getPos(v));
    }
}

TEST(LayoutPatternSearch, FirstCycleCanKeepItsExistingDirection)
{
    // Only the direction from the first to the second vertex is kept, not the distance. From (2,
    // 3) towards (2, 5) the old length is 2, and one bond of length 1 ends at (2, 4).
    struct Case
    {
        Vec2f second; // existing position of the second vertex; the first is at (2, 3)
        Vec2f expected;
    } cases[] = {
        {{2, 5}, {2, 4}},
        {{4, 3}, {3, 3}},
        // No direction to keep: drawn from the origin.
        {{2, 3}, {1, 0}},
    };
    for (const Case& c : cases)
    {
        MoleculeLayoutGraphSimple graph;
        std::vector<Vec2f> points = layout_test::polygon(5, Vec2f(2, 3));
        // The first two points replace the polygon's corners to set the direction under test.
        points[0] = Vec2f(2, 3);
        points[1] = c.second;
        layout_test::draw(graph, points, layout_test::ring(5), LAYOUT_NOT_DRAWN);
        graph.use_existing_direction = true;
        Array<int> vertices, edges;
        for (int i = 0; i < 5; i++)
        {
            vertices.push(i);
            edges.push(i);
        }
        // The cycle is not normalized here: vertex 0 must stay first and vertex 1 second, because
        // the two chosen positions belong to them.
        MoleculeLayoutGraph::Cycle cycle(vertices, edges);
        graph._assignFirstCycle(cycle, 1.0f);
        EXPECT_NEAR(graph.getPos(1).x, c.expected.x, 1e-5);
        EXPECT_NEAR(graph.getPos(1).y, c.expected.y, 1e-5);
        // The rest of the ring must be redrawn to fit the new first bond, so the whole pentagon is
        // checked, not just the second vertex.
        EXPECT_TRUE(graph._isRegularPolygon(cycle, 1.0f, 1e-4f)) << c.second.x << "," << c.second.y;
    }
}
