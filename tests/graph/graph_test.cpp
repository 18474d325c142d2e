/*
 * Exercises graph editing, adjacency queries, path search, copying and the cached component and
 * ring data. Most tests build a small graph with buildGraph, where edge i is the i-th pair of the
 * list, and then compare indices, neighbour lists or error messages with values worked out by
 * hand. Index numbers matter throughout: freed slots are handed out again, last freed first, so
 * the order of removals decides what the next add returns. The cache tests read a result first and
 * edit afterwards, because only a filled cache can turn stale.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graph/filter.h"
#include "graph/graph.h"
#include "graph_test_support.h"

using namespace velmor;
using namespace velmor::graph_testing;

namespace
{
    // Exposes the protected copy and counts the change hook.
    class ProbeGraph : public Graph
    {
    public:
        void changed() override
        {
            changes++;
        }
        void cloneKeepIndices(const Graph& other)
        {
            _cloneGraph_KeepIndices(other);
        }
        int changes = 0;
    };
}

TEST(GraphEditing, ReusesFreedIndicesLastFreedFirst)
{
    Graph g;
    buildGraph(g, 4, {{0, 1}, {1, 2}, {2, 3}});

    g.removeVertex(3); // also frees edge 2
    EXPECT_EQ(3, g.addVertex());

    // Edge 2 went free with vertex 3, so the edge slots are freed in the order 2, 0, 1 and come
    // back as 1, 0, 2.
    g.removeEdge(0);
    g.removeEdge(1);
    EXPECT_EQ(1, g.addEdge(0, 1));
    EXPECT_EQ(0, g.addEdge(1, 2));
    EXPECT_EQ(2, g.addEdge(2, 3));

    // Vertices are freed as 0, 2 and return as 2, 0. With no free slot left, the third add extends
    // the range to index 4.
    g.removeVertex(0);
    g.removeVertex(2);
    EXPECT_EQ(2, g.addVertex());
    EXPECT_EQ(0, g.addVertex());
    EXPECT_EQ(4, g.addVertex());
}

TEST(GraphEditing, NeighboursRunInEdgeAdditionOrder)
{
    Graph g;
    buildGraph(g, 4, {{0, 3}, {0, 1}, {2, 0}});
    EXPECT_EQ((std::vector<int>{3, 1, 2}), neighbours(g, 0));

    g.removeEdge(g.findEdgeIndex(0, 1));
    EXPECT_EQ((std::vector<int>{3, 2}), neighbours(g, 0));

    // The new edge reuses slot 1, yet its neighbour goes to the tail of the list: the order
    // follows the time of adding, not the edge index. The swapped ends make no difference to that.
    g.addEdge(1, 0);
    EXPECT_EQ((std::vector<int>{3, 2, 1}), neighbours(g, 0));
    EXPECT_EQ(3, g.getVertex(0).degree());

    const Vertex& v = g.getVertex(0);
    // The end marker is the same for both vertices although their lists hold three entries and
    // one.
    EXPECT_EQ(v.neiEnd(), g.getVertex(3).neiEnd());
    // findNeiEdge gives a position in the adjacency list, which neiVertex turns into a vertex. A
    // neighbour that is absent gives position -1, as the next check shows.
    EXPECT_EQ(2, v.neiVertex(v.findNeiEdge(g.findEdgeIndex(0, 2))));
    EXPECT_EQ(-1, v.findNeiVertex(0));
}

TEST(GraphEditing, ReportsMisuseWithTheQuotedMessages)
{
    struct Case
    {
        const char* name;
        std::function<void(Graph&)> action;
        const char* expected;
    };
    // The message tells which lookup refused the index. A vertex gives the same pool message
    // whether its slot is free (3) or was never there (7, -1). For edges a free slot inside the
    // range gives the pool message, while an index outside the three slots gives the array
    // message.
    const Case cases[] = {
        {"loop edge", [](Graph& g) { g.addEdge(2, 2); }, "graph: can't have loop-edge on vertex 2"},
        {"duplicate edge in the other direction", [](Graph& g) { g.addEdge(1, 0); },
         "graph: already have edge between vertices 1 and 0"},
        {"edge to a missing vertex", [](Graph& g) { g.addEdge(0, 7); }, "ptr reusable pool: access to unused element 7"},
        {"removed vertex", [](Graph& g) { g.getVertex(3); }, "ptr reusable pool: access to unused element 3"},
        {"negative vertex", [](Graph& g) { g.findEdgeIndex(-1, 0); }, "ptr reusable pool: access to unused element -1"},
        {"free edge slot", [](Graph& g) { g.getEdge(1); }, "pool: access to unused element 1"},
        {"edge beyond the slots", [](Graph& g) { g.getEdge(9); }, "array: invalid index 9 (size=3)"},
        {"hasEdge out of range", [](Graph& g) { g.hasEdge(-1); }, "array: invalid index -1 (size=3)"},
        {"removing a free edge", [](Graph& g) { g.removeEdge(1); }, "pool: access to unused element 1"},
        {"makeSubgraph repeated vertex",
         [](Graph& g) {
             Graph sub;
             Array<int> list;
             list.push(0);
             list.push(0);
             sub.makeSubgraph(g, list, nullptr);
         },
         "graph: makeSubgraph(): repeated vertex #0"},
        {"makeEdgeSubgraph repeated vertex",
         [](Graph& g) {
             Graph sub;
             Array<int> list, edges;
             list.push(2);
             list.push(2);
             sub.makeEdgeSubgraph(g, list, edges, nullptr, nullptr);
         },
         "graph: makeEdgeSubgraph(): repeated vertex #2"},
        {"listed edge with an unlisted end",
         [](Graph& g) {
             Graph sub;
             Array<int> list, edges;
             list.push(0);
             list.push(1);
             // Edge 2 is (2,1). Vertex 2 is not listed and maps to -1, while vertex 1 is second in
             // the list and maps to 1, hence the pair (-1, 1) in the message.
             edges.push(2);
             sub.makeSubgraph(g, list, nullptr, &edges, nullptr);
         },
         "graph: _mergeWithSubgraph: edge 2 maps to (-1, 1)"},
        {"edge subgraph with an unlisted end",
         [](Graph& g) {
             Graph sub;
             Array<int> list, edges;
             list.push(0);
             // Edge 0 is (0,1) and only vertex 0 is listed, so the other end maps to -1. Unlike
             // makeSubgraph above, this call reports it through the vertex lookup.
             edges.push(0);
             sub.makeEdgeSubgraph(g, list, edges, nullptr, nullptr);
         },
         "ptr reusable pool: access to unused element -1"},
        {"clone into a non-empty graph",
         [](Graph& g) {
             ProbeGraph copy;
             // A single vertex is enough for the target to count as non-empty. The copy keeps the
             // source's indices, so it needs a target whose slots are all unused.
             copy.addVertex();
             copy.cloneKeepIndices(g);
         },
         "graph: can not _clone_KeepIndices into a non-empty graph"},
    };

    for (const Case& c : cases)
    {
        // Vertices 0, 1, 2 (slot 3 free); edges 0 = (0,1), 2 = (2,1) (slot 1 free).
        Graph h;
        buildGraph(h, 4, {{0, 1}, {0, 2}, {2, 1}});
        h.removeVertex(3);
        h.removeEdge(1);
        // An action that doesn't throw yields "<no exception>", so it shows up here as a mismatch.
        // The graph is rebuilt for each case because an action may alter it.
        EXPECT_EQ(c.expected, messageOf([&] { c.action(h); })) << c.name;
    }
}

TEST(GraphEditing, RemoveVertexCallsChangedPerEdgeAndOnceMore)
{
    ProbeGraph g;
    buildGraph(g, 4, {{0, 1}, {0, 2}, {0, 3}});
    // Starts the count after the build, so that only the removal is measured.
    g.changes = 0;
    g.removeVertex(0);
    // Three calls for the three edges of the star's centre and one for the vertex itself.
    EXPECT_EQ(4, g.changes);
    EXPECT_EQ(0, g.edgeCount());
    EXPECT_EQ(3, g.vertexCount());

    g.changes = 0;
    const int e = g.addEdge(1, 2);
    g.swapEdgeEnds(e);
    // Adding the edge and swapping its ends call the hook once between them. The swap keeps the
    // edge's index and only exchanges beg and end.
    EXPECT_EQ(1, g.changes);
    EXPECT_EQ(2, g.getEdge(e).beg);
    EXPECT_EQ(1, g.getEdge(e).end);
}

TEST(GraphEditing, ClearAndRemoveAllEdgesRestartIndices)
{
    Graph g;
    buildGraph(g, 3, {{0, 1}, {1, 2}});
    g.removeEdge(0);
    // Freeing the remaining edge 1 in the usual way would make 1 the next index, as the last one
    // freed. Getting 0 shows that the numbering starts over and the earlier free slot is
    // forgotten. The vertices stay, with degree 0.
    g.removeAllEdges();
    EXPECT_EQ(0, g.edgeCount());
    EXPECT_EQ(0, g.getVertex(1).degree());
    EXPECT_EQ(0, g.addEdge(2, 0));

    g.clear();
    EXPECT_EQ(0, g.vertexCount());
    EXPECT_EQ(0, g.addVertex());
    EXPECT_EQ(1, g.addVertex());
    EXPECT_EQ(0, g.addEdge(0, 1));
}

TEST(GraphAccess, AnswersAdjacencyQueries)
{
    Graph g;
    buildGraph(g, 4, {{0, 1}, {1, 2}, {1, 3}});
    EXPECT_TRUE(g.haveEdge(2, 1));
    EXPECT_FALSE(g.haveEdge(0, 2));
    // The arguments are vertex, then edge. Edge 1 is (1,2), so from vertex 1 the other end is 2;
    // vertex 0 is not on that edge and gives -1.
    EXPECT_EQ(2, g.getEdgeEnd(1, 1));
    EXPECT_EQ(-1, g.getEdgeEnd(0, 1));
    EXPECT_TRUE(g.isTerminalVertex(0));
    EXPECT_FALSE(g.isTerminalVertex(1));
    // Edge 2 is (1,3), and vertex 3 has no other edge. One such end is enough, since vertex 1 has
    // degree 3.
    EXPECT_TRUE(g.isTerminalEdge(2));
    EXPECT_FALSE(g.hasVertex(-1));
    EXPECT_FALSE(g.hasVertex(4));
    EXPECT_TRUE(g.hasEdge(2));

    std::vector<int> vs, es;
    for (int v : g.vertices())
        vs.push_back(v);
    for (int e : g.edges())
        es.push_back(e);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), vs);
    EXPECT_EQ((std::vector<int>{0, 1, 2}), es);

    Graph other;
    buildGraph(other, 4, {{3, 2}, {2, 1}});
    // Indexed by a vertex of g, giving the vertex in other, or -1 for none. Edge 0 (0,1) maps to
    // (3,2), which is edge 0 of other; edge 2 (1,3) has an unmapped end and gives -1.
    const int mapping[] = {3, 2, 1, -1};
    EXPECT_EQ(0, Graph::findMappedEdge(g, other, 0, mapping));
    EXPECT_EQ(-1, Graph::findMappedEdge(g, other, 2, mapping));
}

TEST(GraphAccess, IsChainAssumingConnected)
{
    struct Case
    {
        int vertices;
        std::vector<std::pair<int, int>> edges;
        bool expected;
    };
    // The limits are an empty graph, which is no chain, and a lone vertex, which is one. The star
    // has the same edge count as a chain of four, 3, so it takes the degrees to refuse it; the
    // triangle has one edge too many for a chain.
    const Case cases[] = {
        {0, {}, false},
        {1, {}, true},
        {3, {{0, 1}, {1, 2}}, true},
        {4, {{0, 1}, {0, 2}, {0, 3}}, false},
        {3, {{0, 1}, {1, 2}, {2, 0}}, false},
    };
    for (const Case& c : cases)
    {
        Graph g;
        buildGraph(g, c.vertices, c.edges);
        EXPECT_EQ(c.expected, Graph::isChain_AssumingConnected(g)) << c.vertices;
    }
}

TEST(GraphPath, FindsShortestPathFromFromToWhere)
{
    // Square 0-1-2-3-0 with a tail 3-4.
    Graph g;
    buildGraph(g, 6, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {3, 4}});
    Array<int> path;

    EXPECT_TRUE(g.findPath(4, 1, path));
    // The path lists edge indices from the start onwards: edge 4 (4-3), edge 3 (3-0), edge 0
    // (0-1). The way through vertex 2 is just as long, so this also pins which of the two is
    // returned.
    EXPECT_EQ((std::vector<int>{4, 3, 0}), toVector(path));

    EXPECT_TRUE(g.findPath(2, 2, path));
    // Equal ends count as found, with no edges to walk.
    EXPECT_EQ(0, path.size());

    // A stale entry is put in so that the failing search has something to clear. Vertex 5 has no
    // edges, so no path exists.
    path.push(7);
    EXPECT_FALSE(g.findPath(5, 0, path));
    EXPECT_EQ(0, path.size());
}

TEST(GraphCopy, CloneIsCompactAndKeepIndicesKeepsGaps)
{
    Graph g;
    buildGraph(g, 3, {{0, 2}});
    g.removeVertex(1);

    Graph copy;
    Array<int> mapping;
    copy.cloneGraph(g, &mapping);
    // Source vertices 0 and 2 close up to 0 and 1. The removed vertex 1 keeps its entry in the
    // mapping, holding -1.
    EXPECT_EQ((std::vector<int>{0, -1, 1}), toVector(mapping));
    EXPECT_EQ(2, copy.vertexEnd());
    EXPECT_TRUE(copy.haveEdge(0, 1));

    ProbeGraph kept;
    kept.cloneKeepIndices(g);
    EXPECT_TRUE(kept.hasVertex(0));
    EXPECT_FALSE(kept.hasVertex(1));
    EXPECT_TRUE(kept.hasVertex(2));
    EXPECT_EQ(0, kept.findEdgeIndex(2, 0));
    // The gap is free in the copy too, so it is filled before the range grows.
    EXPECT_EQ(1, kept.addVertex());
}

TEST(GraphCopy, KeepIndicesFreesEdgeGapsAscending)
{
    Graph g;
    buildGraph(g, 5, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 0}});
    g.removeEdge(1);
    g.removeEdge(2);

    ProbeGraph kept;
    kept.cloneKeepIndices(g);
    EXPECT_EQ(3, kept.edgeCount());
    EXPECT_EQ(3, kept.findEdgeIndex(3, 4));
    // Gaps 1 and 2 were freed in ascending order: the largest comes back first.
    EXPECT_EQ(2, kept.addEdge(1, 2));
    EXPECT_EQ(1, kept.addEdge(2, 3));
}

TEST(GraphCopy, SubgraphsAndMappings)
{
    // Path 0-1-2-3 plus chord 0-2.
    Graph g;
    buildGraph(g, 4, {{0, 1}, {1, 2}, {2, 3}, {0, 2}});

    Graph sub;
    Array<int> list, mapping;
    // The place in the list becomes the new index: 2 turns into 0, 0 into 1 and 1 into 2. The
    // mapping reads the other way, from old to new, with -1 for the unlisted vertex 3.
    list.push(2);
    list.push(0);
    list.push(1);
    sub.makeSubgraph(g, list, &mapping);
    EXPECT_EQ((std::vector<int>{1, 2, 0, -1}), toVector(mapping));
    EXPECT_EQ(3, sub.edgeCount());
    // Induced edges follow the source's edge order: (0,1), (1,2), (0,2).
    EXPECT_EQ(1, sub.getEdge(0).beg);
    EXPECT_EQ(2, sub.getEdge(0).end);

    Array<int> edges, edgeMapping;
    edges.push(3);
    // The target still holds the previous subgraph, and the call replaces it. With an edge list
    // given, only edge 3 (0-2) is copied although all three edges among these vertices could be.
    // The edge mapping has one entry per source edge.
    sub.makeSubgraph(g, list, &mapping, &edges, &edgeMapping);
    EXPECT_EQ(1, sub.edgeCount());
    EXPECT_EQ((std::vector<int>{-1, -1, -1, 0}), toVector(edgeMapping));

    Filter filter;
    filter.initAll(4);
    filter.hide(1);
    // In the filter overload the first array goes from new to old and the second from old to new,
    // so the first one is not the counterpart of the mapping in the list overload. Vertices 0, 2,
    // 3 remain, with edges 2-3 and 0-2.
    Array<int> newToOld, oldToNew;
    sub.makeSubgraph(g, filter, &newToOld, &oldToNew);
    EXPECT_EQ((std::vector<int>{0, 2, 3}), toVector(newToOld));
    EXPECT_EQ((std::vector<int>{0, -1, 1, 2}), toVector(oldToNew));
    EXPECT_EQ(2, sub.edgeCount());

    Array<int> vlist, elist;
    vlist.push(3);
    vlist.push(2);
    elist.push(2);
    sub.makeEdgeSubgraph(g, vlist, elist, &mapping, &edgeMapping);
    EXPECT_EQ(1, sub.edgeCount());
    EXPECT_EQ(1, mapping[2]);
    EXPECT_EQ(0, mapping[3]);
    EXPECT_EQ(0, edgeMapping[2]);

    Array<int> built;
    built.resize(g.edgeEnd());
    // Presets every source edge to "no counterpart". The subgraph has only vertices 2 and 3, so
    // only source edge 2 (2,3) gets an index, 0.
    for (int i = 0; i < built.size(); i++)
        built[i] = -1;
    sub.buildEdgeMapping(g, &mapping, &built);
    EXPECT_EQ((std::vector<int>{-1, -1, 0, -1}), toVector(built));

    Graph merged;
    buildGraph(merged, 2, {{0, 1}});
    // Leaves vertex 1 in place with slot 0 free and no edges. The merge then puts source vertex 0
    // into slot 0 and source vertex 1 into slot 2, the first index past the occupied one, which
    // gives 1 + 4 vertices and the 4 source edges.
    merged.removeVertex(0);
    merged.mergeWith(g, &mapping);
    EXPECT_EQ(0, mapping[0]);
    EXPECT_EQ(2, mapping[1]);
    EXPECT_EQ(5, merged.vertexCount());
    EXPECT_EQ(4, merged.edgeCount());
}

TEST(GraphCopy, FilterVerticesAndEdgesUseTheirOwnTypes)
{
    Graph g;
    buildGraph(g, 4, {{0, 1}, {1, 2}, {2, 3}});
    // The same array serves both calls, indexed by vertex in one and by edge in the other; the
    // three edges read only 5, 6, 5. With reference value 5, type 0 keeps equal entries and type 1
    // the different ones. Type 2 keeps them all here, where no entry is below 5, and so does a
    // null array.
    const int values[] = {5, 6, 5, 7};
    struct Case
    {
        const int* values;
        int type;
        std::vector<int> vertices;
        std::vector<int> edges;
    };
    const Case cases[] = {
        {values, 0, {0, 2}, {0, 2}},
        {values, 1, {1, 3}, {1}},
        {values, 2, {0, 1, 2, 3}, {0, 1, 2}},
        {nullptr, 0, {0, 1, 2, 3}, {0, 1, 2}},
    };
    for (const Case& c : cases)
    {
        Array<int> result;
        Graph::filterVertices(g, c.values, c.type, 5, result);
        EXPECT_EQ(c.vertices, toVector(result)) << c.type;
        Graph::filterEdges(g, c.values, c.type, 5, result);
        EXPECT_EQ(c.edges, toVector(result)) << c.type;
    }
}

TEST(GraphCaches, ChangesInvalidateAndGroupsStick)
{
    Graph g;
    buildGraph(g, 4, {{0, 1}, {2, 3}});
    EXPECT_EQ(2, g.countComponents());

    // The count above has filled the cache, so a stale one would still say 2. The lone vertex
    // becomes the third component, with id 2.
    g.addVertex();
    EXPECT_EQ(3, g.countComponents());
    EXPECT_EQ(2, g.vertexComponent(4));

    Graph::VertexGroups groups;
    // Ties vertices 1 and 2, which no edge joins, so {0,1} and {2,3} become one component beside
    // the lone vertex 4.
    groups.push_back({1, 2});
    EXPECT_EQ(2, g.countComponents(groups));
    EXPECT_EQ(4, g.countComponentVertices(0));
    // Two edges of the graph and one more for the tie between 1 and 2.
    EXPECT_EQ(3, g.countComponentEdges(0));
    EXPECT_EQ(0, g.getDecomposition()[3]);
    // The plain call returns the grouped result, which stays in the cache; without groups the
    // count would be 3 here.
    EXPECT_EQ(2, g.countComponents());

    // The edit drops the grouped result. The components are now {0,1} and {2,3,4}, again two; if
    // the group still counted, there would be one.
    g.addEdge(3, 4);
    EXPECT_EQ(2, g.countComponents());
    EXPECT_FALSE(Graph::isConnected(g));
    EXPECT_EQ("array: invalid index 5 (size=2)", messageOf([&] { g.countComponentVertices(5); }));
}

TEST(GraphCaches, TopologyCanBeSetByALoader)
{
    Graph g;
    buildGraph(g, 3, {{0, 1}, {1, 2}, {2, 0}});
    EXPECT_EQ(TOPOLOGY_RING, g.getEdgeTopology(0));

    g.addVertex();
    g.addEdge(2, 3);
    // Edge 0 lies on the triangle, so CHAIN is a value that a computation would not give. That
    // lets the checks below tell stored entries from computed ones.
    g.setEdgeTopology(0, TOPOLOGY_CHAIN);
    g.setEdgeTopology(3, TOPOLOGY_CHAIN);
    g.validateEdgeTopologies();
    // The stored entries are believed as they are.
    EXPECT_EQ(TOPOLOGY_CHAIN, g.getEdgeTopology(0));
    EXPECT_EQ(TOPOLOGY_RING, g.getEdgeTopology(1));

    // Swapping ends doesn't alter which edges lie on cycles, and the stored entries outlive it: a
    // fresh computation would turn edge 0 back to RING.
    g.swapEdgeEnds(1);
    EXPECT_EQ(TOPOLOGY_CHAIN, g.getEdgeTopology(0));
    EXPECT_EQ("array: invalid index 4 (size=4)", messageOf([&] { g.getEdgeTopology(4); }));
}

TEST(GraphCaches, RingEdgesAreExactlyTheEdgesThatAreNoBridge)
{
    struct Case
    {
        const char* name;
        int vertices;
        std::vector<std::pair<int, int>> edges;
        std::vector<int> ring; // 1 per edge on a cycle
    } cases[] = {
        {"chain", 3, {{0, 1}, {1, 2}}, {0, 0}},
        {"triangle with tail", 4, {{0, 1}, {1, 2}, {2, 0}, {2, 3}}, {1, 1, 1, 0}},
        {"spiro", 5, {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 2}}, {1, 1, 1, 1, 1, 1}},
        {"two rings and a link", 6, {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 5}, {5, 3}}, {1, 1, 1, 0, 1, 1, 1}},
        {"two components", 5, {{0, 1}, {1, 2}, {2, 0}, {3, 4}}, {1, 1, 1, 0}},
        {"fused", 6, {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {2, 4}, {4, 5}, {5, 3}}, {1, 1, 1, 1, 1, 1, 1}},
    };
    // Sharing a vertex doesn't make a bridge: in "spiro" both rings meet at vertex 2, yet all six
    // edges lie on a cycle. In "two rings and a link" only edge 3 (2-3) can be cut to split the
    // graph.
    for (const Case& c : cases)
    {
        Graph g;
        buildGraph(g, c.vertices, c.edges);
        for (int e = 0; e < (int)c.ring.size(); e++)
            EXPECT_EQ(c.ring[e] ? TOPOLOGY_RING : TOPOLOGY_CHAIN, g.getEdgeTopology(e)) << c.name << " edge " << e;
    }

    // A removed edge turns its ring into a chain.
    Graph g;
    buildGraph(g, 4, {{0, 1}, {1, 2}, {2, 0}, {2, 3}});
    // Reading the topology first fills the cache that the removal below has to drop.
    EXPECT_EQ(TOPOLOGY_RING, g.getEdgeTopology(0));
    g.removeEdge(2);
    EXPECT_EQ(TOPOLOGY_CHAIN, g.getEdgeTopology(0));
    EXPECT_EQ(TOPOLOGY_CHAIN, g.getEdgeTopology(3));
}

TEST(GraphEdges, FindsEdgesOfAStarFromEitherEnd)
{
    Graph g;
    const int centre = g.addVertex();
    for (int i = 1; i <= 10; i++)
    {
        g.addVertex();
        EXPECT_EQ(i - 1, g.addEdge(centre, i));
    }
    for (int i = 1; i <= 10; i++)
    {
        EXPECT_EQ(i - 1, g.findEdgeIndex(centre, i));
        EXPECT_EQ(i - 1, g.findEdgeIndex(i, centre));
    }
    g.addVertex();
    EXPECT_EQ(-1, g.findEdgeIndex(centre, 11));
    EXPECT_EQ(-1, g.findEdgeIndex(11, centre));
    // Vertex 99 doesn't exist, yet as the second argument it just gives -1. A missing first vertex
    // throws instead, as the misuse table shows for -1.
    EXPECT_EQ(-1, g.findEdgeIndex(centre, 99));
}

TEST(GraphEditing, RebuildsAndGrowsKeepingIndicesOrderAndVertexAddresses)
{
    struct Case
    {
        const char* name;
        int vertices; // a star around vertex 0, then a path 1-2-...-(n-1)
        int removedVertex;
    };
    const Case cases[] = {
        {"one block", 5, 3},
        {"past a block boundary", 70, 40},
        {"several blocks", 300, 299},
    };
    for (const Case& c : cases)
    {
        Graph g;
        for (int round = 0; round < 3; round++)
        {
            // Round 0 builds a fresh graph, round 1 one after clear(), round 2 one after
            // removeAllEdges(): all of them must look the same.
            if (round == 1)
                g.clear();
            // Round 2 removes only the edges, so all the vertices are still there; the other
            // rounds start with none.
            const int first = round == 2 ? g.vertexEnd() : 0;
            if (round < 2)
                for (int i = 0; i < c.vertices; i++)
                    EXPECT_EQ(i, g.addVertex()) << c.name;
            else
                g.removeAllEdges();
            EXPECT_EQ(round == 2 ? c.vertices : 0, first) << c.name;

            const Vertex* centre = &g.getVertex(0);
            for (int i = 1; i < c.vertices; i++)
                g.addEdge(0, i);
            for (int i = 2; i < c.vertices; i++)
                g.addEdge(i - 1, i);
            EXPECT_EQ(centre, &g.getVertex(0)) << c.name << ": adding never moves a vertex";

            std::vector<int> expected;
            for (int i = 1; i < c.vertices; i++)
                expected.push_back(i);
            EXPECT_EQ(expected, neighbours(g, 0)) << c.name << " round " << round;
            // The star has n - 1 edges and the path n - 2, together 2n - 3. For n = 5 that is 4 +
            // 3 = 7: the edge 0-4 is the last of the star with index 3, and 1-2 the first of the
            // path with index 4.
            EXPECT_EQ(2 * c.vertices - 3, g.edgeCount()) << c.name;
            EXPECT_EQ(c.vertices - 2, g.findEdgeIndex(c.vertices - 1, 0)) << c.name;
            EXPECT_EQ(c.vertices - 1, g.findEdgeIndex(1, 2)) << c.name;
            EXPECT_EQ(c.vertices > 3 ? TOPOLOGY_RING : TOPOLOGY_CHAIN, g.getEdgeTopology(0)) << c.name;
            EXPECT_TRUE(g.vertexInRing(1) || c.vertices <= 3) << c.name;
        }

        // Removing a vertex frees its slot and its edges; the slot comes back first.
        const int degree = g.getVertex(c.removedVertex).degree();
        const int edges = g.edgeCount();
        g.removeVertex(c.removedVertex);
        EXPECT_EQ(edges - degree, g.edgeCount()) << c.name;
        EXPECT_FALSE(g.hasVertex(c.removedVertex)) << c.name;
        EXPECT_EQ("ptr reusable pool: access to unused element " + std::to_string(c.removedVertex),
                  messageOf([&] { g.getVertex(c.removedVertex); }))
            << c.name;
        EXPECT_EQ(c.removedVertex, g.addVertex()) << c.name;
        EXPECT_EQ(0, g.getVertex(c.removedVertex).degree()) << c.name;
        // The freed slot has just been refilled, so the next vertex extends the range.
        EXPECT_EQ(c.vertices, g.addVertex()) << c.name;

        Graph copy;
        Array<int> mapping;
        copy.cloneGraph(g, &mapping);
        EXPECT_EQ(g.vertexCount(), copy.vertexCount()) << c.name;
        EXPECT_EQ(g.edgeCount(), copy.edgeCount()) << c.name;
        // The vertices have no gaps at this point, so the compact clone numbers them as the source
        // does and the two lists can be compared directly.
        EXPECT_EQ(neighbours(g, 0), neighbours(copy, 0)) << c.name;
    }
}

TEST(GraphEditing, LoneVertexHasAnEmptyListOverNoPool)
{
    // A default vertex is bound to no neighbour pool. Walking it ends at once, since begin equals
    // end, and a direct read throws.
    Vertex lone;
    EXPECT_EQ(0, lone.degree());
    EXPECT_EQ(lone.neiBegin(), lone.neiEnd());
    EXPECT_EQ(-1, lone.findNeiVertex(0));
    EXPECT_EQ("pool: access to unused element 0", messageOf([&] { lone.neiVertex(0); }));

    Vertex::NeighborPool pool;
    lone.reuse(pool);
    EXPECT_EQ(0, lone.degree());
    EXPECT_EQ(0, lone.neiEnd());
    lone.reuse();
    // Binding a vertex to a pool and releasing it again takes no element from the pool.
    EXPECT_EQ(0, pool.size());
}
