// Least-squares superposition test of two mapped point sets.
#include "search/graph_affine_matcher.h"

#include "base/transform3f.h"
#include "base/vec3f.h"
#include "graph/graph.h"

using namespace velmor;

GraphAffineMatcher::GraphAffineMatcher(Graph& subgraph, Graph& supergraph, const int* mapping)
    : cb_get_xyz(nullptr), fit_vertices(nullptr), _subgraph(subgraph), _supergraph(supergraph), _mapping(mapping)
{
}

bool GraphAffineMatcher::match(float threshold)
{
    if (cb_get_xyz == nullptr)
        throw Error("cb_get_xyz not set");

    Array<Vec3f> from;
    Array<Vec3f> to;
    // Pushes to both arrays or to neither, so from[k] and to[k] remain a pair, as the fit needs.
    auto take = [&](int v) {
        if (_mapping[v] < 0)
            return;
        cb_get_xyz(_subgraph, v, from.push());
        cb_get_xyz(_supergraph, _mapping[v], to.push());
    };

    if (fit_vertices != nullptr)
    {
        for (int k = 0; k < fit_vertices->size(); k++)
            take((*fit_vertices)[k]);
    }
    else
    {
        for (int v = _subgraph.vertexBegin(); v != _subgraph.vertexEnd(); v = _subgraph.vertexNext(v))
            take(v);
    }

    // With no mapped vertex there is nothing to contradict, so the match succeeds.
    if (from.size() == 0)
        return true;

    Transform3f transform;
    float sqsum = 0;
    if (!transform.bestFit(from.size(), from.ptr(), to.ptr(), &sqsum))
        return false;
    // The sum is tested, not the mean: four points each 0.5 off give 4 * 0.25 = 1 and need a
    // threshold of at least 1.
    return sqsum <= threshold * threshold;
}
