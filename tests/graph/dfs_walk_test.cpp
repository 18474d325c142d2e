/*
 * Small hand-made graphs are walked by DfsWalk and the outcome is compared with known answers.
 * Settings such as ranks, classes, ignored and no-entry vertices go in before walk(); the
 * sequence, the per-vertex counts, the closure flags and the vertex mapping are read after it. A
 * helper turns a sequence into one string, so a case table can state a whole walk as a literal.
 * The later tests check rules instead: which vertex starts a fragment, how closing neighbours are
 * ordered, and what a refused call leaves behind.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graph/dfs_walk.h"
#include "graph/graph.h"
#include "graph_test_support.h"

using namespace velmor;
using namespace velmor::graph_testing;

namespace
{
    // "v" for a vertex entry (with its parent), "c" for a closure entry.
    std::string render(const DfsWalk& walk, const Graph& g)
    {
        std::string out;
        const Array<DfsWalk::SeqElem>& seq = walk.getSequence();
        for (int i = 0; i < seq.size(); i++)
        {
            if (!out.empty())
                out += ' ';
            const DfsWalk::SeqElem& s = seq[i];
            // A closure leads back to a vertex that is already in the sequence, so the edge flag
            // is backed by a search through the earlier elements. The parent_edge test comes first
            // so that a negative edge index is not passed on to the calls after it. In the
            // triangle walk the last element names vertex 0 again, with parent 1, and prints as
            // c0/1.
            const bool closure = s.parent_edge >= 0 && walk.isClosure(s.parent_edge) &&
                                 i > 0 && g.getEdgeEnd(s.parent_vertex, s.parent_edge) == s.idx &&
                                 [&] {
                                     for (int j = 0; j < i; j++)
                                         if (seq[j].idx == s.idx)
                                             return true;
                                     return false;
                                 }();
            out += (closure ? "c" : "") + std::to_string(s.idx) + "/" + std::to_string(s.parent_vertex);
        }
        return out;
    }
}

TEST(DfsWalk, GoldenSequences)
{
    struct Case
    {
        const char* name;
        int vertices;
        std::vector<std::pair<int, int>> edges;
        std::vector<int> ranks;
        std::vector<int> classes;
        std::vector<int> ignored;
        std::vector<int> noEntry;
        const char* sequence;
        // Number of sequence elements that have the vertex as parent, closures included. Vertex 1
        // of the triangle gets 1 although no new vertex is entered from it, because c0/1 counts.
        std::vector<int> branches;
        // Number of closures that lead back to the vertex, which is 1 for vertex 0 of the
        // triangle.
        std::vector<int> openings;
    };
    const Case cases[] = {
        {"single vertex", 1, {}, {}, {}, {}, {}, "0/-1", {0}, {0}},
        {"chain", 3, {{0, 1}, {1, 2}}, {}, {}, {}, {}, "0/-1 1/0 2/1", {1, 1, 0}, {0, 0, 0}},
        {"star enters the last neighbour first", 4, {{0, 1}, {0, 2}, {0, 3}}, {}, {}, {}, {}, "0/-1 3/0 2/0 1/0",
         {3, 0, 0, 0}, {0, 0, 0, 0}},
        {"star by rank", 4, {{0, 1}, {0, 2}, {0, 3}}, {0, 1, 3, 2}, {}, {}, {}, "0/-1 1/0 3/0 2/0", {3, 0, 0, 0},
         {0, 0, 0, 0}},
        {"root by smallest rank", 3, {{0, 1}, {1, 2}}, {5, 4, 1}, {}, {}, {}, "2/-1 1/2 0/1", {0, 1, 1}, {0, 0, 0}},
        {"triangle", 3, {{0, 1}, {1, 2}, {2, 0}}, {}, {}, {}, {}, "0/-1 2/0 1/2 c0/1", {1, 1, 1}, {1, 0, 0}},
        {"moved vertex is re-parented", 4, {{0, 1}, {0, 2}, {1, 2}, {2, 3}}, {}, {}, {}, {}, "0/-1 2/0 3/2 1/2 c0/1",
         {1, 1, 2, 0}, {1, 0, 0, 0}},
        {"ignored vertex", 3, {{0, 1}, {1, 2}}, {}, {}, {0, 1, 0}, {}, "0/-1 2/-1", {0, 0, 0}, {0, 0, 0}},
        {"no-entry vertex starts its own fragment", 2, {{0, 1}}, {}, {}, {}, {1}, "0/-1 1/-1 c0/1", {0, 1}, {1, 0}},
        {"classed fragment is never walked", 4, {{0, 1}, {2, 3}}, {}, {-1, -1, 0, 0}, {}, {}, "0/-1 1/0", {1, 0, 0, 0},
         {0, 0, 0, 0}},
        {"a root without class keeps the plain order", 4, {{0, 1}, {0, 2}, {0, 3}}, {}, {-1, 0, 1, 0}, {}, {},
         "0/-1 3/0 2/0 1/0", {3, 0, 0, 0}, {0, 0, 0, 0}},
        {"neighbours of the own class are entered first", 4, {{0, 1}, {1, 2}, {1, 3}}, {}, {-1, 5, 5, -1}, {}, {},
         "0/-1 1/0 2/1 3/1", {1, 2, 0, 0}, {0, 0, 0, 0}},
        {"stacked vertex moves under a deeper one", 4, {{0, 1}, {0, 2}, {0, 3}, {1, 3}}, {}, {}, {}, {},
         "0/-1 3/0 1/3 c0/1 2/0", {2, 1, 0, 1}, {1, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        Graph g;
        buildGraph(g, c.vertices, c.edges);
        DfsWalk walk(g);
        // An empty list leaves the pointer untouched, so the case runs without that setting. A
        // list that is given has one entry per vertex and lives in the case table, which outlasts
        // the walk.
        if (!c.ranks.empty())
            walk.vertex_ranks = c.ranks.data();
        if (!c.classes.empty())
            walk.vertex_classes = c.classes.data();
        if (!c.ignored.empty())
            walk.ignored_vertices = c.ignored.data();
        for (int v : c.noEntry)
            walk.setNoEntry(v);
        walk.walk();
        EXPECT_EQ(c.sequence, render(walk, g)) << c.name;
        for (int v = 0; v < c.vertices; v++)
        {
            EXPECT_EQ(c.branches[v], walk.numBranches(v)) << c.name << " vertex " << v;
            EXPECT_EQ(c.openings[v], walk.numOpenings(v)) << c.name << " vertex " << v;
        }
    }
}

TEST(DfsWalk, ClosuresAndMapping)
{
    // A triangle 0-1-2 with vertex 3 hanging off 2. The walk meets 0 again from 1, so edge 0 is
    // the closure, while edges 1 and 2 lead to new vertices.
    Graph g;
    buildGraph(g, 4, {{0, 1}, {1, 2}, {2, 0}, {2, 3}});
    DfsWalk walk(g);
    walk.walk();
    EXPECT_TRUE(walk.isClosure(0));
    EXPECT_FALSE(walk.isClosure(1));
    EXPECT_FALSE(walk.isClosure(2));
    Array<int> out;
    walk.getClosingNeighbors(0, out);
    ASSERT_EQ(1, out.size());
    EXPECT_EQ(1, out[0]);

    Array<int> mapping;
    // The mapping goes from vertex to position. Vertex 1 is entered last and gets 3; a table from
    // position to vertex would hold 2 there, so swapping the two directions fails the test.
    walk.calcMapping(mapping);
    // Walk order 0, 2, 3, 1.
    EXPECT_EQ(0, mapping[0]);
    EXPECT_EQ(3, mapping[1]);
    EXPECT_EQ(1, mapping[2]);
    EXPECT_EQ(2, mapping[3]);
}

TEST(DfsWalk, RefusesRanksWithClasses)
{
    Graph g;
    buildGraph(g, 2, {{0, 1}});
    const int values[] = {0, 0};
    DfsWalk walk(g);
    // This walk is accepted and leaves two elements, which gives the refused walk below something
    // to preserve.
    walk.walk();
    walk.vertex_ranks = values;
    walk.vertex_classes = values;
    try
    {
        walk.walk();
        FAIL() << "no exception";
    }
    catch (const Exception& e)
    {
        EXPECT_STREQ("DFS walk: you can not specify both vertex_ranks and vertex_classes", e.message());
    }
    // The result of the earlier walk is still there after the refusal.
    EXPECT_EQ(2, walk.getSequence().size());
    try
    {
        // Index 2 is the first one past the end of a two-vertex graph.
        walk.setNoEntry(2);
        FAIL() << "no exception";
    }
    catch (const Exception& e)
    {
        EXPECT_STREQ("array: invalid index 2 (size=2)", e.message());
    }
}

// Fragment roots follow ascending rank, equal ranks by ascending index, however many
// fragments there are.
TEST(DfsWalk, FragmentRootsByRankThenIndex)
{
    struct Case
    {
        const char* name;
        std::vector<int> ranks;
        // In "ties" the fragments offer 0, 2, 5, 6 and 8, each its fragment's lowest rank with the
        // lower index on a tie. Ranks 0, 0, 0, 1, 2 then order them as 2, 5, 8, 0, 6.
        std::vector<int> roots;
    };
    // Ten vertices in five two-vertex fragments {0,1} {2,3} ... {8,9}, and ten isolated
    // vertices 10..19 for the many-fragment cases.
    const std::vector<Case> cases = {
        {"distinct", {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}, {9, 7, 5, 3, 1}},
        {"ties", {1, 1, 0, 1, 1, 0, 2, 2, 0, 0}, {2, 5, 8, 0, 6}},
        {"all equal", {3, 3, 3, 3, 3, 3, 3, 3, 3, 3}, {0, 2, 4, 6, 8}},
        {"many fragments",
         {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 4, 3, 4, 3, 2, 9, 0, 2, 1, 7},
         {16, 18, 14, 17, 11, 13, 10, 12, 0, 2, 4, 6, 8, 19, 15}},
    };
    for (const Case& c : cases)
    {
        Graph g;
        const int n = static_cast<int>(c.ranks.size());
        buildGraph(g, n, {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {8, 9}});
        DfsWalk walk(g);
        walk.vertex_ranks = c.ranks.data();
        walk.walk();
        std::vector<int> roots;
        const Array<DfsWalk::SeqElem>& seq = walk.getSequence();
        for (int i = 0; i < seq.size(); i++)
            if (seq[i].parent_vertex < 0)
                roots.push_back(seq[i].idx);
        EXPECT_EQ(c.roots, roots) << c.name;
        // A fragment here is one edge or one vertex, so there are no closures and the sequence has
        // exactly one element per vertex.
        EXPECT_EQ(n, seq.size()) << c.name;
    }
}

// The closing neighbours of a vertex come in the order the walk found the closures.
TEST(DfsWalk, ClosingNeighboursInWalkOrder)
{
    Graph g;
    // A wheel: hub 0 joined to the ring 1-2-3-4-5.
    buildGraph(g, 6, {{0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 1}});
    DfsWalk walk(g);
    walk.walk();
    Array<int> mapping;
    walk.calcMapping(mapping);
    int closures = 0;
    for (int v = 0; v < 6; v++)
    {
        Array<int> out;
        walk.getClosingNeighbors(v, out);
        EXPECT_EQ(walk.numOpenings(v), out.size()) << v;
        for (int k = 0; k < out.size(); k++)
        {
            // A closure is found from the vertex entered later, so a closing neighbour stands
            // behind v in the walk.
            EXPECT_GT(mapping[out[k]], mapping[v]) << v;
            if (k > 0)
            {
                EXPECT_LT(mapping[out[k - 1]], mapping[out[k]]) << v;
            }
        }
        closures += out.size();
    }
    // Ten edges less the five that enter the vertices after the root leave five closures.
    EXPECT_EQ(10 - 5, closures);
    Array<int> none;
    // An index outside the graph gives an empty list here, whereas setNoEntry() throws.
    walk.getClosingNeighbors(17, none);
    EXPECT_EQ(0, none.size());
}
