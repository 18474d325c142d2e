#include "graph/graph_constrained_b_matching_finder.h"

#include "graph/skew_symmetric_flow_finder.h"

using namespace velmor;

GraphConstrainedBMatchingFinder::GraphConstrainedBMatchingFinder(const Graph& graph,
                                                                 const PtrArray<Array<int>>& nodeSets,
                                                                 const Array<int>* setParents)
    : _graph(graph), _sourceArc(-1)
{
    const int setCount = nodeSets.size();

    _edgeMultiplicity.resize(graph.edgeEnd());
    _edgeArcs.resize(graph.edgeEnd());
    for (int e = 0; e < graph.edgeEnd(); e++)
    {
        _edgeMultiplicity[e] = 0;
        _edgeArcs[e] = -1;
    }
    _nodeDegree.resize(graph.vertexEnd());
    _vertexNodes.resize(graph.vertexEnd());
    for (int v = 0; v < graph.vertexEnd(); v++)
    {
        _nodeDegree[v] = 0;
        _vertexNodes[v] = -1;
    }
    _setNodes.resize(setCount);
    _setVertexArcs.resize(setCount);
    for (int i = 0; i < setCount; i++)
    {
        _setNodes[i] = SetNode{-1, -1};
        Array<int>& row = _setVertexArcs[i];
        row.resize(graph.vertexEnd());
        for (int v = 0; v < row.size(); v++)
            row[v] = -1;
    }

    _network.clear();
    const int source = _network.addVertexPair(nullptr);
    _network.setSource(source);
    const int root = _network.addVertexPair(nullptr);
    _sourceArc = _network.addArc(source, root, 0);

    for (int v = graph.vertexBegin(); v != graph.vertexEnd(); v = graph.vertexNext(v))
        _vertexNodes[v] = _network.addVertexPair(nullptr);

    Array<int> walkStamps;
    walkStamps.expandFill(setCount, 0);
    for (int i = 0; i < setCount; i++)
        _createSet(i, setParents, root, walkStamps);

    for (int i = 0; i < setCount; i++)
    {
        const Array<int>& set = nodeSets[i];
        for (int j = 0; j < set.size(); j++)
        {
            const int v = set[j];
            _setVertexArcs[i][v] = _network.addArc(_setNodes[i].node, _vertexNodes[v], 0);
        }
    }

    // The arc runs from u's node to the mirror of w's node; its mirror arc, from w's node to
    // the mirror of u's node, carries the same flow, so one unit on the pair is one use of
    // the edge seen from both ends.
    for (int e = graph.edgeBegin(); e != graph.edgeEnd(); e = graph.edgeNext(e))
    {
        const Edge& edge = graph.getEdge(e);
        const int wMirror = _network.getMirrorVertex(_vertexNodes[edge.end]);
        _edgeArcs[e] = _network.addArc(_vertexNodes[edge.beg], wMirror, 1);
    }
}

// Creates a set and, before its arc, the chain of its not yet created ancestors: node
// pairs from the set upwards, feeder arcs from the top down. The chain is walked, not
// recursed, so deep hierarchies cost no call stack, and a parent cycle is detected
// instead of looping forever.
void GraphConstrainedBMatchingFinder::_createSet(int set, const Array<int>* setParents, int root, Array<int>& walkStamps)
{
    if (_setNodes[set].node != -1)
        return;

    // walkStamps[s] == set + 1: s is already on this walk, so the parents loop.
    Array<int> chain;
    int current = set;
    while (current != -1 && _setNodes[current].node == -1)
    {
        if (walkStamps[current] == set + 1)
            throw Error("node set %d: cycle in the parents of node sets", current);
        walkStamps[current] = set + 1;
        chain.push(current);
        current = setParents != nullptr ? setParents->at(current) : -1;
    }

    for (int i = 0; i < chain.size(); i++)
        _setNodes[chain[i]].node = _network.addVertexPair(nullptr);

    int feeder = current == -1 ? root : _setNodes[current].node;
    for (int i = chain.size() - 1; i >= 0; i--)
    {
        SetNode& node = _setNodes[chain[i]];
        node.arc = _network.addArc(feeder, node.node, 0);
        feeder = node.node;
    }
}

bool GraphConstrainedBMatchingFinder::findMatching(int cardinality)
{
    _network.setCapacity(_sourceArc, 2 * cardinality);

    SkewSymmetricFlowFinder flow(_network);
    flow.process();

    for (int v = 0; v < _nodeDegree.size(); v++)
        _nodeDegree[v] = 0;
    for (int e = _graph.edgeBegin(); e != _graph.edgeEnd(); e = _graph.edgeNext(e))
    {
        const Edge& edge = _graph.getEdge(e);
        const int m = flow.getArcValue(_edgeArcs[e]);
        _edgeMultiplicity[e] = m;
        _nodeDegree[edge.beg] += m;
        _nodeDegree[edge.end] += m;
    }

    const int total = flow.getArcValue(_sourceArc);
    if (total % 2 != 0)
        throw Error("algorithmic error: flow should be even");
    return cardinality == total / 2;
}

int GraphConstrainedBMatchingFinder::getEdgeMultiplicity(int edge) const
{
    return _edgeMultiplicity[edge];
}

int GraphConstrainedBMatchingFinder::getNodeMatchedDegree(int vertex) const
{
    return _nodeDegree[vertex];
}

int GraphConstrainedBMatchingFinder::getEdgeCapacity(int edge) const
{
    return _network.getCapacity(_edgeArcs[edge]);
}

void GraphConstrainedBMatchingFinder::setEdgeCapacity(int edge, int capacity)
{
    _network.setCapacity(_edgeArcs[edge], capacity);
}

int GraphConstrainedBMatchingFinder::_setVertexArc(int vertex, int set) const
{
    const int arc = _setVertexArcs[set][vertex];
    if (arc == -1)
        throw Error("node has no arc to the specified set");
    return arc;
}

int GraphConstrainedBMatchingFinder::getNodeSetArcCapacity(int vertex, int set) const
{
    return _network.getCapacity(_setVertexArc(vertex, set));
}

void GraphConstrainedBMatchingFinder::setNodeSetArcCapacity(int vertex, int capacity, int set)
{
    _network.setCapacity(_setVertexArc(vertex, set), capacity);
}

void GraphConstrainedBMatchingFinder::setNodeSetCapacity(int set, int capacity)
{
    _network.setCapacity(_setNodes[set].arc, capacity);
}
