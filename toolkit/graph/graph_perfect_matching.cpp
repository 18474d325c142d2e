/*
 * Holds a matching in two forms, one bit per mapped edge and a matched flag per vertex, and grows
 * it by flipping edges along alternating paths. findMatching starts a depth-first search at a free
 * vertex, _pathSearch leaves the route in _path, and processPath flips the mapped edges on it,
 * which changes the flags of the two end vertices only. Where a constructor flag leaves out the
 * bits, the mapping or the vertex list, the matching setter must run before any search. The
 * searches share one path buffer, one stamp number and one step counter.
 */
#include "graph/graph_perfect_matching.h"

#include <cstring>

#include "base/bit_array.h"

using namespace velmor;

GraphPerfectMatching::GraphPerfectMatching(const Graph& graph, int flags)
    : _graph(graph), _edgesBits(nullptr), _edgesMap(nullptr), _verticesSet(nullptr), _verticesSetCount(0),
      _searchMode(0), _target(-1), _targetLastState(0), _unmatchedCount(0), _currentStamp(1),
      _ownBitsInUse(false), _cancellation(getCancellationHandler())
{
    if ((flags & USE_EXTERNAL_EDGES_PTR) == 0)
    {
        _ownEdgesBits.resize(bitGetSize(graph.edgeEnd()));
        if (_ownEdgesBits.size() > 0)
            std::memset(_ownEdgesBits.ptr(), 0, _ownEdgesBits.size());
        _edgesBits = _ownEdgesBits.ptr();
        _ownBitsInUse = true;
    }

    if ((flags & USE_EDGES_MAPPING) == 0)
    {
        _ownEdgesMap.resize(graph.edgeEnd());
        for (int e = 0; e < _ownEdgesMap.size(); e++)
            _ownEdgesMap[e] = e;
        _edgesMap = _ownEdgesMap.ptr();
    }

    if ((flags & USE_VERTICES_SET) == 0)
    {
        for (int v = graph.vertexBegin(); v != graph.vertexEnd(); v = graph.vertexNext(v))
            _ownVerticesSet.push(v);
        _verticesSet = _ownVerticesSet.ptr();
        _verticesSetCount = _ownVerticesSet.size();
    }

    _vertices.resize(graph.vertexEnd());
    // Stamps start at 0 and _currentStamp at 1, so no vertex looks visited before the first
    // search.
    for (int v = 0; v < _vertices.size(); v++)
        _vertices[v] = VertexRecord{0, 0};
    // A path under search is simple: sized once here, neither buffer grows step by step.
    _path.reserve(graph.vertexEnd() + 1);
    _search.reserve(graph.vertexEnd() + 1);
}

GraphPerfectMatching::~GraphPerfectMatching() = default;

bool GraphPerfectMatching::isVertexAllowed(int) const
{
    return true;
}

bool GraphPerfectMatching::isEdgeAllowed(int) const
{
    return true;
}

bool GraphPerfectMatching::_edgeBit(int edge) const
{
    // bitGetBit's layout, read here so that the searches' innermost test makes no call.
    const int bit = _edgesMap[edge];
    // Bit 13, for example, is shift 5 of byte 1. A mapping of -1 would address byte -1, so callers
    // must rule it out first.
    return ((_edgesBits[bit >> 3] >> (bit & 7)) & 1) != 0;
}

// The caller puts the start vertex into _path and stamps it beforehand. Each frame demands one
// edge state and its child the opposite one, which keeps the path alternating. Since stamps are
// released on the way back, the search can try every simple alternating path, so its time may grow
// steeply with the graph.
bool GraphPerfectMatching::_pathSearch(int from, int state)
{
    _search.clear();
    _search.push(SearchFrame{from, state, _graph.getVertex(from).neiBegin()});

    while (_search.size() > 0)
    {
        SearchFrame& frame = _search.top();
        const Vertex& vertex = _graph.getVertex(frame.vertex);
        bool descended = false;

        while (frame.position != vertex.neiEnd())
        {
            if (++_steps >= LARGE_SEARCH)
                _pollCancellation();
            const int position = frame.position;
            // The position moves on before any descent, so a frame that comes back to the top
            // resumes with its next neighbour.
            frame.position = vertex.neiNext(position);

            const int w = vertex.neiVertex(position);
            const int e = vertex.neiEdge(position);
            if (_edgesMap[e] == -1)
                continue;
            if (_vertices[w].stamp == _currentStamp || !isVertexAllowed(w) || !isEdgeAllowed(e))
                continue;
            if (static_cast<int>(_edgeBit(e)) != frame.state)
                continue;

            _path.push(position);
            _vertices[w].stamp = _currentStamp;

            // An augmenting path ends on an unmatched edge into a free vertex; a targeted one
            // needs both the right vertex and the right state of the last edge.
            const bool complete = _searchMode == 1 ? (w == _target && frame.state == _targetLastState)
                                                   : (frame.state == 0 && _vertices[w].matched == 0);
            if (complete)
                return true;

            const int nextState = 1 - frame.state;
            // `frame` dangles once the stack grows.
            _search.push(SearchFrame{w, nextState, _graph.getVertex(w).neiBegin()});
            descended = true;
            break;
        }
        if (descended)
            continue;

        // Back out of this vertex: its stamp is released so that other simple paths may
        // pass through it, and the step into it leaves the path.
        const int done = _search.pop().vertex;
        // The start vertex has no step leading into it, so its path entry and its stamp are left
        // to the caller.
        if (_search.size() > 0)
        {
            _vertices[done].stamp = -1;
            _path.pop();
        }
    }
    return false;
}

// The start is stamped, so a path never returns to it and `to` equal to `from` is never found.
// Raising the stamp number afterwards releases every vertex at once, whether or not a path was
// found.
bool GraphPerfectMatching::findAlternatingPath(int from, int to, bool firstEdgeMatched, bool lastEdgeMatched)
{
    _targetLastState = lastEdgeMatched ? 1 : 0;
    _target = to;
    _searchMode = 1;
    _path.clear();
    _path.push(from);
    _vertices[from].stamp = _currentStamp;
    const bool found = _pathSearch(from, firstEdgeMatched ? 1 : 0);
    _currentStamp++;
    return found;
}

bool GraphPerfectMatching::findMatching()
{
    // Counted afresh because removeVertexFromMatching and the resets change the flags without
    // updating the count.
    _unmatchedCount = 0;
    for (int i = 0; i < _verticesSetCount; i++)
    {
        const int v = _verticesSet[i];
        if (_vertices[v].matched == 0 && isVertexAllowed(v))
            _unmatchedCount++;
    }

    // Each augmenting path matches exactly two more vertices, so an odd number of free ones can
    // never reach zero.
    if (_unmatchedCount % 2 != 0)
        return false;
    if (_unmatchedCount == 0)
        return true;

    _searchMode = 0;
    while (true)
    {
        bool found = false;
        for (int i = 0; i < _verticesSetCount; i++)
        {
            const int v = _verticesSet[i];
            if (_vertices[v].matched != 0 || !isVertexAllowed(v))
                continue;
            _path.clear();
            _path.push(v);
            _vertices[v].stamp = _currentStamp;
            if (_pathSearch(v, 0))
            {
                found = true;
                break;
            }
            // The next start in this round uses the same stamp number, so a failed start has to be
            // released by hand.
            _vertices[v].stamp = -1;
        }

        _currentStamp++;
        // Paths applied in earlier rounds stay in the matching when this fails.
        if (!found)
            return false;

        processPath();
        if (_unmatchedCount == 0)
            return true;
    }
}

// For a path a-b-c-d with edge bits 0, 1, 0 and free ends, the bits become 1, 0, 1, a and d become
// matched, and the free count drops by 2; b and c stay matched with new partners. The path needs
// at least one step, and its first edge must be mapped, because its bit is read before the loop.
void GraphPerfectMatching::processPath()
{
    int a = _path[0];
    const Vertex& first = _graph.getVertex(a);
    int c = _edgeBit(first.neiEdge(_path[1])) ? 1 : 0;

    // The start takes the new state of the first edge, so it must hold the opposite one now: free
    // before an unmatched edge, matched before a matched one.
    if (_vertices[a].matched == 1 - c)
        throw Error("processPath: invalid alternating path");
    _vertices[a].matched = 1 - c;
    if (c == 1)
        _unmatchedCount++;
    else
        _unmatchedCount--;

    for (int i = 1; i < _path.size(); i++)
    {
        const Vertex& vertex = _graph.getVertex(a);
        const int d = vertex.neiVertex(_path[i]);
        const int e = vertex.neiEdge(_path[i]);
        // An edge outside the matching (possible only in a path given to setPath) is
        // stepped over without a state of its own; the walk still moves on to its far end
        // so that the next position is read from the right list.
        if (_edgesMap[e] != -1)
        {
            // From here c is the new state of the edge; finding that state already set means the
            // path does not alternate.
            c = 1 - c;
            if (static_cast<int>(_edgeBit(e)) == c)
                throw Error("processPath: invalid alternating path");
            bitSetBit(_edgesBits, _edgesMap[e], c);
        }
        a = d;
    }

    // After the loop c is the new state of the last mapped edge, which the end vertex takes over.
    if (_vertices[a].matched == c)
        throw Error("processPath: invalid alternating path");
    _vertices[a].matched = c;
    if (c == 1)
        _unmatchedCount--;
    else
        _unmatchedCount++;
}

void GraphPerfectMatching::setEdgeMatching(int edge, bool matched)
{
    const Edge& ends = _graph.getEdge(edge);
    const int state = matched ? 1 : 0;

    // An edge without a mapping has no bit to set: writing through -1 would touch memory
    // outside the caller's bit set.
    if (_edgesMap[edge] == -1)
        throw Error("setEdgeMatching: internal error");
    // Both ends must be in the opposite state: free to match the edge, matched to release it.
    if (_vertices[ends.beg].matched == state || _vertices[ends.end].matched == state)
        throw Error("setEdgeMatching: internal error");

    _vertices[ends.beg].matched = state;
    _vertices[ends.end].matched = state;
    bitSetBit(_edgesBits, _edgesMap[edge], state);
    _unmatchedCount += matched ? -2 : 2;
}

// A vertex has at most one matched edge, so the first one found ends the loop. Without one,
// nothing changes, not even the vertex's own flag.
void GraphPerfectMatching::removeVertexFromMatching(int vertex)
{
    const Vertex& v = _graph.getVertex(vertex);
    for (int i = v.neiBegin(); i != v.neiEnd(); i = v.neiNext(i))
    {
        const int e = v.neiEdge(i);
        const int w = v.neiVertex(i);
        if (_edgesMap[e] == -1 || !isEdgeAllowed(e) || !_edgeBit(e) || !isVertexAllowed(w))
            continue;
        _vertices[vertex].matched = 0;
        _vertices[w].matched = 0;
        bitSetBit(_edgesBits, _edgesMap[e], 0);
        return;
    }
}

void GraphPerfectMatching::reset()
{
    for (int v = 0; v < _vertices.size(); v++)
        _vertices[v] = VertexRecord{0, 0};
    if (!_ownBitsInUse)
        throw Error("reset: internal error");
    if (_ownEdgesBits.size() > 0)
        std::memset(_ownEdgesBits.ptr(), 0, _ownEdgesBits.size());
}

void GraphPerfectMatching::_pollCancellation()
{
    _steps = 0;
    if (_cancellation && _cancellation->isCancelled())
        throw Error("matching has been cancelled: %s", _cancellation->cancelledRequestMessage());
}

// In a chain 0-1-2-3 visited in order, 0 takes 1 and 2 takes 3. If 1 came first and took 2, both 0
// and 3 would stay free for findMatching to join through the path 0-1-2-3.
void GraphPerfectMatching::matchGreedily()
{
    for (int i = 0; i < _verticesSetCount; i++)
    {
        const int v = _verticesSet[i];
        if (_vertices[v].matched != 0 || !isVertexAllowed(v))
            continue;
        const Vertex& vertex = _graph.getVertex(v);
        for (int k = vertex.neiBegin(); k != vertex.neiEnd(); k = vertex.neiNext(k))
        {
            const int e = vertex.neiEdge(k);
            const int w = vertex.neiVertex(k);
            if (_edgesMap[e] == -1 || _vertices[w].matched != 0 || !isEdgeAllowed(e) || !isVertexAllowed(w))
                continue;
            setEdgeMatching(e, true);
            break;
        }
    }
}

void GraphPerfectMatching::resetVerticesSet(int mappedEdges)
{
    if (!_ownBitsInUse)
        throw Error("reset: internal error");
    for (int i = 0; i < _verticesSetCount; i++)
        _vertices[_verticesSet[i]] = VertexRecord{0, 0};
    int bytes = bitGetSize(mappedEdges);
    // Keeps the clearing inside the own buffer when mappedEdges exceeds its size.
    if (bytes > _ownEdgesBits.size())
        bytes = _ownEdgesBits.size();
    if (bytes > 0)
        std::memset(_ownEdgesBits.ptr(), 0, static_cast<size_t>(bytes));
}

// Sets the flags only; no edge bit changes, so findMatching then finds no free vertex and returns
// true at once.
void GraphPerfectMatching::setAllVerticesInMatching()
{
    for (int v = _graph.vertexBegin(); v != _graph.vertexEnd(); v = _graph.vertexNext(v))
        _vertices[v].matched = 1;
}

bool GraphPerfectMatching::isEdgeMatching(int edge) const
{
    if (_edgesMap[edge] == -1)
        return false;
    return _edgeBit(edge);
}

bool GraphPerfectMatching::isVertexInMatching(int vertex) const
{
    return _vertices[vertex].matched != 0;
}

// The buffer is shared, so a later search or setPath overwrites what this points to.
const int* GraphPerfectMatching::getPath() const
{
    return _path.ptr();
}

void GraphPerfectMatching::setPath(const int* path, int length)
{
    _path.copy(path, length);
}

void GraphPerfectMatching::setMatchingEdgesPtr(unsigned char* edgesBits)
{
    // The vertex flags are not derived from the new bits; the two must agree before a path is
    // searched or flipped.
    _edgesBits = edgesBits;
    _ownBitsInUse = edgesBits != nullptr && edgesBits == _ownEdgesBits.ptr();
}

void GraphPerfectMatching::setEdgesMappingPtr(const int* edgesMap)
{
    // Indexed by graph edge, giving a bit number; two edges with the same number would share one
    // state.
    _edgesMap = edgesMap;
}

void GraphPerfectMatching::setVerticesSetPtr(const int* verticesSet, int count)
{
    // A free vertex listed twice would be counted twice in findMatching and upset its parity test,
    // so entries must be distinct.
    _verticesSet = verticesSet;
    _verticesSetCount = count;
}
