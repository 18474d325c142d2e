// Substructure search over ring systems: a 6-ring with a pendant atom as the query, a few
// thousand random fused and chained ring systems as targets.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "graph/embedding_enumerator.h"

using namespace velmor;

namespace
{
    // The size counts the anchors: a 6-ring fused on an edge adds 4 vertices, one started at a
    // single anchor adds 5, and one with both anchors at -1 adds 6 and stands free.
    void addRing(Graph& graph, std::mt19937& rng, int size, int anchorA, int anchorB)
    {
        // A new ring fused on edge (anchorA, anchorB), or started at anchorA when anchorB is -1.
        std::vector<int> ring;
        // The anchors go in first and side by side, so the shared edge becomes the first edge of
        // the new ring.
        if (anchorA >= 0)
            ring.push_back(anchorA);
        if (anchorB >= 0)
            ring.push_back(anchorB);
        while (static_cast<int>(ring.size()) < size)
            ring.push_back(graph.addVertex());
        // When fusing, the edge between the two anchors is already in the graph, and this check
        // keeps it from being added twice.
        for (size_t i = 0; i + 1 < ring.size(); i++)
            if (!graph.haveEdge(ring[i], ring[i + 1]))
                graph.addEdge(ring[i], ring[i + 1]);
        if (!graph.haveEdge(ring.back(), ring.front()))
            graph.addEdge(ring.back(), ring.front());
        (void)rng;
    }

    // Builds a connected graph of 1 to 5 rings with 5 to 7 vertices each. The result depends on
    // the order of the draws from rng, so adding, removing or moving a draw changes this target
    // and those generated after it.
    std::unique_ptr<Graph> randomRingSystem(std::mt19937& rng)
    {
        auto graph = std::make_unique<Graph>();
        const int rings = 1 + static_cast<int>(rng() % 5);
        // This first free ring guarantees that the graph has vertices and edges, so the remainders
        // by edgeEnd() and vertexEnd() below never divide by zero.
        addRing(*graph, rng, 5 + static_cast<int>(rng() % 3), -1, -1);
        for (int r = 1; r < rings; r++)
        {
            const int kind = static_cast<int>(rng() % 3);
            const int size = 5 + static_cast<int>(rng() % 3);
            if (kind == 0)
            {
                // Fused on a random edge.
                const int e = static_cast<int>(rng() % graph->edgeEnd());
                // Nothing is removed from these graphs, so an index below edgeEnd() names a real
                // edge. The edge is copied, which keeps its ends valid while addRing adds new
                // edges.
                const Edge edge = graph->getEdge(e);
                addRing(*graph, rng, size, edge.beg, edge.end);
            }
            else
            {
                // Joined through a short chain (kind 1) or spiro (kind 2).
                int anchor = static_cast<int>(rng() % graph->vertexEnd());
                // The last chain vertex becomes a member of the new ring: a chain of 1 links the
                // two rings by a single edge, a chain of 3 leaves two vertices between them. Kind
                // 2 skips the chain, so both rings share the anchor vertex.
                if (kind == 1)
                {
                    const int chain = 1 + static_cast<int>(rng() % 3);
                    for (int i = 0; i < chain; i++)
                    {
                        const int v = graph->addVertex();
                        graph->addEdge(anchor, v);
                        anchor = v;
                    }
                }
                addRing(*graph, rng, size, anchor, -1);
            }
        }
        // Substituents: pendant chains of one to three atoms.
        const int substituents = static_cast<int>(rng() % 4);
        for (int s = 0; s < substituents; s++)
        {
            // The anchor may be a vertex of an earlier chain, so substituents can also lengthen or
            // branch one another.
            int anchor = static_cast<int>(rng() % graph->vertexEnd());
            const int length = 1 + static_cast<int>(rng() % 3);
            for (int i = 0; i < length; i++)
            {
                const int v = graph->addVertex();
                graph->addEdge(anchor, v);
                anchor = v;
            }
        }
        return graph;
    }

    // The query has 7 vertices and 7 edges: a ring over 0 to 5, closed by (5 + 1) % 6 = 0, and
    // vertex 6 hanging from vertex 0.
    struct Fixture
    {
        Graph query;
        std::vector<std::unique_ptr<Graph>> targets;

        Fixture()
        {
            for (int i = 0; i < 7; i++)
                query.addVertex();
            for (int i = 0; i < 6; i++)
                query.addEdge(i, (i + 1) % 6);
            query.addEdge(0, 6);
            // With a fixed seed, and with draws reduced by plain remainders instead of library
            // distributions, the 3000 targets are the same in each run.
            std::mt19937 rng(12345);
            for (int i = 0; i < 3000; i++)
                targets.push_back(randomRingSystem(rng));
        }
    };

    const Fixture& fixture()
    {
        static const Fixture instance;
        return instance;
    }

    // Counts through the user context, which must point to a long. The return value of 1 lets the
    // enumeration go on to further embeddings.
    int countEmbedding(Graph&, Graph&, int*, int*, void* context)
    {
        ++*static_cast<long*>(context);
        return 1;
    }

    // Searches all targets in each iteration. Without a callback the first embedding settles a
    // target; with one, the embeddings are counted too.
    void runSearch(benchmark::State& state, bool all)
    {
        const Fixture& f = fixture();
        Graph& query = const_cast<Graph&>(f.query);
        long embeddings = 0;
        long hits = 0;
        for (auto _ : state)
        {
            // Reset in each iteration, so the reported counters describe one pass over the targets
            // and do not grow with the iteration count.
            embeddings = 0;
            hits = 0;
            for (const auto& target : f.targets)
            {
                EmbeddingEnumerator enumerator(*target);
                if (all)
                {
                    enumerator.embeddingCallback = countEmbedding;
                    enumerator.userContext = &embeddings;
                }
                enumerator.setSubgraph(query);
                const long before = embeddings;
                // A hit shows in two ways: process() returns 0 when the search stops at an
                // embedding, while under the counting callback a hit is seen by the total having
                // grown past its value before this target.
                if (enumerator.process() == 0 || embeddings > before)
                    hits++;
            }
            benchmark::DoNotOptimize(hits);
        }
        state.SetItemsProcessed(state.iterations() * static_cast<long>(f.targets.size()));
        state.counters["targets"] = static_cast<double>(f.targets.size());
        state.counters["hits"] = static_cast<double>(hits);
        if (all)
            state.counters["embeddings"] = static_cast<double>(embeddings);
    }

    void BM_RingQueryFirstEmbedding(benchmark::State& state)
    {
        runSearch(state, false);
    }

    void BM_RingQueryAllEmbeddings(benchmark::State& state)
    {
        runSearch(state, true);
    }
}

BENCHMARK(BM_RingQueryFirstEmbedding)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RingQueryAllEmbeddings)->Unit(benchmark::kMillisecond);
