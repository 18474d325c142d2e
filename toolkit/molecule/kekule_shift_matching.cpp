/*
 * Limits the base class's perfect matching to the atoms and bonds whose flags are nonzero in the
 * caller's arrays, which are held by reference, so later changes to the flags are seen.
 */
#include "molecule/kekule_shift_matching.h"

using namespace velmor;

KekuleShiftMatching::KekuleShiftMatching(const Graph& graph, const Array<int>& atoms, const Array<char>& inMatching,
                                         const Array<char>& allowed)
    : GraphPerfectMatching(graph, USE_VERTICES_SET), _inMatching(inMatching), _allowed(allowed)
{
    setVerticesSetPtr(atoms.ptr(), atoms.size());
}

bool KekuleShiftMatching::isVertexAllowed(int vertex) const
{
    return _inMatching[vertex] != 0;
}

bool KekuleShiftMatching::isEdgeAllowed(int edge) const
{
    return _allowed[edge] != 0;
}
