/*
 * Checks the built-in ring pattern library at each stage, from the source table rows through the
 * holder that builds them to the finished patterns. The tests look patterns up in the shared list,
 * by position or by name, and compare them with known sizes, degrees, bond types, coordinates and
 * search keys. The order of the list and the Morgan codes matter most, since the pattern
 * comparisons rest on them. Two tests leave the shared list alone: one feeds the holder bad rows,
 * the other builds a triangle by hand.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "layout/layout_pattern_holder.h"
#include "layout/layout_pattern_table.h"
#include "layout/molecule_layout_graph_simple.h"
#include "layout/pattern_layout.h"

using namespace velmor;

namespace
{
    // Returns the first pattern with exactly this name, or null when there is none. The pattern
    // stays owned by the shared library.
    const PatternLayout* findPattern(const char* name)
    {
        const PtrArray<PatternLayout>& patterns = MoleculeLayoutGraphSimple::getPatterns();
        for (int i = 0; i < patterns.size(); i++)
            if (std::strcmp(patterns[i].getName(), name) == 0)
                return &patterns[i];
        return nullptr;
    }

    // 3 * 6^7: a vertex of a graph where every vertex has degree 3.
    const int CUBIC_VERTEX_CODE = 3 * 279936;
}

TEST(LayoutPatternLibrary, HoldsPatternsInSearchOrder)
{
    // Expected library content, row for row in library order. Adding, removing or reordering a
    // pattern means changing this list at the same position.
    struct Case
    {
        const char* name;
        int atoms;
        int bonds;
        int outline;
    } cases[] = {
        {"sphere2.mol", 80, 210, 22},        {"superstar.mol", 70, 105, 5},      {"sphere_mod1.mol", 68, 100, 28},
        {"sphere.mol", 60, 90, 20},          {"complexring6.mol", 100, 130, 40}, {"complexring4.mol", 80, 104, 32},
        {"complexring5.mol", 70, 91, 28},    {"complexring7.mol", 50, 65, 20},   {"complexring2.mol", 56, 64, 40},
        {"complexring1.mol", 49, 56, 35},    {"complexring3.mol", 42, 48, 30},   {"highvalence.mol", 7, 11, 6},
        {"btb12419.mol", 12, 17, 10},        {"cube.mol", 8, 12, 6},             {"s13133.mol", 14, 17, 12},
        {"big_semicube.mol", 10, 12, 6},     {"cd00846.mol", 10, 12, 8},         {"krabe.mol", 9, 10, 10},
        {"krabe2.mol", 8, 9, 9},             {"1293.mol", 7, 8, 8},              {"aw00196.mol", 7, 8, 8},
    };
    const PtrArray<PatternLayout>& patterns = MoleculeLayoutGraphSimple::getPatterns();
    // Must stop the test on a mismatch, because the loop indexes cases by the pattern's position
    // and would run past its end if the library were longer.
    ASSERT_EQ(patterns.size(), static_cast<int>(sizeof(cases) / sizeof(cases[0])));
    for (int i = 0; i < patterns.size(); i++)
    {
        const Case& c = cases[i];
        const PatternLayout& p = patterns[i];
        EXPECT_STREQ(p.getName(), c.name) << i;
        EXPECT_EQ(p.vertexCount(), c.atoms) << c.name;
        EXPECT_EQ(p.edgeCount(), c.bonds) << c.name;
        EXPECT_EQ(p.getOutline().size(), c.outline) << c.name;
        if (i > 0)
        {
            // Neighbours may compare equal, so the check allows 0; big_semicube.mol and
            // cd00846.mol are such a pair.
            EXPECT_LE(LayoutPatternHolder::_pattern_cmp(patterns[i - 1], p), 0) << c.name;
        }
    }
}

TEST(LayoutPatternLibrary, TableHoldsEveryRowOnce)
{
    int rows = 0;
    const LayoutPatternSource* sources = LayoutPatternTable::patterns();
    for (int i = 0; i < LayoutPatternTable::patternCount(); i++)
    {
        rows += sources[i].rowCount;
        if (i > 0)
        {
            // The strict comparison demands ascending names and so rules out duplicates as well.
            // Together with the row total below, it shows a lost or repeated table entry.
            EXPECT_LT(std::strcmp(sources[i - 1].name, sources[i].name), 0) << sources[i].name;
        }
    }
    EXPECT_EQ(rows, 2379);
}

TEST(LayoutPatternLibrary, DegreesAndBondTypesFitTheirShapes)
{
    struct Case
    {
        const char* name;
        std::map<int, int> degrees; // degree -> atom count
        std::vector<int> bondTypes; // the type codes present
    } cases[] = {
        {"cube.mol", {{3, 8}}, {8}},
        {"sphere.mol", {{3, 60}}, {8}},
        {"superstar.mol", {{3, 70}}, {8}},
        {"sphere2.mol", {{5, 60}, {6, 20}}, {1}},
        {"sphere_mod1.mol", {{3, 60}, {4, 2}, {2, 6}}, {8}},
        {"highvalence.mol", {{5, 1}, {3, 5}, {2, 1}}, {1}},
        {"1293.mol", {{3, 2}, {2, 5}}, {1, 2}},
        {"s13133.mol", {}, {1, 2}},
        {"aw00196.mol", {{3, 2}, {2, 5}}, {1}},
        {"krabe.mol", {{3, 2}, {2, 7}}, {1}},
        {"complexring1.mol", {}, {1}},
        {"complexring6.mol", {}, {1}},
    };
    for (const Case& c : cases)
    {
        const PatternLayout* p = findPattern(c.name);
        ASSERT_NE(p, nullptr) << c.name;
        std::map<int, int> degrees;
        for (int v = p->vertexBegin(); v != p->vertexEnd(); v = p->vertexNext(v))
            degrees[p->getVertex(v).degree()]++;
        // An empty degree map means that exact counts are not listed for this pattern. The weaker
        // rule then applies that its atoms have two or three bonds, as in fused or bridged rings.
        if (!c.degrees.empty())
            EXPECT_EQ(degrees, c.degrees) << c.name;
        else
            for (const auto& entry : degrees)
                EXPECT_TRUE(entry.first == 2 || entry.first == 3) << c.name << " degree " << entry.first;

        std::vector<int> types;
        for (int e = p->edgeBegin(); e != p->edgeEnd(); e = p->edgeNext(e))
        {
            types.push_back(p->getBond(e).type);
            // Library bonds carry no parity: any.
            EXPECT_EQ(p->getBond(e).parity, 0);
        }
        std::sort(types.begin(), types.end());
        // unique drops only adjacent repeats, so the sort has to come first. The expected
        // bondTypes must likewise be ascending and free of repeats: a pattern with bonds 1, 2, 1,
        // 1 is compared as {1, 2}.
        types.erase(std::unique(types.begin(), types.end()), types.end());
        EXPECT_EQ(types, c.bondTypes) << c.name;
    }
    // "1293.mol" and "s13133.mol" hold one double bond each.
    for (const char* name : {"1293.mol", "s13133.mol"})
    {
        // Both names were asserted to exist in the loop above, so the pointer is used without
        // another check.
        const PatternLayout* p = findPattern(name);
        int doubles = 0;
        for (int e = p->edgeBegin(); e != p->edgeEnd(); e = p->edgeNext(e))
            doubles += p->getBond(e).type == 2 ? 1 : 0;
        EXPECT_EQ(doubles, 1) << name;
    }
}

TEST(LayoutPatternLibrary, EveryDrawingHasMedianBondOneAndEnclosingOutline)
{
    const PtrArray<PatternLayout>& patterns = MoleculeLayoutGraphSimple::getPatterns();
    for (int i = 0; i < patterns.size(); i++)
    {
        const PatternLayout& p = patterns[i];
        std::vector<float> lengths;
        for (int e = p.edgeBegin(); e != p.edgeEnd(); e = p.edgeNext(e))
        {
            const Edge& edge = p.getEdge(e);
            lengths.push_back(Vec2f::dist(p.getAtom(edge.beg).pos, p.getAtom(edge.end).pos));
        }
        std::sort(lengths.begin(), lengths.end());
        // The lower median, as in the cube drawing the library is given.
        const float median = lengths[(lengths.size() - 1) / 2];
        EXPECT_NEAR(median, 1.0f, 1e-5f) << p.getName();
        EXPECT_GT(lengths.front(), 0.3f) << p.getName();

        // Every atom lies inside or on the outline polygon (winding test).
        const Array<Vec2f>& outline = p.getOutline();
        for (int v = p.vertexBegin(); v != p.vertexEnd(); v = p.vertexNext(v))
        {
            const Vec2f& a = p.getAtom(v).pos;
            // Sum of the signed angles under which the atom sees the outline's sides. It comes to
            // about 2 * pi in size for an atom inside and about 0 for one outside, so the limit of
            // 3.0 separates the two. Taking the absolute value lets the outline run in either
            // direction.
            double winding = 0;
            bool onLine = false;
            for (int k = 0; k < outline.size(); k++)
            {
                const Vec2f u = outline[k] - a;
                // The modulo joins the last outline point back to the first; without that closing
                // side the angles would not add up to a full turn.
                const Vec2f w = outline[(k + 1) % outline.size()] - a;
                // On a side of the outline the two vectors point in opposite directions and the
                // angle can flip between pi and -pi, which makes the sum unreliable. Atoms within
                // 1e-4 of the outline are therefore accepted by distance instead.
                if (u.length() < 1e-4f || Vec2f::distPointSegment(a, outline[k], outline[(k + 1) % outline.size()]) < 1e-4f)
                    onLine = true;
                winding += std::atan2(Vec2f::cross(u, w), Vec2f::dot(u, w));
            }
            EXPECT_TRUE(onLine || std::fabs(winding) > 3.0) << p.getName() << " atom " << v;
        }
    }
}

TEST(LayoutPatternLibrary, CubeIsStoredAsGiven)
{
    const PatternLayout* cube = findPattern("cube.mol");
    ASSERT_NE(cube, nullptr);
    // Each of the eight cube atoms has degree 3 and adds 3 * 6^7 = 839808, which makes 6718464.
    EXPECT_EQ(cube->morganCode(), 8 * CUBIC_VERTEX_CODE);
    EXPECT_EQ(cube->getAtom(1).pos, Vec2f(0.852477f, 0.721579f));
    EXPECT_EQ(cube->getAtom(7).pos, Vec2f(1.81289f, 1.660748f));
    EXPECT_EQ(cube->getOutline()[2], Vec2f(0.836154f, 1.695113f));
    EXPECT_EQ(cube->findEdgeIndex(6, 7), 11);
    EXPECT_FALSE(cube->isFixed());
    // The cube's atoms are numbered 0 to 7, so 8 is the first index past the end. Indices outside
    // the range must throw instead of returning a neighbouring entry.
    EXPECT_THROW(cube->getAtom(8), Exception);
    EXPECT_THROW(cube->getBond(-1), Exception);
}

TEST(LayoutPatternLibrary, CubicCagesHaveCubicMorganCodes)
{
    struct Case
    {
        const char* name;
        int atoms;
    } cases[] = {{"cube.mol", 8}, {"sphere.mol", 60}, {"superstar.mol", 70}};
    for (const Case& c : cases)
        EXPECT_EQ(findPattern(c.name)->morganCode(), c.atoms * CUBIC_VERTEX_CODE) << c.name;
}

TEST(LayoutPatternLibrary, EqualKeysKeepNameOrder)
{
    const PatternLayout* semicube = findPattern("big_semicube.mol");
    const PatternLayout* cd = findPattern("cd00846.mol");
    // A result of 0 means that the key does not decide between the two. The expected library list
    // has big_semicube.mol first, which is also their order by name.
    EXPECT_EQ(LayoutPatternHolder::_pattern_cmp(*semicube, *cd), 0);
}

TEST(LayoutPatternLibrary, SearchKeyComparison)
{
    const PatternLayout* cube = findPattern("cube.mol");
    const long m = cube->morganCode();
    // Sizes and code to look for, measured against the cube's 8 atoms, 12 bonds and code m. A
    // positive result means the wanted key is larger. The row with 9 vertices and 11 edges expects
    // 1, so vertices outrank edges; with both equal, the difference of the codes is returned, as
    // in m - 5 giving -5.
    struct Case
    {
        int vertices;
        int edges;
        long code;
        int expected;
    } cases[] = {
        {8, 12, m, 0}, {8, 12, m + 1, 1}, {8, 13, m, 1}, {9, 11, m, 1}, {7, 12, m, -1}, {8, 12, m - 5, -5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MoleculeLayoutGraphSimple::_pattern_cmp2(*cube, c.vertices, c.edges, c.code), c.expected)
            << c.vertices << " " << c.edges << " " << c.code - m;
}

TEST(LayoutPatternLibrary, RowsOutOfOrderStopTheBuild)
{
    // Atom rows must be numbered 0, 1, 2 and so on without gaps. The second row here carries 2
    // where 1 is due.
    const LayoutPatternRow atoms[] = {
        {0, 0, -1, -1, 0.0f, 0.0f},
        {0, 2, -1, -1, 1.0f, 0.0f},
    };
    // Outline points have a numbering of their own that starts at 0, so an outline row that begins
    // with 1 is refused although one atom row precedes it.
    const LayoutPatternRow outline[] = {
        {0, 0, -1, -1, 0.0f, 0.0f},
        {2, 1, -1, -1, 0.0f, 0.0f},
    };
    struct Case
    {
        LayoutPatternSource source;
        const char* message;
    } cases[] = {
        {{"broken.mol", atoms, 2}, "layout_pattern_holder: incorrect atom order in the pattern 'broken.mol'"},
        {{"outline.mol", outline, 2}, "layout_pattern_holder: incorrect outline order in the pattern 'outline.mol'"},
    };
    for (const Case& c : cases)
    {
        try
        {
            LayoutPatternHolder holder(&c.source, 1);
            // Reached only when the constructor did not throw. FAIL returns from the test, so the
            // second case is then not run.
            FAIL() << "no error";
        }
        catch (const LayoutPatternHolder::Error& error)
        {
            EXPECT_STREQ(error.message(), c.message);
        }
    }
}

TEST(LayoutPatternLibrary, PatternGraphBuildsFromAtomsAndBonds)
{
    PatternLayout pattern;
    EXPECT_EQ(pattern.addAtom(0, 0), 0);
    EXPECT_EQ(pattern.addAtom(1, 0), 1);
    EXPECT_EQ(pattern.addAtom(0.5f, 0.8f), 2);
    EXPECT_EQ(pattern.addBond(0, 1, 4), 0);
    EXPECT_EQ(pattern.addBond(1, 2, 8), 1);
    EXPECT_EQ(pattern.addBond(2, 0, 1), 2);
    // Atoms 0 and 1 are already joined by bond 0, and a second bond between them must be refused
    // even with another type.
    EXPECT_THROW(pattern.addBond(0, 1, 1), Exception);
    EXPECT_EQ(pattern.addOutlinePoint(0, 0), 0);
    pattern.setName("triangle.mol");
    EXPECT_STREQ(pattern.getName(), "triangle.mol");
    // The code depends on how the atoms are bonded, so it is calculated after the last bond has
    // been added.
    pattern.calcMorganCode();
    // Three atoms of degree 2 add 2 * 5^7 = 156250 each, 468750 together. This fits the cubic
    // constant above: degree times (degree + 3)^7 when all atoms have the same degree.
    EXPECT_EQ(pattern.morganCode(), 3 * 2 * 78125);
    EXPECT_EQ(pattern.getBond(0).type, 4);
    EXPECT_EQ(pattern.getBond(0).parity, 0);
    pattern.fix();
    EXPECT_TRUE(pattern.isFixed());
}
