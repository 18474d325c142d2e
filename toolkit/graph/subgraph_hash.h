// SubgraphHash: a 32-bit invariant of a graph or of a subgraph given by vertex and edge
// lists, refined from caller-assigned vertex and edge codes. The cartridge hashes each
// component of a structure with it; the fingerprint builder hashes enumerated fragments.
#pragma once

#include "base/array.h"
#include "base/exception.h"
#include "graph/graph.h"

namespace velmor
{
    class SubgraphHash
    {
    public:
        VELMOR_DECLARE_ERROR(Error, "subgraph hash: ");

        // Above this many edge visits getHash polls the thread's cancellation handler.
        static constexpr long long LARGE_WORK = 1 << 20;

        // The graph must not change while the object is used.
        explicit SubgraphHash(const Graph& graph);
        SubgraphHash(SubgraphHash&& other) noexcept;
        SubgraphHash& operator=(SubgraphHash&&) = delete;
        SubgraphHash(const SubgraphHash&) = delete;
        SubgraphHash& operator=(const SubgraphHash&) = delete;

        int max_iterations;
        bool calc_different_codes_count = false;
        const Array<int>* vertex_codes;
        const Array<int>* edge_codes;

        // Every listed edge must join two listed vertices; indices are not range-checked.
        unsigned getHash(const Array<int>& vertices, const Array<int>& edges);
        // All used vertices and edges, ascending.
        unsigned getHash();

        int getDifferentCodesCount() const;

    private:
        const Graph& _graph;
        int _differentCodesCount = 0;
        Array<int> _codes;
        Array<int> _previous;
        Array<Edge> _edges; // edge table taken at construction
        Array<int> _defaultVertexCodes;
        Array<int> _defaultEdgeCodes;
    };
}
