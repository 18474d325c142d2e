// MoleculeLayoutBiconnectedDecomposer: the biconnected decomposition of a layout graph
// that, when fixed atoms must keep their coordinates, cuts the fixed part of the drawing
// from the free part except across rings that are already drawn regular.
#pragma once

#include <set>

#include "graph/biconnected_decomposer.h"

namespace velmor
{
    class MoleculeLayoutGraph;

    class MoleculeLayoutBiconnectedDecomposer : public BiconnectedDecomposer
    {
    public:
        MoleculeLayoutBiconnectedDecomposer(const MoleculeLayoutGraph& graph, bool fixed_mode);
        ~MoleculeLayoutBiconnectedDecomposer() override;

        bool isPermitted(int v, int w, const Array<int>& fixed) const override;

        bool isRegularRingVertex(int v) const
        {
            return _regular_ring_vertices.count(v) > 0;
        }

    private:
        // Vertices of the cycle basis rings whose bonds are all 1.5 +- 0.05 long.
        void _collectRegularRingVertices();

        const MoleculeLayoutGraph& _graph;
        bool _fixed_mode;
        std::set<int> _regular_ring_vertices;
    };
}
