/*
 * Checks which vertices and edges a Filter lets through, then how GraphDecomposer numbers the
 * components that remain. A Filter works either on marks of its own, set up by initAll() or
 * initNone(), or on a caller's int array compared with a value, and only the first kind accepts
 * hide() and unhide(). The decomposer takes such filters for vertices and edges, plus optional
 * vertex groups, and its getters are read after decompose() has run. Misuse is checked by
 * comparing the exact error text that messageOf() captures from a callback.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graph/filter.h"
#include "graph/graph_decomposer.h"
#include "graph_test_support.h"

using namespace velmor;
using namespace velmor::graph_testing;

TEST(Filter, OwnMarksHideAndUnhide)
{
    Graph g;
    buildGraph(g, 5, {});

    // The two filters are mirror images: one starts empty and gains index 2, the other starts full
    // and loses it, so their counts over five vertices must be 1 and 4.
    Filter none;
    none.initNone(5);
    none.unhide(2);
    Filter all;
    all.initAll(5);
    all.hide(2);

    for (int i = 0; i < 5; i++)
    {
        EXPECT_EQ(i == 2, none.valid(i)) << i;
        EXPECT_EQ(i != 2, all.valid(i)) << i;
    }
    EXPECT_EQ(1, none.count(g));
    EXPECT_EQ(4, all.count(g));

    Array<int> vertices;
    all.collectGraphVertices(g, vertices);
    EXPECT_EQ((std::vector<int>{0, 1, 3, 4}), std::vector<int>(vertices.ptr(), vertices.ptr() + vertices.size()));
}

TEST(Filter, ComparesTheTestedArray)
{
    const int values[] = {-1, 0, 1};
    struct Case
    {
        int type;
        int value;
        std::vector<bool> expected;
    };
    // Each row gives the result for -1, 0 and 1 against 0. For example, LESS keeps only index 0,
    // because -1 < 0 holds while 0 < 0 does not.
    const Case cases[] = {
        {Filter::EQ, 0, {false, true, false}},
        {Filter::NEQ, 0, {true, false, true}},
        {Filter::LESS, 0, {true, false, false}},
        {Filter::MORE, 0, {false, false, true}},
    };
    for (const Case& c : cases)
    {
        Filter filter(values, c.type, c.value);
        for (int i = 0; i < 3; i++)
            EXPECT_EQ(c.expected[i], filter.valid(i)) << "type " << c.type << " index " << i;
    }
}

TEST(Filter, ReportsMisuse)
{
    const int values[] = {0, 0};
    struct Case
    {
        const char* name;
        std::function<void(Filter&)> action;
        const char* expected;
    };
    // In "hide after init" the filter first owns three marks, but init() switches it to the outer
    // array, so hide() must be refused even though initAll() ran earlier. In "hide beyond own
    // storage" the marks cover 0 to 2, so index 3 is the first bad one and the message comes from
    // the array.
    const Case cases[] = {
        {"uninitialized valid", [](Filter& f) { f.valid(0); }, "filter: uninitialized"},
        {"uninitialized count",
         [](Filter& f) {
             Graph g;
             f.count(g);
         },
         "filter: uninitialized"},
        {"hide without own storage", [](Filter& f) { f.hide(0); }, "filter: can not hide() without initAll() or initNone()"},
        {"unhide without own storage", [](Filter& f) { f.unhide(0); }, "filter: can not hide() without initAll() or initNone()"},
        {"hide after init",
         [&](Filter& f) {
             f.initAll(3);
             f.init(values, Filter::EQ, 0);
             f.hide(1);
         },
         "filter: can not hide() without initAll() or initNone()"},
        {"unknown type",
         [&](Filter& f) {
             f.init(values, 7, 0);
             f.valid(0);
         },
         "filter: unknown filter type 7"},
        {"hide beyond own storage",
         [](Filter& f) {
             f.initAll(3);
             f.hide(3);
         },
         "array: invalid index 3 (size=3)"},
        {"cleared",
         [](Filter& f) {
             f.initAll(3);
             f.clear();
             f.valid(0);
         },
         "filter: uninitialized"},
    };
    for (const Case& c : cases)
    {
        // A new filter for each case keeps one action's setup from reaching the next, which the
        // uninitialized cases depend on.
        Filter filter;
        EXPECT_EQ(c.expected, messageOf([&] { c.action(filter); })) << c.name;
    }
}

TEST(GraphDecomposer, LabelsComponentsByLowestVertex)
{
    struct Case
    {
        const char* name;
        int vertices;
        std::vector<std::pair<int, int>> edges;
        std::vector<int> hiddenVertices;
        Graph::VertexGroups groups;
        std::vector<int> labels;
        std::vector<int> vertexCounts;
        std::vector<int> edgeCounts;
    };
    // A hidden vertex is labelled -1 and takes its edges with it: hiding 1 in the path 0-1-2
    // leaves two single vertices with no edges. A group joins its vertices as an edge would and is
    // counted as one, so {1, 2} turns two edges into a component with 3.
    const Case cases[] = {
        {"two disjoint edges", 4, {{0, 1}, {2, 3}}, {}, {}, {0, 0, 1, 1}, {2, 2}, {1, 1}},
        {"joined by a group", 4, {{0, 1}, {2, 3}}, {}, {{1, 2}}, {0, 0, 0, 0}, {4}, {3}},
        {"filtered middle vertex", 3, {{0, 1}, {1, 2}}, {1}, {}, {0, -1, 1}, {1, 1}, {0, 0}},
        {"triangle", 3, {{0, 1}, {1, 2}, {2, 0}}, {}, {}, {0, 0, 0}, {3}, {3}},
    };
    for (const Case& c : cases)
    {
        Graph g;
        buildGraph(g, c.vertices, c.edges);
        Filter filter;
        filter.initAll(c.vertices);
        for (int v : c.hiddenVertices)
            filter.hide(v);

        GraphDecomposer decomposer(g);
        // The second round reuses the same decomposer and must give identical results, so nothing
        // left from the first run may leak into labels or counts.
        for (int round = 0; round < 2; round++)
        {
            const int count = decomposer.decompose(&filter, nullptr, &c.groups);
            ASSERT_EQ(static_cast<int>(c.vertexCounts.size()), count) << c.name;
            for (int v = 0; v < c.vertices; v++)
                EXPECT_EQ(c.labels[v], decomposer.getComponent(v)) << c.name << " vertex " << v;
            for (int k = 0; k < count; k++)
            {
                EXPECT_EQ(c.vertexCounts[k], decomposer.getComponentVerticesCount(k)) << c.name;
                EXPECT_EQ(c.edgeCounts[k], decomposer.getComponentEdgesCount(k)) << c.name;
            }
        }
    }
}

TEST(GraphDecomposer, EdgeFilterAndEmptyGraph)
{
    Graph empty;
    GraphDecomposer none(empty);
    EXPECT_EQ(0, none.decompose());

    Graph g;
    buildGraph(g, 3, {{0, 1}, {1, 2}});
    // This filter is indexed by edge, hence size 2 for three vertices. Hiding edge 0 cuts off
    // vertex 0, leaving components {0} and {1, 2}, so vertex 2 gets label 1.
    Filter edges;
    edges.initAll(2);
    edges.hide(0);
    GraphDecomposer decomposer(g);
    EXPECT_EQ(2, decomposer.decompose(nullptr, &edges, nullptr));
    EXPECT_EQ(1, decomposer.getComponent(2));
    EXPECT_EQ("array: invalid index 2 (size=2)", messageOf([&] { decomposer.getComponentEdgesCount(2); }));

    Graph::VertexGroups bad = {{0, 5}};
    EXPECT_EQ("array: invalid index 5 (size=3)", messageOf([&] { decomposer.decompose(nullptr, nullptr, &bad); }));
}
