// The smart layout of a biconnected component: cycles drawn one by one on the macrocycle
// lattice with the drawn pieces fitted onto them, edge groups, the touching intervals and
// the group paths, and whole molecules laid out with the smart variant.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "layout/molecule_layout.h"
#include "layout/molecule_layout_graph_smart.h"
#include "layout_metrics.h"
#include "molecule/molecule.h"
#include "smart_test_component.h"

using namespace velmor;
using layout_test::fromSmiles;

namespace
{
    // Puts the edge group state at its starting point: one entry per edge index up to edgeEnd(),
    // each -1 for no group, and a group count of zero. The base constructor runs first, so the
    // graph exists by the time its edge range is read here.
    struct Component : layout_test::SmartComponent
    {
        explicit Component(Molecule& mol) : SmartComponent(mol)
        {
            graph.edgeGroups().clear();
            graph.edgeGroups().expandFill(graph.edgeEnd(), -1);
            graph.edgeGroupCount() = 0;
        }
    };

    // A ring of n atoms, one of them nitrogen so that no carbon ring template applies.
    std::string azaRing(int n)
    {
        std::string s = "N1";
        // Starts at 1 because the nitrogen is already the first ring atom: n = 10 gives N1, nine C
        // and the closing 1.
        for (int i = 1; i < n; i++)
            s += "C";
        return s + "1";
    }
}

TEST(SmartComponentLayout, FusedRingsAreDrawnCycleByCycleIntoOneGroup)
{
    struct Case
    {
        const char* name;
        const char* smiles;
        // The group counter after the drawing, not the number of groups still in use: naphthalene
        // counts 2 although all its edges finish in the same group.
        int groups;
    };
    const Case cases[] = {
        {"one ring", "C1CCCCC1", 1},
        {"naphthalene", "c1ccc2ccccc2c1", 2},
        {"decalin", "C1CCC2CCCCC2C1", 2},
        {"fluorene", "C1c2ccccc2-c2ccccc12", 3},
        {"norbornane", "C1CC2CCC1C2", 2},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        fromSmiles(c.smiles, mol);
        Component component(mol);
        MoleculeLayoutGraphSmart& g = component.graph;
        int fixed = 0;
        // Draws the component directly, without the layout of a whole molecule around it, so the
        // group numbers can still be read from the graph afterwards.
        g._assignRelativeCoordinates(fixed, g);
        EXPECT_EQ(g.edgeGroupCount(), c.groups) << c.name;
        for (int v = g.vertexBegin(); v != g.vertexEnd(); v = g.vertexNext(v))
        {
            EXPECT_EQ(g.getVertexType(v), LAYOUT_DRAWN) << c.name;
            EXPECT_TRUE(std::isfinite(g.getPos(v).x) && std::isfinite(g.getPos(v).y)) << c.name;
        }
        for (int e = g.edgeBegin(); e != g.edgeEnd(); e = g.edgeNext(e))
        {
            EXPECT_EQ(g.getEdgeType(e), LAYOUT_DRAWN) << c.name;
            // The group that survives the merging is the one with the highest index: fluorene
            // counts 3 groups and every edge carries 2.
            EXPECT_EQ(g.getEdgeGroup(e), c.groups - 1) << c.name;
        }
    }
}

// Decalin is two six-rings with one common bond. In ideal unit hexagons the nearest unbonded atoms
// are about 1.73 apart, so the 0.9 limit at the end passes bonded pairs and fails when atoms of
// the two rings fall on each other.
TEST(SmartComponentLayout, FusedHexagonsShareTheirEdgeExactly)
{
    Molecule mol;
    fromSmiles("C1CCC2CCCCC2C1", mol);
    Component component(mol);
    MoleculeLayoutGraphSmart& g = component.graph;
    int fixed = 0;
    g._assignRelativeCoordinates(fixed, g);
    for (int e = g.edgeBegin(); e != g.edgeEnd(); e = g.edgeNext(e))
    {
        const Edge& edge = g.getEdge(e);
        EXPECT_NEAR(Vec2f::dist(g.getPos(edge.beg), g.getPos(edge.end)), 1.0f, 1e-3) << e;
    }
    // The second hexagon lies beside the first, not on it.
    for (int a = g.vertexBegin(); a != g.vertexEnd(); a = g.vertexNext(a))
        for (int b = g.vertexNext(a); b != g.vertexEnd(); b = g.vertexNext(b))
            EXPECT_GT(Vec2f::dist(g.getPos(a), g.getPos(b)), 0.9f) << a << " " << b;
}

TEST(SmartComponentLayout, IntervalsRunBetweenTheContactsWithAGroup)
{
    // A ring of eight whose bonds 0-1 and 4-5 belong to one drawn group: the ring leaves
    // the group twice, so it has two intervals.
    Molecule mol;
    fromSmiles("C1CCCCCCC1", mol);
    Component component(mol);
    MoleculeLayoutGraphSmart& g = component.graph;
    MoleculeLayoutGraph::Cycle cycle;
    cycle.copy(g.sssrEdges(0), g);
    // From here on positions index the normalized cycle and not the graph, which is why each
    // lookup goes through getEdge() or getVertex().
    cycle.normalizeOrder();
    const int n = cycle.vertexCount();
    ASSERT_EQ(n, 8);
    // Group 0 must lie within the count before its intervals are asked for, since an index beyond
    // the count is passed over, as group 3 is below.
    g.edgeGroupCount() = 1;
    const int grouped[2] = {0, 4};
    for (int p : grouped)
    {
        g.edgeGroups()[cycle.getEdge(p)] = 0;
        g.setEdgeType(cycle.getEdge(p), LAYOUT_DRAWN);
    }
    Array<MoleculeLayoutGraphSmart::interval> intervals;
    g._get_toches_to_component(cycle, 0, intervals);
    ASSERT_EQ(intervals.size(), 2);
    // An interval runs from the position where the ring leaves the group to the one where it meets
    // it again. Bond 0 ends at position 1 and bond 4 begins at 4, hence 1 to 4; the other starts
    // at 5, passes 7 and wraps round to 0.
    EXPECT_EQ(intervals[0].left, 1);
    EXPECT_EQ(intervals[0].right, 4);
    EXPECT_EQ(intervals[1].left, 5);
    EXPECT_EQ(intervals[1].right, 0);
    EXPECT_EQ(g._search_separated_component(cycle, intervals), 0);

    // Out-of-range groups leave the list untouched.
    g._get_toches_to_component(cycle, 3, intervals);
    EXPECT_EQ(intervals.size(), 2);

    Array<int> path;
    // Positions 0 and 1 are the two ends of a bond in group 0, so the path holds just them, start
    // first.
    g._search_path(cycle.getVertex(0), cycle.getVertex(1), path, 0);
    ASSERT_EQ(path.size(), 2);
    EXPECT_EQ(path[0], cycle.getVertex(0));
    EXPECT_EQ(path[1], cycle.getVertex(1));
    Array<int> none;
    // Position 4 is on the group's other bond and the bonds between are in no group, so there is
    // no route inside group 0 and the path stays empty.
    g._search_path(cycle.getVertex(0), cycle.getVertex(4), none, 0);
    EXPECT_EQ(none.size(), 0);
}

TEST(SmartComponentLayout, MacrocyclesOfTenToThirtyAtomsHaveUnitBondsAndNoContacts)
{
    for (int n = 10; n <= 30; n++)
    {
        Molecule mol;
        fromSmiles(azaRing(n), mol);
        MoleculeLayout layout(mol, true);
        layout.make();
        EXPECT_TRUE(layout_metrics::allFinite(mol)) << n;
        EXPECT_TRUE(layout_metrics::bondLengthsWithin(mol, 0.98f, 1.02f)) << n;
        EXPECT_FALSE(layout_metrics::hasCloseAtoms(mol, 0.7f, false)) << n;
        EXPECT_FALSE(layout_metrics::hasCrossingBonds(mol)) << n;
    }
}

TEST(SmartComponentLayout, WholeMoleculesLayOutWithTheSmartVariant)
{
    struct Case
    {
        const char* name;
        // The backslash of a bond direction is doubled for C++, so the cyclooctene string reaches
        // the parser with a single one.
        const char* smiles;
    };
    const Case cases[] = {
        {"single bond", "CC"},
        {"chain", "CCCCCCO"},
        {"biphenyl", "c1ccccc1-c1ccccc1"},
        {"spiro", "C1CCC2(CC1)CCCC2"},
        {"macrolide", "O=C1CCCCCCCCCCCCCCO1"},
        {"cis cyclooctene", "C1/C=C\\CCCCC1"},
        // Substituted ring atoms take the convex corners of the lattice drawing.
        {"cyclic peptide", "CC(C)C1NC(=O)C(Cc2ccccc2)N(C)C(=O)C(C(C)C)NC(=O)C(Cc2ccccc2)N(C)C1=O"},
        {"cyclic depsipeptide", "CC(C)C1C(=O)OC(Cc2ccccc2)C(=O)N(C)C(C(C)C)C(=O)OC(Cc2ccccc2)C(=O)N1C"},
        {"macrolide with methyls", "CC1=CC(C)CC(C)C(Cc2cnco2)OC(=O)C(C)=CC(C)CC(C)C(Cc2cnco2)OC1=O"},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        fromSmiles(c.smiles, mol);
        MoleculeLayout layout(mol, true);
        layout.make();
        EXPECT_TRUE(layout_metrics::allFinite(mol)) << c.name;
        // The limits are wider than for the bare rings above, 5% on bond lengths and 0.5 on
        // contacts, because these molecules also carry chains, substituents and fused or spiro
        // rings.
        EXPECT_TRUE(layout_metrics::bondLengthsWithin(mol, 0.95f, 1.05f)) << c.name;
        EXPECT_FALSE(layout_metrics::hasCloseAtoms(mol, 0.5f, false)) << c.name;
        EXPECT_EQ(layout_metrics::wrongCisTrans(mol), 0) << c.name;
        EXPECT_FALSE(layout_metrics::hasCrossingBonds(mol)) << c.name;
    }
}
