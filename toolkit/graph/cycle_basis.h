// CycleBasis: a basis of the cycle space of a graph made of short cycles, solved per
// biconnected component (greedy cover by shortest cycles, then fundamental cycles
// improved by the de Pina witness method). Graph turns it into its SSSR cache; the SMILES
// loader walks its cycles.
#pragma once

#include "base/array.h"
#include "base/ptr_array.h"

namespace velmor
{
    class Graph;

    class CycleBasis
    {
    public:
        CycleBasis();
        ~CycleBasis();

        CycleBasis(const CycleBasis&) = delete;
        CycleBasis& operator=(const CycleBasis&) = delete;

        // Replaces the basis by that of `graph`. Each cycle lists edge indices of `graph`;
        // consecutive edges share a vertex and the last closes onto the first.
        void create(const Graph& graph);

        int getCyclesCount() const;
        const Array<int>& getCycle(int i) const;

    private:
        static void _makeComponent(const Graph& graph, const Array<int>& vertices, Array<int>& local, Graph& component);

        PtrArray<Array<int>> _cycles;
    };
}
