// KekuleShiftMatching: the double bonds of a Kekule structure of bonds drawn aromatic, as a
// perfect matching of the atoms that take one, over the drawn bonds a caller still allows.
// The aromatizer uses it to ask whether another structure of the same bonds keeps a ring's
// double bonds inside the ring.
#pragma once

#include "base/array.h"
#include "graph/graph_perfect_matching.h"

namespace velmor
{
    class KekuleShiftMatching : public GraphPerfectMatching
    {
    public:
        // atoms: the atoms that take a double bond; inMatching: 1 per such atom slot;
        // allowed: 1 per bond slot the matching may use. All three outlive the matching.
        KekuleShiftMatching(const Graph& graph, const Array<int>& atoms, const Array<char>& inMatching,
                            const Array<char>& allowed);

        bool isVertexAllowed(int vertex) const override;
        bool isEdgeAllowed(int edge) const override;

    private:
        const Array<char>& _inMatching;
        const Array<char>& _allowed;
    };
}
