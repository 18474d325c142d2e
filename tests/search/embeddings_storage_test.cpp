// GraphEmbeddingsStorage: repeats are told by their target atom (and bond) sets whatever the
// mapping order, refused offers leave no trace, and hash chains keep every record reachable.

#include <gtest/gtest.h>

#include <vector>

#include "graph/graph.h"
#include "search/graph_embeddings_storage.h"

using namespace velmor;

namespace
{
    // A path 0-1-2-...-(n-1), with a closing bond when ring is set.
    void buildPath(Graph& graph, int n, bool ring)
    {
        // All vertices come first because edges name them by index, and an empty graph numbers
        // them from 0.
        for (int i = 0; i < n; i++)
            graph.addVertex();
        for (int i = 0; i + 1 < n; i++)
            graph.addEdge(i, i + 1);
        // Needs at least three vertices: with two, the closing edge 1-0 would join the pair that
        // the path has already joined.
        if (ring)
            graph.addEdge(n - 1, 0);
    }

    // The mapping is indexed by query vertex and holds target vertices, with negative values for
    // query vertices that have no image. It must have one entry per query vertex, since only a
    // bare pointer is handed on. The flag is the expected return value of offerEmbedding.
    struct Offer
    {
        std::vector<int> mapping;
        bool stored;
    };

    // The count and the empty flag describe the storage after the whole list of offers. Later
    // offers are judged against earlier ones, so their order matters.
    struct Case
    {
        const char* name;
        bool compareEdges;
        bool checkDuplicates;
        int queryAtoms;
        bool queryRing;
        std::vector<Offer> offers;
        int count;
        bool empty;
    };
}

TEST(EmbeddingsStorage, StoresAndRefusesRepeats)
{
    // Target: a four-ring 0-1-2-3-0 with a chord 0-2.
    Graph target;
    buildPath(target, 4, true);
    target.addEdge(0, 2);

    // With edges compared, {2, 0, 1} lays the query path over bonds 2-0 and 0-1, the same two
    // bonds as {1, 0, 2}, and is refused although {0, 1, 2} differs from both. Among the partial
    // mappings, {0, -1, 1} and {1, -3, 0} both reduce to the set {0, 1}, while a mapping without
    // images forms an empty set that is stored as a record of its own.
    const Case cases[] = {
        {"same atoms in another order are one embedding", false, true, 3, false,
         {{{0, 1, 2}, true}, {{2, 1, 0}, false}, {{1, 2, 0}, false}},
         1, false},
        {"different atom sets are kept", false, true, 2, false,
         {{{0, 1}, true}, {{1, 2}, true}, {{2, 1}, false}, {{2, 3}, true}},
         3, false},
        {"with edges, the same bond set is still one", true, true, 3, false,
         {{{0, 1, 2}, true}, {{2, 1, 0}, true == false}},
         1, false},
        // Path 0-1-2 over target bonds 0-1,1-2 against path 1-0-2 over 0-1,0-2: same atoms.
        {"with edges, a different bond set is another one", true, true, 3, false,
         {{{0, 1, 2}, true}, {{1, 0, 2}, true}, {{2, 0, 1}, false}},
         2, false},
        {"without edges, those two are one", false, true, 3, false,
         {{{0, 1, 2}, true}, {{1, 0, 2}, false}},
         1, false},
        {"without duplicate check every offer is stored", false, false, 2, false,
         {{{0, 1}, true}, {{1, 0}, true}, {{0, 1}, true}},
         3, false},
        {"unmapped and ignored vertices take no part", false, true, 3, false,
         {{{0, -1, 1}, true}, {{1, -3, 0}, false}, {{-1, -1, -1}, true}},
         2, false},
        {"nothing mapped leaves the storage empty", false, true, 2, false,
         {{{-1, -3}, true}},
         1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Graph query;
        buildPath(query, c.queryAtoms, c.queryRing);
        // A new storage for each case, with its switches set before the first offer, keeps records
        // from one comparison mode out of the next.
        GraphEmbeddingsStorage storage;
        storage.compareEdges = c.compareEdges;
        storage.checkDuplicates = c.checkDuplicates;
        for (const Offer& offer : c.offers)
            EXPECT_EQ(storage.offerEmbedding(target, query, offer.mapping.data()), offer.stored);
        EXPECT_EQ(storage.count(), c.count);
        // A count of 1 can go with an empty storage: a record whose query vertices all lack images
        // is counted but holds no target vertex.
        EXPECT_EQ(storage.isEmpty(), c.empty);
    }
}

TEST(EmbeddingsStorage, RefusedOfferLeavesEveryListAsItWas)
{
    Graph target;
    buildPath(target, 5, false);
    Graph query;
    buildPath(query, 3, false);
    GraphEmbeddingsStorage storage;
    // Edges and mappings are read back below, so keeping them is asked for before the first offer.
    // The switch for duplicate checking is left at its default, and the refusal of the reversed
    // path depends on that default being on.
    storage.keepEdges = true;
    storage.keepMapping = true;
    const int first[] = {0, 1, 2};
    const int repeat[] = {2, 1, 0};
    const int other[] = {1, 2, 3};
    ASSERT_TRUE(storage.offerEmbedding(target, query, first));
    ASSERT_FALSE(storage.offerEmbedding(target, query, repeat));
    ASSERT_TRUE(storage.offerEmbedding(target, query, other));
    ASSERT_EQ(storage.count(), 2);

    // The second record starts right after the first in each list.
    int vertices = 0;
    int edges = 0;
    int mapped = 0;
    // These pointers lead into the storage's own lists and are compared by address below, so no
    // further offer may come between fetching and comparing them.
    const int* v = storage.vertices(1, vertices);
    const int* e = storage.edges(1, edges);
    const int* m = storage.mapping(1, mapped);
    EXPECT_EQ(vertices, 3);
    EXPECT_EQ(edges, 2);
    ASSERT_EQ(mapped, 3);
    EXPECT_EQ(std::vector<int>(m, m + 3), std::vector<int>({1, 2, 3}));
    int firstVertices = 0;
    const int* v0 = storage.vertices(0, firstVertices);
    // Had the refused offer left its three vertices behind, the second record would start at
    // offset 6 instead of 3. The edge list is checked the same way with two edges per record.
    EXPECT_EQ(v0 + firstVertices, v);
    int firstEdges = 0;
    const int* e0 = storage.edges(0, firstEdges);
    EXPECT_EQ(e0 + firstEdges, e);
}

TEST(EmbeddingsStorage, SharedHashChainsRefuseRepeatsOfEveryMember)
{
    // Atom sets whose XOR hashes collide: h(x) = x * 134775813 + 1, and {a, b} collides with
    // {c, d} when h(a)^h(b) == h(c)^h(d); brute force a few over a 64-vertex target.
    Graph target;
    for (int i = 0; i < 64; i++)
        target.addVertex();
    // The two query vertices have no bond, so pairs of unbonded target vertices can be offered.
    Graph query;
    query.addVertex();
    query.addVertex();
    auto h = [](int x) { return static_cast<uint32_t>(x) * 134775813u + 1u; };
    std::vector<std::vector<int>> colliding;
    // Takes up to three pairs whose XOR equals that of {0, 1}. That pair is skipped here and then
    // put in front, so the list holds no pair twice.
    for (int a = 0; a < 64 && colliding.size() < 3; a++)
        for (int b = a + 1; b < 64 && colliding.size() < 3; b++)
            if ((h(a) ^ h(b)) == (h(0) ^ h(1)) && !(a == 0 && b == 1))
                colliding.push_back({a, b});
    colliding.insert(colliding.begin(), {0, 1});
    ASSERT_GE(colliding.size(), 2u) << "no collision in range";

    GraphEmbeddingsStorage storage;
    // Equal hashes must not count as equal sets, so each pair has to be stored.
    for (const auto& pair : colliding)
        EXPECT_TRUE(storage.offerEmbedding(target, query, pair.data()));
    for (const auto& pair : colliding)
    {
        // XOR does not depend on order, so the swapped pair has the same hash and the same atoms.
        // Trying this for each pair shows that the lookup reaches older records and not just the
        // latest one.
        const int swapped[] = {pair[1], pair[0]};
        EXPECT_FALSE(storage.offerEmbedding(target, query, swapped));
    }
    EXPECT_EQ(storage.count(), static_cast<int>(colliding.size()));
}

TEST(EmbeddingsStorage, UnbondedImagesOfAQueryBondAreAnError)
{
    Graph target;
    buildPath(target, 4, false);
    Graph query;
    buildPath(query, 2, false);
    GraphEmbeddingsStorage storage;
    // Comparing edges needs the target bond under each query bond. Vertices 0 and 2 of the path
    // have none between them, so the offer throws instead of returning false.
    storage.compareEdges = true;
    const int apart[] = {0, 2};
    try
    {
        storage.offerEmbedding(target, query, apart);
        FAIL() << "no error";
    }
    catch (const GraphEmbeddingsStorage::Error& e)
    {
        EXPECT_STREQ(e.message(), "embeddings storage: Edge should be mapped");
    }
    // The failed offer must not leave a half-written record behind.
    EXPECT_EQ(storage.count(), 0);
    EXPECT_TRUE(storage.isEmpty());
}
