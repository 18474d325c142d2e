#include "graph/graph_decomposer.h"

#include "graph/filter.h"

using namespace velmor;

// Queue marks: -1 not reached yet, -2 queued but not labelled, >= 0 the component number.
GraphDecomposer::GraphDecomposer(const Graph& graph) : _graph(graph), _componentsCount(0)
{
}

GraphDecomposer::~GraphDecomposer() = default;

// Step shared by edges and group links: queue w when unseen, and count the link when w
// is still waiting in the queue (so every link inside the component counts exactly once).
void GraphDecomposer::_visit(int component, int w, Array<int>& queue)
{
    if (_component[w] == -1)
    {
        queue.push(w);
        _component[w] = -2;
    }
    if (_component[w] == -2)
        _componentEdges[component]++;
}

int GraphDecomposer::decompose(const Filter* vertexFilter, const Filter* edgeFilter, const Graph::VertexGroups* groups)
{
    if (_graph.vertexCount() < 1)
    {
        _componentsCount = 0;
        return 0;
    }

    const int n = _graph.vertexEnd();
    _component.resize(n);
    for (int i = 0; i < n; i++)
        _component[i] = -1;
    _componentVertices.clear();
    _componentEdges.clear();
    _componentsCount = 0;

    Array<int> queue;
    queue.reserve(n);

    for (int s = _graph.vertexBegin(); s != _graph.vertexEnd(); s = _graph.vertexNext(s))
    {
        if (vertexFilter != nullptr && !vertexFilter->valid(s))
            continue;
        if (_component[s] != -1)
            continue;

        const int c = _componentsCount;
        queue.clear();
        queue.push(s);
        _component[s] = -2;

        for (int head = 0; head < queue.size(); head++)
        {
            const int u = queue[head];
            if (_componentVertices.size() <= c)
            {
                _componentVertices.push(0);
                _componentEdges.push(0);
            }
            _component[u] = c;
            _componentVertices[c]++;

            const Vertex& vertex = _graph.getVertex(u);
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
            {
                const int w = vertex.neiVertex(i);
                if (vertexFilter != nullptr && !vertexFilter->valid(w))
                    continue;
                if (edgeFilter != nullptr && !edgeFilter->valid(vertex.neiEdge(i)))
                    continue;
                _visit(c, w, queue);
            }

            if (groups != nullptr)
            {
                for (const auto& group : *groups)
                {
                    if (group.find(u) == group.end())
                        continue;
                    for (int m : group)
                    {
                        if (m == u)
                            continue;
                        // A member beyond the slots fails on the array, a free slot on the
                        // pool; checked before the filter reads its entry.
                        _component.at(m);
                        _graph.getVertex(m);
                        if (vertexFilter != nullptr && !vertexFilter->valid(m))
                            continue;
                        _visit(c, m, queue);
                    }
                }
            }
        }
        _componentsCount++;
    }
    return _componentsCount;
}

int GraphDecomposer::getComponent(int vertex) const
{
    return _component.at(vertex);
}

int GraphDecomposer::getComponentsCount() const
{
    return _componentsCount;
}

int GraphDecomposer::getComponentVerticesCount(int component) const
{
    return _componentVertices.at(component);
}

int GraphDecomposer::getComponentEdgesCount(int component) const
{
    return _componentEdges.at(component);
}

const Array<int>& GraphDecomposer::getDecomposition() const
{
    return _component;
}
