// Perfect matchings on cycles and small fused graphs, alternating paths, the Gray-code
// walk, and constrained b-matchings over the skew-symmetric network.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/bit_array.h"
#include "base/ptr_array.h"
#include "graph/graph.h"
#include "graph/graph_constrained_b_matching_finder.h"
#include "graph/graph_perfect_matching.h"
#include "graph/gray_code_walker.h"
#include "graph/skew_symmetric_network.h"
#include "../base/always_cancelled.h"
#include "base/cancellation_handler.h"
#include "graph_test_support.h"

using namespace velmor;
using namespace velmor::graph_testing;

namespace
{
    // True when every listed vertex is covered by exactly one matched edge, and the
    // vertex flags agree.
    bool isPerfect(const Graph& g, const GraphPerfectMatching& m)
    {
        for (int v = g.vertexBegin(); v != g.vertexEnd(); v = g.vertexNext(v))
        {
            int covered = 0;
            const Vertex& vertex = g.getVertex(v);
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
                covered += m.isEdgeMatching(vertex.neiEdge(i)) ? 1 : 0;
            // Edge bits and vertex flags are separate state, so both are checked. A count of 0
            // means the vertex was left out, and 2 or more means that matched edges share it. A
            // graph without vertices passes.
            if (covered != 1 || !m.isVertexInMatching(v))
                return false;
        }
        return true;
    }

    // Refuses one edge, as the dearomatizer's subclasses refuse bonds outside a group.
    class MatchingWithoutEdge : public GraphPerfectMatching
    {
    public:
        // Flags 0 ask for no vertex list, edge mapping or foreign buffer, so every vertex of the
        // graph has to be matched.
        MatchingWithoutEdge(const Graph& g, int edge) : GraphPerfectMatching(g, 0), _edge(edge)
        {
        }
        bool isEdgeAllowed(int edge) const override
        {
            return edge != _edge;
        }

    private:
        int _edge;
    };

    // Lists some vertices and accepts only those: the augmenting search goes through
    // accepted vertices, so the two must agree for the listed ones alone to be matched.
    class MatchingOfListed : public GraphPerfectMatching
    {
    public:
        MatchingOfListed(const Graph& g, const int* listed, int count)
            : GraphPerfectMatching(g, USE_VERTICES_SET), _listed(listed, listed + count)
        {
            // The base gets the caller's array, while isVertexAllowed answers from the copy in
            // _listed. Both come from the same arguments and so can't disagree.
            setVerticesSetPtr(listed, count);
        }
        bool isVertexAllowed(int vertex) const override
        {
            return std::find(_listed.begin(), _listed.end(), vertex) != _listed.end();
        }

    private:
        std::vector<int> _listed;
    };
}

TEST(GraphPerfectMatching, FindsPerfectMatchingWhenOneExists)
{
    struct Case
    {
        const char* name;
        int vertices;
        Edges edges;
        bool expected;
    };
    // An even vertex count is necessary but not enough: in the star, three leaves compete for
    // vertex 0. The bridged triangles are odd on their own and work only through the bridge, with
    // 2-3, 0-1 and 4-5 matched. An empty graph is matched without any edge.
    const Case cases[] = {
        {"4-cycle", 4, ring(4), true},
        {"6-cycle", 6, ring(6), true},
        {"8-cycle", 8, ring(8), true},
        {"path of 4", 4, path(4), true},
        {"triangle (odd)", 3, ring(3), false},
        {"5-cycle (odd)", 5, ring(5), false},
        {"two triangles bridged", 6, {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 5}, {5, 3}, {2, 3}}, true},
        {"star with three leaves (even, no matching)", 4, {{0, 1}, {0, 2}, {0, 3}}, false},
        {"naphthalene", 10, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {4, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 5}}, true},
        {"no vertices", 0, {}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Graph g;
        buildGraph(g, c.vertices, c.edges);
        GraphPerfectMatching matching(g, 0);
        EXPECT_EQ(matching.findMatching(), c.expected);
        if (c.expected)
        {
            EXPECT_TRUE(isPerfect(g, matching));
        }
    }
}

TEST(GraphPerfectMatching, HonoursRefusedEdgesMappingAndVertexList)
{
    // 4-cycle 0-1-2-3: edges 0 (0-1), 1 (1-2), 2 (2-3), 3 (3-0).
    Graph g;
    buildGraph(g, 4, ring(4));

    // Refusing edge 0 leaves only the matching {1-2, 3-0}.
    MatchingWithoutEdge refused(g, 0);
    EXPECT_TRUE(refused.findMatching());
    EXPECT_FALSE(refused.isEdgeMatching(0));
    EXPECT_TRUE(refused.isEdgeMatching(1));
    EXPECT_TRUE(refused.isEdgeMatching(3));

    // A caller's mapping that drops edges 1 and 3 into no bit forces {0-1, 2-3}; its bits
    // live in the caller's buffer.
    const int mapping[] = {0, -1, 1, -1};
    unsigned char bits[1] = {0};
    // Each flag announces one of the pointers set below, and both have to be in place before
    // findMatching runs.
    GraphPerfectMatching mapped(g, GraphPerfectMatching::USE_EXTERNAL_EDGES_PTR | GraphPerfectMatching::USE_EDGES_MAPPING);
    mapped.setMatchingEdgesPtr(bits);
    mapped.setEdgesMappingPtr(mapping);
    EXPECT_TRUE(mapped.findMatching());
    // Edge 0 owns bit 0 and edge 2 owns bit 1, so matching both gives 1 + 2 = 3. An edge mapped to
    // -1 has nowhere to store a match and reads as unmatched.
    EXPECT_EQ(bits[0], 3);
    EXPECT_FALSE(mapped.isEdgeMatching(1));

    // Only vertices 1 and 2 listed and accepted: one edge suffices, 0 and 3 stay unmatched.
    const int listed[] = {1, 2};
    MatchingOfListed partial(g, listed, 2);
    EXPECT_TRUE(partial.findMatching());
    EXPECT_TRUE(partial.isEdgeMatching(1));
    EXPECT_FALSE(partial.isVertexInMatching(0));
    EXPECT_FALSE(partial.isVertexInMatching(3));
}

TEST(GraphPerfectMatching, AlternatingPathFlipsMatching)
{
    // Path 0-1-2-3 with 1-2 matched: 0-1-2-3 alternates unmatched, matched, unmatched.
    Graph g;
    buildGraph(g, 4, path(4));
    GraphPerfectMatching matching(g, 0);
    // Also flags vertices 1 and 2 as matched, which leaves 0 and 3 as the free ends of the path.
    matching.setEdgeMatching(1, true);

    // Both outer edges, 0-1 and 2-3, are unmatched. The request with a true flag therefore finds
    // nothing, while the one with both flags false gets the whole path.
    EXPECT_FALSE(matching.findAlternatingPath(0, 3, true, false));
    ASSERT_TRUE(matching.findAlternatingPath(0, 3, false, false));
    // Copies the four vertices of the path out of the matching's buffer before later calls can
    // change it.
    const std::vector<int> found(matching.getPath(), matching.getPath() + 4);
    EXPECT_EQ(found[0], 0);
    // Flips each edge along the path: 0-1 and 2-3 become matched and 1-2 is released, so one
    // matched edge turns into two.
    matching.processPath();
    EXPECT_TRUE(matching.isEdgeMatching(0));
    EXPECT_FALSE(matching.isEdgeMatching(1));
    EXPECT_TRUE(matching.isEdgeMatching(2));
    EXPECT_TRUE(isPerfect(g, matching));

    // The step 1-2 alone now starts with an unmatched edge at a matched vertex.
    const int invalid[] = {1, found[2]};
    // Matching edge 1-2 now would give vertices 1 and 2 a second matched edge each, so processPath
    // has to refuse the path.
    matching.setPath(invalid, 2);
    EXPECT_EQ(messageOf([&] { matching.processPath(); }),
              "graph perfect matching: processPath: invalid alternating path");
}

TEST(GraphPerfectMatching, CompletesLongAugmentingPathWithoutDeepRecursion)
{
    // A path of 2n vertices with the inner edges matched: the only augmenting path is
    // the whole path.
    const int n = 20000;
    Graph g;
    buildGraph(g, 2 * n, path(2 * n));
    GraphPerfectMatching matching(g, 0);
    // Matches the odd edges 1, 3, ..., 39997 for n = 20000. Only vertices 0 and 39999 stay free,
    // and the one way between them runs through all 39999 edges.
    for (int e = 1; e < 2 * n - 1; e += 2)
        matching.setEdgeMatching(e, true);
    EXPECT_TRUE(matching.findMatching());
    EXPECT_TRUE(isPerfect(g, matching));
    // The flip of the whole path moved the match from the odd edges to the even ones.
    EXPECT_TRUE(matching.isEdgeMatching(0));
    EXPECT_FALSE(matching.isEdgeMatching(1));
}

TEST(GraphPerfectMatching, ReportsMisuse)
{
    struct Case
    {
        const char* name;
        std::function<void(Graph&)> action;
        const char* message;
    };
    const Case cases[] = {
        {"matching an edge with a matched end",
         [](Graph& g) {
             GraphPerfectMatching m(g, 0);
             m.setEdgeMatching(0, true);
             // Edge 1 (1-2) shares vertex 1 with the matched edge 0 (0-1).
             m.setEdgeMatching(1, true);
         },
         "graph perfect matching: setEdgeMatching: internal error"},
        {"unmatching an unmatched edge",
         [](Graph& g) {
             GraphPerfectMatching m(g, 0);
             m.setEdgeMatching(0, false);
         },
         "graph perfect matching: setEdgeMatching: internal error"},
        {"matching an edge without a bit",
         [](Graph& g) {
             static const int mapping[] = {-1, 0, 1, 2};
             // Edge 0 has no bit to record a match in. The array is static, so the pointer handed
             // to the matching stays valid.
             GraphPerfectMatching m(g, GraphPerfectMatching::USE_EDGES_MAPPING);
             m.setEdgesMappingPtr(mapping);
             m.setEdgeMatching(0, true);
         },
         "graph perfect matching: setEdgeMatching: internal error"},
        {"reset over a foreign bit set",
         [](Graph& g) {
             static unsigned char bits[1];
             GraphPerfectMatching m(g, GraphPerfectMatching::USE_EXTERNAL_EDGES_PTR);
             m.setMatchingEdgesPtr(bits);
             // The bits belong to the caller here, and reset refuses to clear them.
             m.reset();
         },
         "graph perfect matching: reset: internal error"},
        {"listed vertex outside the graph",
         [](Graph& g) {
             // The 4-cycle has vertices 0 to 3, so 9 is noticed only when the search looks it up,
             // as an index beyond an array of size 4.
             static const int listed[] = {0, 9};
             GraphPerfectMatching m(g, GraphPerfectMatching::USE_VERTICES_SET);
             m.setVerticesSetPtr(listed, 2);
             m.findMatching();
         },
         "array: invalid index 9 (size=4)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Graph g;
        buildGraph(g, 4, ring(4));
        EXPECT_EQ(messageOf([&] { c.action(g); }), c.message);
    }
}

TEST(GraphPerfectMatching, CountsAndResets)
{
    Graph g;
    buildGraph(g, 6, ring(6));
    GraphPerfectMatching m(g, 0);

    // Odd number of unmatched vertices: refused without a search.
    m.setEdgeMatching(0, true);
    // Removing vertex 1 also releases its partner 0 and the matched edge 0 between them. All six
    // vertices are unmatched again, and the search below can cover the ring.
    m.removeVertexFromMatching(1);
    EXPECT_FALSE(m.isEdgeMatching(0));
    EXPECT_FALSE(m.isVertexInMatching(0));
    EXPECT_TRUE(m.findMatching());

    m.reset();
    for (int e = 0; e < 6; e++)
        EXPECT_FALSE(m.isEdgeMatching(e));
    // Sets the vertex flags only, without matching an edge. The search goes by the flags, so it
    // succeeds at once and adds no edges.
    m.setAllVerticesInMatching();
    EXPECT_TRUE(m.findMatching()); // nothing left unmatched
    for (int e = 0; e < 6; e++)
        EXPECT_FALSE(m.isEdgeMatching(e));

    // Five of six listed: odd count.
    const int listed[] = {0, 1, 2, 3, 4};
    GraphPerfectMatching odd(g, GraphPerfectMatching::USE_VERTICES_SET);
    // A matched edge covers two vertices, so five listed ones can't be covered in pairs. This
    // returns false although the ring as a whole has a perfect matching.
    odd.setVerticesSetPtr(listed, 5);
    EXPECT_FALSE(odd.findMatching());
}

TEST(GrayCodeWalker, VisitsCodesInReflectedOrder)
{
    struct Case
    {
        int n;
        std::vector<int> changedBits;
    };
    // A walk of n bits repeats the shorter walk on both sides of one flip of the top bit: 0 1 0,
    // then 2, then 0 1 0. That makes 2^n - 1 flips, and none for n = 0.
    const Case cases[] = {
        {0, {}},
        {1, {0}},
        {2, {0, 1, 0}},
        {3, {0, 1, 0, 2, 0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.n);
        GrayCodeWalker walker(c.n, false);
        // Before the first step no bit has changed, which reads as -1; a finished walk reads as
        // -2.
        EXPECT_EQ(walker.getChangedBit(), -1);
        std::vector<int> seen;
        // next() has to run before the changed bit is read, and isDone() is asked after each step.
        // With n = 0 the first next() already ends the walk.
        for (walker.next(); !walker.isDone(); walker.next())
            seen.push_back(walker.getChangedBit());
        EXPECT_EQ(seen, c.changedBits);
        EXPECT_EQ(walker.getChangedBit(), -2);
    }
}

// Walks of many bits keep their focus pointers elsewhere than short ones; each begins with
// the whole walk of fewer bits, flipped bit for flipped bit.
TEST(GrayCodeWalker, LongWalksBeginWithTheShortWalk)
{
    struct Case
    {
        int n;
        bool keepCode;
    };
    const Case cases[] = {{31, false}, {32, false}, {40, false}, {40, true}, {64, false}};
    const int shortBits = 12;
    // Filled with the 2^12 - 1 = 4095 flips of the complete 12-bit walk.
    std::vector<int> expected;
    {
        GrayCodeWalker walker(shortBits, false);
        for (walker.next(); !walker.isDone(); walker.next())
            expected.push_back(walker.getChangedBit());
    }
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.n);
        GrayCodeWalker walker(c.n, c.keepCode);
        std::vector<int> seen;
        // The bound is inclusive on purpose: 4095 steps repeat the short walk, and the 4096th has
        // to flip bit 12. None of these walks may end here, since the shortest has 31 bits.
        for (size_t i = 0; i <= expected.size(); i++)
        {
            walker.next();
            ASSERT_FALSE(walker.isDone());
            seen.push_back(walker.getChangedBit());
        }
        // The step after the short walk flips the next bit up.
        EXPECT_EQ(seen.back(), shortBits);
        // Drops the extra flip so that the rest can be compared with the short walk.
        seen.pop_back();
        EXPECT_EQ(seen, expected);
        if (c.keepCode)
        {
            // Bits shortBits - 1 and shortBits are set after that step, all others clear.
            for (int i = 0; i < c.n; i++)
                EXPECT_EQ(bitGetBit(walker.getCode(), i), i == shortBits - 1 || i == shortBits ? 1 : 0) << i;
        }
    }
}

TEST(GrayCodeWalker, KeptCodeVisitsEverySettingOnce)
{
    {
        GrayCodeWalker walker(2, true);
        // Two bits fit in the first byte, so it can be read as a number. The starting code 0 is
        // taken before the first step.
        std::vector<int> codes = {walker.getCode()[0]};
        for (walker.next(); !walker.isDone(); walker.next())
            codes.push_back(walker.getCode()[0]);
        // The flips 0, 1, 0 lead from 0 to 1, then 3, then 2.
        EXPECT_EQ(codes, (std::vector<int>{0, 1, 3, 2}));
    }

    const int n = 10;
    GrayCodeWalker walker(n, true);
    std::vector<bool> seen(1 << n, false);
    // Ten bits reach past one byte, so the number is put together bit by bit, with bit i worth
    // 2^i.
    auto code = [&] {
        int value = 0;
        for (int i = 0; i < n; i++)
            value |= bitGetBit(walker.getCode(), i) << i;
        return value;
    };
    // The starting setting counts as visited, although no step reports it.
    seen[code()] = true;
    int steps = 0;
    for (walker.next(); !walker.isDone(); walker.next())
    {
        EXPECT_FALSE(seen[code()]);
        seen[code()] = true;
        steps++;
    }
    // 1023 steps without a repeat, together with the start, make 1024 distinct settings, which are
    // all that ten bits allow.
    EXPECT_EQ(steps, (1 << n) - 1);
}

// ---------------------------------------------------------------- b-matching

namespace
{
    // A set's index in sets is its id and also its index in parents. Both arrays are filled only
    // through add, so they stay the same length.
    struct Sets
    {
        PtrArray<Array<int>> sets;
        Array<int> parents;

        // The parent is the id of another set, which may be added later, or -1 for a set at the
        // top.
        void add(const std::vector<int>& vertices, int parent)
        {
            Array<int>& s = sets.add();
            for (int v : vertices)
                s.push(v);
            parents.push(parent);
        }
    };
}

TEST(GraphConstrainedBMatchingFinder, FindsMatchingsOfRequestedSize)
{
    struct Case
    {
        const char* name;
        int vertices;
        Edges edges;
        int vertexCapacity; // every set-vertex arc
        int edgeCapacity;
        // Number of matched edges asked for, where an edge used twice counts twice.
        int cardinality;
        bool expected;
        // Left empty where several matchings fit, such as one edge of a path of 3, since the
        // degrees then depend on the one found.
        std::vector<int> degrees; // checked when the matching exists
    };
    // Each unit of multiplicity uses one unit of capacity at both ends of an edge. Using one edge
    // twice therefore needs 2 at the edge and 2 at each vertex, and the triangle with all three
    // edges needs 2 at each vertex.
    const Case cases[] = {
        {"zero cardinality", 2, {{0, 1}}, 1, 1, 0, true, {0, 0}},
        {"single edge", 2, {{0, 1}}, 1, 1, 1, true, {1, 1}},
        {"single edge twice (edge capacity 1)", 2, {{0, 1}}, 1, 1, 2, false, {}},
        {"single edge twice (edge capacity 2)", 2, {{0, 1}}, 2, 2, 2, true, {2, 2}},
        {"path of 3, one edge", 3, path(3), 1, 1, 1, true, {}},
        {"path of 3, two edges need degree 2", 3, path(3), 1, 1, 2, false, {}},
        {"path of 3, degree 2 allowed", 3, path(3), 2, 1, 2, true, {1, 2, 1}},
        {"triangle, simple matching", 3, ring(3), 1, 1, 1, true, {}},
        {"triangle has no two disjoint edges", 3, ring(3), 1, 1, 2, false, {}},
        {"triangle as a 2-factor", 3, ring(3), 2, 1, 3, true, {2, 2, 2}},
        {"hexagon, perfect matching", 6, ring(6), 1, 1, 3, true, {1, 1, 1, 1, 1, 1}},
        {"pentagon, no perfect matching", 5, ring(5), 1, 1, 3, false, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Graph g;
        buildGraph(g, c.vertices, c.edges);
        Sets s;
        std::vector<int> all;
        for (int v = 0; v < c.vertices; v++)
            all.push_back(v);
        s.add(all, -1);

        // A null parents array makes the single set a top-level one.
        GraphConstrainedBMatchingFinder finder(g, s.sets, nullptr);
        // The degrees can add up to at most vertices * vertexCapacity, and this is twice that. The
        // set never becomes the limit, so only the vertex and edge capacities decide the outcome.
        finder.setNodeSetCapacity(0, 2 * c.vertices * c.vertexCapacity);
        for (int v = 0; v < c.vertices; v++)
            finder.setNodeSetArcCapacity(v, c.vertexCapacity, 0);
        for (int e = 0; e < g.edgeEnd(); e++)
        {
            // The capacity of an edge is 1 until it is set.
            EXPECT_EQ(finder.getEdgeCapacity(e), 1);
            finder.setEdgeCapacity(e, c.edgeCapacity);
        }

        EXPECT_EQ(finder.findMatching(c.cardinality), c.expected);

        int total = 0;
        // These bounds are checked after a failed search as well: whatever it leaves behind must
        // still respect the capacities.
        for (int e = 0; e < g.edgeEnd(); e++)
        {
            EXPECT_LE(finder.getEdgeMultiplicity(e), c.edgeCapacity);
            total += finder.getEdgeMultiplicity(e);
        }
        for (int v = 0; v < c.vertices; v++)
            EXPECT_LE(finder.getNodeMatchedDegree(v), c.vertexCapacity);
        if (c.expected)
        {
            EXPECT_EQ(total, c.cardinality);
            for (size_t v = 0; v < c.degrees.size(); v++)
            {
                EXPECT_EQ(finder.getNodeMatchedDegree(static_cast<int>(v)), c.degrees[v]) << "vertex " << v;
            }
        }
    }
}

TEST(GraphConstrainedBMatchingFinder, ParentSetCapacityLimitsItsChildren)
{
    // Edges 0-1 and 2-3; sets A = {0, 1} and B = {2, 3} under P (no vertices of its own).
    struct Case
    {
        int parentCapacity;
        int cardinality;
        bool expected;
    };
    // A set's capacity is counted in edge ends, two per matched edge. P with 2 lets one edge
    // through, with 4 both edges, and with 0 none.
    const Case cases[] = {{2, 1, true}, {2, 2, false}, {4, 2, true}, {0, 1, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.parentCapacity * 10 + c.cardinality);
        Graph g;
        buildGraph(g, 4, {{0, 1}, {2, 3}});
        Sets s;
        // Parent 2 is the id of P, which is added last; a parent may have a higher id than its
        // child.
        s.add({0, 1}, 2);
        s.add({2, 3}, 2);
        s.add({}, -1);
        GraphConstrainedBMatchingFinder finder(g, s.sets, &s.parents);
        // Vertices 0 and 1 have their arc to set 0, and vertices 2 and 3 to set 1. Asking for an
        // arc to a set that doesn't hold the vertex throws.
        for (int v = 0; v < 4; v++)
            finder.setNodeSetArcCapacity(v, 1, v < 2 ? 0 : 1);
        // Each child allows its one edge, so that only the parent's capacity varies between the
        // cases.
        finder.setNodeSetCapacity(0, 2);
        finder.setNodeSetCapacity(1, 2);
        finder.setNodeSetCapacity(2, c.parentCapacity);
        EXPECT_EQ(finder.findMatching(c.cardinality), c.expected);
    }
}

TEST(GraphConstrainedBMatchingFinder, HandlesDeepSetHierarchy)
{
    // A chain of nested sets; the flow runs through all of them and back through their
    // mirrors.
    const int depth = 20000;
    Graph g;
    buildGraph(g, 2, {{0, 1}});
    Sets s;
    // Only the innermost set holds vertices. Set i has parent i + 1, and the last one, 19999, has
    // parent -1.
    s.add({0, 1}, 1);
    for (int i = 1; i < depth; i++)
        s.add({}, i + 1 < depth ? i + 1 : -1);
    GraphConstrainedBMatchingFinder finder(g, s.sets, &s.parents);
    // Both ends of the single edge pass through every set of the chain, so a capacity below 2 at
    // any level would block the match.
    for (int i = 0; i < depth; i++)
        finder.setNodeSetCapacity(i, 2);
    finder.setNodeSetArcCapacity(0, 1, 0);
    finder.setNodeSetArcCapacity(1, 1, 0);
    EXPECT_TRUE(finder.findMatching(1));
    EXPECT_EQ(finder.getEdgeMultiplicity(0), 1);
}

TEST(GraphConstrainedBMatchingFinder, ReportsInvalidLayoutsAndCapacities)
{
    struct Case
    {
        const char* name;
        std::function<void()> action;
        const char* message;
    };
    const Case cases[] = {
        {"cycle among node-set parents",
         [] {
             Graph g;
             buildGraph(g, 2, {{0, 1}});
             Sets s;
             s.add({0}, 1);
             s.add({1}, 0);
             // The constructor walks the parents and throws, so no finder exists afterwards. Sets
             // 0 and 1 name each other, and the cycle is reported at set 0.
             GraphConstrainedBMatchingFinder finder(g, s.sets, &s.parents);
         },
         "b-matching finder: node set 0: cycle in the parents of node sets"},
        {"node set that is its own parent",
         [] {
             Graph g;
             buildGraph(g, 2, {{0, 1}});
             Sets s;
             s.add({0, 1}, -1);
             // Set 1 only leads into the loop, whereas set 2 is its own parent; the message names
             // set 2.
             s.add({}, 2);
             s.add({}, 2);
             GraphConstrainedBMatchingFinder finder(g, s.sets, &s.parents);
         },
         "b-matching finder: node set 2: cycle in the parents of node sets"},
        {"vertex listed twice in one set",
         [] {
             Graph g;
             buildGraph(g, 2, {{0, 1}});
             Sets s;
             // The second 0 would add another arc between the set and a vertex that are already
             // joined. The network refuses it with the same message as for an arc in the opposite
             // direction.
             s.add({0, 1, 0}, -1);
             GraphConstrainedBMatchingFinder finder(g, s.sets, nullptr);
         },
         "skew symmetric network: both directions arcs are not supported"},
        {"vertex outside the set",
         [] {
             Graph g;
             buildGraph(g, 2, {{0, 1}});
             Sets s;
             s.add({0}, -1);
             GraphConstrainedBMatchingFinder finder(g, s.sets, nullptr);
             // Vertex 1 is in the graph but not in set 0, so there is no arc whose capacity could
             // be read.
             finder.getNodeSetArcCapacity(1, 0);
         },
         "b-matching finder: node has no arc to the specified set"},
        {"negative capacity",
         [] {
             Graph g;
             buildGraph(g, 2, {{0, 1}});
             Sets s;
             s.add({0, 1}, -1);
             GraphConstrainedBMatchingFinder finder(g, s.sets, nullptr);
             finder.setEdgeCapacity(0, -1);
         },
         "skew symmetric network: capacity can't be negative"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(messageOf(c.action), c.message);
    }
}

TEST(SkewSymmetricNetwork, KeepsArcsAndMirrorsInStep)
{
    SkewSymmetricNetwork network;
    // Filled by addVertexPair with the mirror of the new vertex. The argument may be null, as for
    // b, and the mirror can then be asked for by vertex.
    int aMirror = -1;
    const int a = network.addVertexPair(&aMirror);
    const int b = network.addVertexPair(nullptr);
    const int bMirror = network.getMirrorVertex(b);
    EXPECT_EQ(network.getMirrorVertex(aMirror), a);

    // Also creates the mirror arc, which joins the mirrored ends in reverse: a to b is mirrored by
    // bMirror to aMirror.
    const int arc = network.addArc(a, b, 3);
    const int mirror = network.getMirrorArc(arc);
    EXPECT_EQ(network.graph().findEdgeIndex(bMirror, aMirror), mirror);
    EXPECT_EQ(network.getMirrorArc(mirror), arc);
    // The type tells which end the given vertex is: 1 where the arc starts, 0 where it ends. The
    // mirror arc starts at bMirror, so that gives 1 as well.
    EXPECT_EQ(network.getArcType(arc, a), 1);
    EXPECT_EQ(network.getArcType(arc, b), 0);
    EXPECT_EQ(network.getArcType(mirror, bMirror), 1);

    // The two arcs of a pair hold the same capacity, so setting it through the mirror changes the
    // arc too.
    network.setCapacity(mirror, 5);
    EXPECT_EQ(network.getCapacity(arc), 5);

    // aMirror is an end of the mirror arc but not of this one.
    EXPECT_EQ(messageOf([&] { network.getArcType(arc, aMirror); }),
              "skew symmetric network: invalid edge passed in getArcType method");
    // The pair a, b already has an arc, and a second one the other way is refused.
    EXPECT_EQ(messageOf([&] { network.addArc(b, a, 1); }),
              "skew symmetric network: both directions arcs are not supported");
    EXPECT_EQ(messageOf([&] { network.setCapacity(arc, -1); }), "skew symmetric network: capacity can't be negative");

    network.clear();
    // After a clear there is no source vertex, which reads as -1.
    EXPECT_EQ(network.getSource(), -1);
    EXPECT_EQ(network.graph().vertexCount(), 0);
}

// The searches of a large graph answer a cancel; a greedy start leaves a long ring with
// nothing to search and matches it whole.
TEST(GraphPerfectMatchingLarge, GreedyStartAndCancellation)
{
    Graph ring;
    // An even number, so that the ring has a perfect matching.
    const int n = 100000;
    for (int i = 0; i < n; i++)
        ring.addVertex();
    for (int i = 0; i < n; i++)
        ring.addEdge(i, (i + 1) % n);
    {
        GraphPerfectMatching matching(ring, 0);
        matching.matchGreedily();
        EXPECT_TRUE(matching.findMatching());
        for (int v = 0; v < n; v++)
            ASSERT_TRUE(matching.isVertexInMatching(v)) << v;
    }
    // Installed only after the first matching is done, because the handler would stop that one
    // too.
    velmor::ScopedCancellationHandler scope(std::make_shared<test_support::AlwaysCancelled>("stop now"));
    // A new matching without the greedy start: every vertex is unmatched, so findMatching has to
    // search and meets the cancellation.
    GraphPerfectMatching matching(ring, 0);
    try
    {
        matching.findMatching();
        // Leaves the test as failed; reaching this line means that the search never asked the
        // handler.
        FAIL() << "the matching ran to its end";
    }
    catch (const Exception& e)
    {
        EXPECT_STREQ("graph perfect matching: matching has been cancelled: stop now", e.what());
    }
}
