/*
 * Pins down two hashes: a CRC-32 over text or raw bytes, and a graph hash that must depend on
 * structure and codes but not on numbering. The graph tests check fixed values, then one graph
 * rebuilt under random relabellings, then sub-paths against the whole path. Options and code
 * arrays are set on the hasher before getHash runs, and the distinct-code count is read after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "graph/crc32.h"
#include "graph/subgraph_hash.h"
#include "graph_test_support.h"

using namespace velmor;
using namespace velmor::graph_testing;

TEST(CRC32, MatchesIsoHdlc)
{
    struct Case
    {
        const char* text;
        unsigned expected;
    };
    const Case cases[] = {
        {"", 0u},
        {"123456789", 0xCBF43926u},
        {"a", 0xE8B7BE43u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.expected, CRC32::get(c.text)) << c.text;
        EXPECT_EQ(c.expected, CRC32::get(c.text, static_cast<int>(std::strlen(c.text)))) << c.text;
    }
    EXPECT_EQ(0u, CRC32::get("abc", 0));
    // A zero or negative length covers no bytes, so the result equals that of the empty text.
    EXPECT_EQ(0u, CRC32::get("abc", -3));
    // The zero byte comes first and would end a C string, so the length must be passed for the
    // second byte to count.
    const char bytes[] = {'\0', '\xff'};
    EXPECT_NE(0u, CRC32::get(bytes, 2));
}

TEST(SubgraphHash, KnownValues)
{
    struct Case
    {
        const char* name;
        int vertices;
        Edges edges;
        // Without edges a pass has no neighbour to mix in, so 0 and 5 passes give the same hash.
        int iterations;
        unsigned hash;
    };
    const Case cases[] = {
        {"single vertex, no passes", 1, {}, 0, 6879u},
        {"single vertex, five passes", 1, {}, 5, 6879u},
        {"one edge, one pass", 2, {{0, 1}}, 1, 3982476198u},
    };
    for (const Case& c : cases)
    {
        Graph g;
        buildGraph(g, c.vertices, c.edges);
        SubgraphHash hash(g);
        hash.max_iterations = c.iterations;
        EXPECT_EQ(c.hash, hash.getHash()) << c.name;
    }
}

TEST(SubgraphHash, InvariantUnderRelabellingAndListOrder)
{
    // Naphthalene-like bicycle with a pendant, coded by vertex degree and edge parity.
    const int n = 11;
    const Edges edges = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 0}, {4, 6}, {6, 7}, {7, 8}, {8, 9}, {9, 5}, {2, 10}};
    // Rebuilds the graph with vertex v renamed to perm[v] and the edges added in random order;
    // flip also swaps the ends of those at even positions. Returns the hash paired with the
    // distinct-code count.
    auto hashOf = [&](const std::vector<int>& perm, bool flip, std::mt19937& rng) {
        Graph g;
        for (int i = 0; i < n; i++)
            g.addVertex();
        std::vector<std::pair<int, int>> shuffled = edges;
        std::vector<int> edgeCode(edges.size());
        std::vector<int> order(edges.size());
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), rng);
        Array<int> ecodes;
        ecodes.resize(static_cast<int>(edges.size()));
        for (size_t k = 0; k < order.size(); k++)
        {
            auto e = edges[order[k]];
            int a = perm[e.first], b = perm[e.second];
            if (flip && (k % 2 == 0))
                std::swap(a, b);
            const int idx = g.addEdge(a, b);
            // The slot is the new edge index but the code comes from the original one: original
            // edge 4 keeps code 1 wherever it lands. Otherwise each rebuild would be a differently
            // coded graph.
            ecodes[idx] = static_cast<int>(order[k] % 3);
        }
        Array<int> vcodes;
        vcodes.resize(n);
        for (int v = 0; v < n; v++)
            vcodes[v] = 0;
        // Codes move with their vertices: the pendant, old vertex 10, gets 17 and the others 11,
        // stored under the new number.
        for (int old = 0; old < n; old++)
            vcodes[perm[old]] = 10 + (old == 10 ? 7 : 1);

        SubgraphHash hash(g);
        // The hasher is handed addresses, so both arrays must outlive the last getHash call.
        hash.vertex_codes = &vcodes;
        hash.edge_codes = &ecodes;
        hash.calc_different_codes_count = true;

        Array<int> vs, es;
        std::vector<int> vorder(n);
        std::iota(vorder.begin(), vorder.end(), 0);
        std::shuffle(vorder.begin(), vorder.end(), rng);
        for (int v : vorder)
            vs.push(v);
        for (int e = 0; e < g.edgeEnd(); e++)
            es.push(e);
        const unsigned h = hash.getHash(vs, es);
        // Listing all vertices and edges explicitly, in any order, must match the call without
        // arguments.
        EXPECT_EQ(h, hash.getHash());
        return std::make_pair(h, hash.getDifferentCodesCount());
    };

    std::mt19937 rng(12345);
    std::vector<int> identity(n);
    std::iota(identity.begin(), identity.end(), 0);
    // The generator is shared by reference, so later calls draw different orders, while the fixed
    // seed keeps runs repeatable.
    const auto reference = hashOf(identity, false, rng);
    for (int round = 0; round < 50; round++)
    {
        std::vector<int> perm = identity;
        std::shuffle(perm.begin(), perm.end(), rng);
        EXPECT_EQ(reference, hashOf(perm, round % 2 == 1, rng)) << "round " << round;
    }
}

TEST(SubgraphHash, SubgraphsAndDistinctCodes)
{
    // Path 0-1-2-3: the sub-path 0-1-2 has two kinds of vertex after one pass.
    Graph g;
    buildGraph(g, 4, {{0, 1}, {1, 2}, {2, 3}});
    SubgraphHash hash(g);
    hash.max_iterations = 1;
    hash.calc_different_codes_count = true;
    Array<int> vs, es;
    vs.push(2);
    vs.push(0);
    vs.push(1);
    es.push(1);
    es.push(0);
    const unsigned sub = hash.getHash(vs, es);
    // Edge 2-3 is not listed, so vertices 0 and 2 each have one neighbour and vertex 1 has two: 2
    // distinct codes.
    EXPECT_EQ(2, hash.getDifferentCodesCount());

    // The same sub-path taken from the other end hashes the same.
    Array<int> vs2, es2;
    vs2.push(1);
    vs2.push(2);
    vs2.push(3);
    es2.push(2);
    es2.push(1);
    EXPECT_EQ(sub, hash.getHash(vs2, es2));
    EXPECT_NE(sub, hash.getHash());

    SubgraphHash moved(std::move(hash));
    EXPECT_EQ(sub, moved.getHash(vs, es));

    // Clearing one of the two pointers is enough to make getHash throw.
    moved.vertex_codes = nullptr;
    try
    {
        moved.getHash();
        FAIL() << "no exception";
    }
    catch (const Exception& e)
    {
        EXPECT_STREQ("SubgraphHash: vertex_codes and edge_codes are not set", e.message());
    }
}
