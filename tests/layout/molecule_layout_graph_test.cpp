/*
 * Checks the bookkeeping of the layout graph in its simple and smart variants, using small graphs
 * whose records are easy to predict. Vertices and edges carry records that link back to a source
 * graph by external and original indices. Many tests build a graph, derive another from it by
 * subgraph, clone or conversion, and then check which record fields came across and under which
 * index. Others pin down the limits: bad indices, missing mappings, empty graphs and cleared
 * state. The Morgan code tests compare computed codes with values worked out by hand or by a small
 * recurrence.
 */
#include <gtest/gtest.h>

#include "graph/filter.h"
#include "layout/molecule_layout_graph_smart.h"
#include "layout/morgan_code_builder.h"
#include "layout_test_graphs.h"

using namespace velmor;

TEST(MoleculeLayoutGraph, StartsEmptyWithDefaults)
{
    MoleculeLayoutGraphSimple graph;
    EXPECT_EQ(graph.vertexCount(), 0);
    EXPECT_EQ(graph.firstVertexIdx(), -1);
    EXPECT_EQ(graph.totalMorganCode(), 0);
    EXPECT_FLOAT_EQ(graph.haptic_bond_multiplier, 1.5f);
    // The per-graph multiplier starts from this shared constant, so the two expectations have to
    // change together.
    EXPECT_FLOAT_EQ(MoleculeLayoutGraph::DEFAULT_HAPTIC_BOND_MULTIPLIER, 1.5f);
    EXPECT_FALSE(graph.keep_fixed_layout);
    EXPECT_EQ(graph.cancellation_handler, nullptr);
    EXPECT_EQ(graph.outline(), nullptr);
}

// Registering touches records, not graph vertices: index 5 on an empty graph yields six records,
// of which 0 to 4 are filler. A filler has ext_idx 0, so that field alone cannot tell it from a
// record that really refers to external vertex 0.
TEST(MoleculeLayoutGraph, RegisteringBeyondTheEndAddsZeroRecords)
{
    MoleculeLayoutGraphSimple graph;
    LayoutVertex record;
    record.ext_idx = 42;
    record.type = LAYOUT_BOUNDARY;
    record.pos = Vec2f(1, 2);
    graph.registerLayoutVertex(5, record);
    ASSERT_EQ(graph.recordVertexCount(), 6);
    for (int i = 0; i < 5; i++)
    {
        EXPECT_EQ(graph.getLayoutVertex(i).type, LAYOUT_NOT_DRAWN) << i;
        EXPECT_EQ(graph.getLayoutVertex(i).pos, Vec2f(0, 0)) << i;
        EXPECT_EQ(graph.getLayoutVertex(i).ext_idx, 0) << i;
    }
    EXPECT_EQ(graph.getLayoutVertex(5).ext_idx, 42);
    EXPECT_EQ(graph.getPos(5), Vec2f(1, 2));

    LayoutEdge edge;
    edge.orig_idx = 7;
    graph.registerLayoutEdge(2, edge);
    EXPECT_EQ(graph.recordEdgeCount(), 3);
    EXPECT_EQ(graph.getLayoutEdge(2).orig_idx, 7);
    EXPECT_EQ(graph.getLayoutEdge(0).type, LAYOUT_NOT_DRAWN);
}

TEST(MoleculeLayoutGraph, IndexAccessorsAreChecked)
{
    MoleculeLayoutGraphSimple graph;
    // Two vertices and one edge, so vertex 2 and edge 1 are the first indices past the end.
    layout_test::draw(graph, {{0, 0}, {1, 0}}, {{0, 1}});
    EXPECT_THROW(graph.getLayoutVertex(2), Exception);
    EXPECT_THROW(graph.getLayoutVertex(-1), Exception);
    EXPECT_THROW(graph.getPos(7), Exception);
    EXPECT_THROW(graph.getEdgeType(1), Exception);
    EXPECT_THROW(graph.setVertexType(-3, LAYOUT_BOUNDARY), Exception);
    try
    {
        graph.registerLayoutVertex(-2, LayoutVertex());
        FAIL() << "no error";
    }
    catch (const Exception& error)
    {
        // Registering index i asks the array for i + 1 entries, so -2 becomes a request for size
        // -1 and the error comes from the resize, not from a separate index check.
        EXPECT_STREQ(error.message(), "ptr array: resize(): negative size -1");
    }
}

TEST(MoleculeLayoutGraph, EdgeMappingReadsAreChecked)
{
    MoleculeLayoutGraphSimple graph;
    const int mapping[] = {4, 5, 6};
    EXPECT_THROW(graph.mappedBond(0), MoleculeLayoutGraph::Error);
    // The mapping is borrowed: getMolecule() below returns this very address, so the array has to
    // outlive its use by the graph. The molecule may be null here because mappedBond() needs
    // nothing but the mapping.
    graph.setMolecule(nullptr, mapping, 3);
    EXPECT_EQ(graph.mappedBond(2), 6);
    const int* out = nullptr;
    graph.getMolecule(&out);
    EXPECT_EQ(out, mapping);
    try
    {
        graph.mappedBond(3);
        FAIL() << "no error";
    }
    catch (const MoleculeLayoutGraph::Error& error)
    {
        EXPECT_STREQ(error.message(), "layout_graph: edge mapping index 3 out of range (size=3)");
    }
    // Dropping the mapping brings back the initial state, in which even index 0 is out of range.
    graph.resetEdgeMapping();
    EXPECT_EQ(graph.getEdgeMapping(), nullptr);
    EXPECT_THROW(graph.mappedBond(0), MoleculeLayoutGraph::Error);
}

TEST(MoleculeLayoutGraph, BoundingBox)
{
    MoleculeLayoutGraphSimple empty;
    Rect2f rect(Vec2f(1, 1), Vec2f(2, 2));
    // The two overloads treat an empty graph differently. The rectangle is reset to zero, while
    // the min/max pair is left untouched, so a caller of the pair must give it meaningful values
    // first.
    empty.getBoundingBox(rect);
    EXPECT_EQ(rect.left(), 0);
    EXPECT_EQ(rect.bottom(), 0);
    EXPECT_EQ(rect.right(), 0);
    EXPECT_EQ(rect.top(), 0);
    Vec2f min(5, 5), max(6, 6);
    empty.getBoundingBox(min, max);
    EXPECT_EQ(min, Vec2f(5, 5));
    EXPECT_EQ(max, Vec2f(6, 6));

    MoleculeLayoutGraphSimple graph;
    // The extremes come from different points: left from (-3, 4), bottom and right from (1, -2),
    // and top from (0.5, 7).
    layout_test::draw(graph, {{1, -2}, {-3, 4}, {0.5f, 7}}, {});
    graph.getBoundingBox(rect);
    EXPECT_EQ(rect.left(), -3);
    EXPECT_EQ(rect.bottom(), -2);
    EXPECT_EQ(rect.right(), 1);
    EXPECT_EQ(rect.top(), 7);
}

// Both counts must match exactly. The last case has one edge, yet its third, isolated vertex makes
// the answer false.
TEST(MoleculeLayoutGraph, SingleEdgeMeansTwoVerticesAndOneEdge)
{
    struct Case
    {
        int vertices;
        std::vector<std::pair<int, int>> edges;
        bool expected;
    } cases[] = {
        {2, {{0, 1}}, true},
        {1, {}, false},
        {3, {{0, 1}, {1, 2}}, false},
        {3, {{0, 1}}, false},
    };
    for (const Case& c : cases)
    {
        MoleculeLayoutGraphSimple graph;
        // All vertices sit at the origin, since the answer depends on connectivity and not on
        // positions.
        layout_test::draw(graph, std::vector<Vec2f>(c.vertices), c.edges);
        EXPECT_EQ(graph.isSingleEdge(), c.expected) << c.vertices;
    }
}

// The triangle value follows from starting each code at the vertex degree and replacing it, seven
// times, by three times itself plus the sum of its neighbours. With equal codes x that is 3x + 2x
// = 5x, so 2 grows to 2 * 5^7 = 156250. A lone vertex starts at 0 and stays there.
TEST(MoleculeLayoutGraph, MorganCodesOfSmallGraphs)
{
    struct Case
    {
        int vertices;
        std::vector<std::pair<int, int>> edges;
        std::vector<int> codes;
    } cases[] = {
        // A chain of three: the ends are equal and differ from the middle.
        {3, {{0, 1}, {1, 2}}, {}},
        {1, {}, {0}},
        // Every vertex of a triangle: 2 * 5^7.
        {3, {{0, 1}, {1, 2}, {2, 0}}, {156250, 156250, 156250}},
    };
    for (const Case& c : cases)
    {
        MoleculeLayoutGraphSimple graph;
        layout_test::draw(graph, std::vector<Vec2f>(c.vertices), c.edges);
        graph._calcMorganCodes();
        int total = 0;
        for (int v = 0; v < c.vertices; v++)
            total += graph.getLayoutVertex(v).morgan_code;
        EXPECT_EQ(graph.totalMorganCode(), total);
        // An empty list of codes stands for a check by symmetry instead of by exact value.
        if (!c.codes.empty())
        {
            for (int v = 0; v < c.vertices; v++)
                EXPECT_EQ(graph.getLayoutVertex(v).morgan_code, c.codes[v]) << v;
        }
        else
        {
            EXPECT_EQ(graph.getLayoutVertex(0).morgan_code, graph.getLayoutVertex(2).morgan_code);
            EXPECT_NE(graph.getLayoutVertex(0).morgan_code, graph.getLayoutVertex(1).morgan_code);
        }
    }
}

TEST(MoleculeLayoutGraph, MorganCodesWrapInThirtyTwoBits)
{
    // A star of 40 leaves grows past 2^31 and wraps; the result is what unsigned 32-bit
    // arithmetic gives, read as signed.
    Graph star;
    const int center = star.addVertex();
    for (int i = 0; i < 40; i++)
        star.addEdge(center, star.addVertex());
    Array<int> codes;
    MorganCodeBuilder::compute(star, codes, 3, 7);

    // All leaves are alike, so the whole star reduces to two numbers that start at the degrees 40
    // and 1. The first round gives 3 * 40 + 40 * 1 = 160 for the centre and 3 * 1 + 40 = 43 for a
    // leaf.
    uint64_t c = 40, leaf = 1;
    for (int it = 0; it < 7; it++)
    {
        // Both new values are computed from the old pair before either is stored. Updating in
        // place would feed the new centre code into the leaves of the same round.
        const uint64_t nc = (3 * c + 40 * leaf) & 0xFFFFFFFFu;
        const uint64_t nl = (3 * leaf + c) & 0xFFFFFFFFu;
        c = nc;
        leaf = nl;
    }
    // The codes are stored as signed integers, so both sides are compared as unsigned 32-bit
    // patterns.
    EXPECT_EQ(static_cast<uint32_t>(codes[center]), static_cast<uint32_t>(c));
    EXPECT_EQ(static_cast<uint32_t>(codes[1]), static_cast<uint32_t>(leaf));
}

TEST(MoleculeLayoutGraph, MakesOnGraphWithIndexGaps)
{
    Graph molecule;
    for (int i = 0; i < 5; i++)
        molecule.addVertex();
    molecule.addEdge(0, 1);
    const int kept = molecule.addEdge(1, 3);
    molecule.addEdge(3, 4);
    molecule.addEdge(1, 2);
    // Removing vertices 2 and 0 takes the edges 1-2 and 0-1 with them. What remains is the path
    // 1-3-4, with holes in both the vertex and the edge numbering.
    molecule.removeVertex(2);
    molecule.removeVertex(0);

    MoleculeLayoutGraphSimple graph;
    graph.makeOnGraph(molecule);
    ASSERT_EQ(graph.vertexCount(), 3);
    ASSERT_EQ(graph.edgeCount(), 2);
    for (int atom : {1, 3, 4})
    {
        // Layout vertices are numbered densely from 0 to 2 while ext_idx keeps the molecule's own
        // numbers, so lookups have to go through the external index.
        const int v = graph.findVertexByExtIdx(atom);
        ASSERT_GE(v, 0) << atom;
        EXPECT_LT(v, 3) << atom;
        EXPECT_EQ(graph.getVertexOrigIdx(v), atom);
        EXPECT_EQ(graph.getPos(v), Vec2f(0, 0));
        EXPECT_EQ(graph.getVertexType(v), LAYOUT_NOT_DRAWN);
    }
    EXPECT_EQ(graph.findVertexByExtIdx(0), -1);
    const int e = graph.findEdgeIndex(graph.findVertexByExtIdx(1), graph.findVertexByExtIdx(3));
    ASSERT_GE(e, 0);
    EXPECT_EQ(graph.getEdgeExtIdx(e), kept);
    EXPECT_EQ(graph.getEdgeOrigIdx(e), kept);
}

namespace
{
    // A drawn path 0-1-2-3 with distinct records, vertex 3 fixed.
    template <typename G> void drawPath(G& graph)
    {
        layout_test::draw(graph, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}, {{0, 1}, {1, 2}, {2, 3}});
        for (int v = 0; v < 4; v++)
        {
            // Each field gets its own range of values (10s, 20s, 100s), so a value copied from the
            // wrong field or the wrong index shows up in the comparison.
            graph.getLayoutVertexMutable(v).orig_idx = 10 + v;
            graph.getLayoutVertexMutable(v).morgan_code = 100 + v;
        }
        for (int e = 0; e < 3; e++)
            graph.getLayoutEdgeMutable(e).orig_idx = 20 + e;
        // The other edges are boundary edges, so this one shows whether a derived graph copies
        // edge types or just assigns a common one.
        graph.setEdgeType(1, LAYOUT_INTERNAL);
    }
}

TEST(MoleculeLayoutGraph, SimpleSubgraphKeepsOnlyTypesAndCodes)
{
    MoleculeLayoutGraphSimple parent;
    drawPath(parent);
    // The array has one entry per parent vertex, and vertex 2 gets a nonzero value to track. The
    // filter drops vertex 0, so subgraph vertex v is parent vertex v + 1 and the tracked entry
    // must arrive at index 1.
    parent.fixedVertices().expandFill(4, 0);
    parent.fixedVertices()[2] = 2;

    int marks[] = {0, 1, 1, 1};
    Filter filter(marks, Filter::EQ, 1);
    MoleculeLayoutGraphSimple sub;
    sub.makeLayoutSubgraph(parent, filter);
    ASSERT_EQ(sub.vertexCount(), 3);
    ASSERT_EQ(sub.edgeCount(), 2);
    for (int v = 0; v < 3; v++)
    {
        EXPECT_EQ(sub.getVertexExtIdx(v), v + 1);
        // Original indices and positions start from zero in the simple variant, although the
        // parent has 11 to 13 and real coordinates here. The external index is the way back to the
        // parent.
        EXPECT_EQ(sub.getVertexOrigIdx(v), 0);
        EXPECT_EQ(sub.getPos(v), Vec2f(0, 0));
        EXPECT_EQ(sub.getLayoutVertex(v).morgan_code, 101 + v);
        EXPECT_EQ(sub.getVertexType(v), LAYOUT_BOUNDARY);
    }
    const int e = sub.findEdgeIndex(0, 1);
    EXPECT_EQ(sub.getEdgeExtIdx(e), 1);
    EXPECT_EQ(sub.getEdgeType(e), LAYOUT_INTERNAL);
    EXPECT_EQ(sub.getEdgeOrigIdx(e), 0);
    ASSERT_EQ(sub.fixedVertices().size(), 3);
    EXPECT_EQ(sub.fixedVertices()[0], 0);
    EXPECT_EQ(sub.fixedVertices()[1], 2);
}

TEST(MoleculeLayoutGraph, SmartSubgraphCopiesOriginsAndPositions)
{
    MoleculeLayoutGraphSmart parent;
    drawPath(parent);
    int marks[] = {0, 1, 1, 1};
    Filter filter(marks, Filter::EQ, 1);
    MoleculeLayoutGraphSmart sub;
    sub.makeLayoutSubgraph(parent, filter);
    ASSERT_EQ(sub.vertexCount(), 3);
    for (int v = 0; v < 3; v++)
    {
        EXPECT_EQ(sub.getVertexExtIdx(v), v + 1);
        // Unlike the simple variant, this one carries original indices over: subgraph vertex 0 is
        // parent vertex 1, hence 11.
        EXPECT_EQ(sub.getVertexOrigIdx(v), 11 + v);
        EXPECT_EQ(sub.getPos(v), parent.getPos(v + 1));
    }
    const int e = sub.findEdgeIndex(0, 1);
    EXPECT_EQ(sub.getEdgeOrigIdx(e), 21);
    EXPECT_EQ(sub.getEdgeGroup(e), -1);
    // The subgraph remembers its parent by address, so the parent has to outlive any use of that
    // link.
    EXPECT_EQ(sub.parentGraph(), &parent);
}

// flipped() sets the mark and isFlipped() reads it; on a smart graph the call leaves the mark
// unset.
TEST(MoleculeLayoutGraph, FlippedOnlyMarksSimpleGraphs)
{
    MoleculeLayoutGraphSimple simple;
    simple.flipped();
    EXPECT_TRUE(simple.isFlipped());
    MoleculeLayoutGraphSmart smart;
    smart.flipped();
    EXPECT_FALSE(smart.isFlipped());
}

// Code that holds a graph through its base type can ask it for another one and stay within the
// same variant.
TEST(MoleculeLayoutGraph, InstancesAreOfTheSameVariant)
{
    MoleculeLayoutGraphSimple simple;
    MoleculeLayoutGraphSmart smart;
    EXPECT_NE(dynamic_cast<MoleculeLayoutGraphSimple*>(simple.getInstance().get()), nullptr);
    EXPECT_NE(dynamic_cast<MoleculeLayoutGraphSmart*>(smart.getInstance().get()), nullptr);
}

TEST(MoleculeLayoutGraph, CloneRenamesOriginAndCopyWritesBack)
{
    MoleculeLayoutGraphSimple source;
    drawPath(source);
    MoleculeLayoutGraphSimple clone;
    Array<int> mapping;
    // The mapping runs from source vertex to clone vertex. In the clone, ext_idx names the source
    // vertex, while orig_idx still holds the source's own value of 10 + v.
    clone.cloneLayoutGraph(source, &mapping);
    for (int v = 0; v < 4; v++)
    {
        EXPECT_EQ(clone.getVertexExtIdx(mapping[v]), v);
        EXPECT_EQ(clone.getVertexOrigIdx(mapping[v]), 10 + v);
        EXPECT_EQ(clone.getPos(mapping[v]), source.getPos(v));
    }

    clone.getPos(mapping[2]) = Vec2f(9, 9);
    // The edge is found through its mapped ends, so the test does not assume that the clone
    // numbers its edges like the source.
    clone.setEdgeType(clone.findEdgeIndex(mapping[2], mapping[3]), LAYOUT_CROSSING);
    Array<int> back;
    back.resize(4);
    for (int v = 0; v < 4; v++)
        back[v] = mapping[v];
    clone.copyLayoutTo(source, back);
    EXPECT_EQ(source.getPos(2), Vec2f(9, 9));
    EXPECT_EQ(source.getEdgeType(2), LAYOUT_CROSSING);
    EXPECT_EQ(source.getVertexOrigIdx(2), 12);

    Array<int> shortMapping;
    shortMapping.push(0);
    // One entry cannot cover four vertices, and the short mapping is reported by an exception.
    EXPECT_THROW(clone.copyLayoutTo(source, shortMapping), Exception);
}

TEST(MoleculeLayoutGraph, ClearKeepsOptionsAndDropsRecords)
{
    MoleculeLayoutGraphSimple graph;
    drawPath(graph);
    graph.keep_fixed_layout = true;
    graph.setFirstVertexIdx(2);
    graph._calcMorganCodes();
    // Contents and derived values go back to their initial state, but the option survives, so a
    // graph that is reused keeps the setting of its previous run.
    graph.clear();
    EXPECT_EQ(graph.vertexCount(), 0);
    EXPECT_EQ(graph.recordVertexCount(), 0);
    EXPECT_EQ(graph.firstVertexIdx(), -1);
    EXPECT_EQ(graph.totalMorganCode(), 0);
    EXPECT_TRUE(graph.keep_fixed_layout);
}
