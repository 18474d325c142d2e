// SSSR of large fused ring systems: a honeycomb patch (graphene-like, every ring found by
// the greedy phase) and a row of cubes (cages that need the witness phase). Items are
// rings found.
#include <benchmark/benchmark.h>

#include "graph/graph.h"

using namespace velmor;

namespace
{
    // Brick-wall form of a honeycomb with `rows` x `columns` hexagons.
    void buildHoneycomb(Graph& g, int rows, int columns)
    {
        const int height = rows + 1;
        const int width = 2 * columns + 2;
        for (int i = 0; i < height * width; i++)
            g.addVertex();
        for (int r = 0; r < height; r++)
            for (int c = 0; c + 1 < width; c++)
                g.addEdge(r * width + c, r * width + c + 1);
        for (int r = 0; r + 1 < height; r++)
            for (int c = 0; c < width; c++)
                if ((r + c) % 2 == 0)
                    g.addEdge(r * width + c, (r + 1) * width + c);
    }

    // `count` cubes glued face to face: a 2 x 2 x (count + 1) grid graph.
    void buildCubeRow(Graph& g, int count)
    {
        const int layers = count + 1;
        for (int i = 0; i < 4 * layers; i++)
            g.addVertex();
        for (int l = 0; l < layers; l++)
        {
            const int b = 4 * l;
            g.addEdge(b, b + 1);
            g.addEdge(b + 1, b + 2);
            g.addEdge(b + 2, b + 3);
            g.addEdge(b + 3, b);
            if (l + 1 < layers)
                for (int k = 0; k < 4; k++)
                    g.addEdge(b + k, b + 4 + k);
        }
    }

    template <typename Build>
    void runSssr(benchmark::State& state, Build build)
    {
        Graph g;
        build(g);
        int rings = 0;
        for (auto _ : state)
        {
            // Any edit invalidates the cache; adding and removing a vertex is the cheapest.
            g.removeVertex(g.addVertex());
            rings = g.sssrCount();
            benchmark::DoNotOptimize(rings);
        }
        state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * rings);
        state.counters["rings"] = rings;
        state.counters["vertices"] = g.vertexCount();
    }

    void BM_SssrHoneycomb(benchmark::State& state)
    {
        const int n = static_cast<int>(state.range(0));
        runSssr(state, [n](Graph& g) { buildHoneycomb(g, n, n); });
    }

    void BM_SssrCubeRow(benchmark::State& state)
    {
        const int n = static_cast<int>(state.range(0));
        runSssr(state, [n](Graph& g) { buildCubeRow(g, n); });
    }
}

BENCHMARK(BM_SssrHoneycomb)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SssrCubeRow)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
