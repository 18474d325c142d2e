/*
 * Hashes a set of vertices and edges so that the order of the two lists does not matter. Each
 * vertex starts from its own code and, pass by pass, takes in the codes its neighbours had after
 * the pass before; the hash is a sum over the final codes. The starting codes are read through
 * vertex_codes and edge_codes, which must point to arrays indexed like the graph's vertices and
 * edges. The working codes live in members that every call overwrites, so calls on one object must
 * not overlap.
 */
#include "graph/subgraph_hash.h"

#include "base/cancellation_handler.h"
#include "base/exception.h"

using namespace velmor;

// By default there are as many passes as vertex indices, enough for a code to make itself felt
// along the longest simple path.
SubgraphHash::SubgraphHash(const Graph& graph) : max_iterations(graph.vertexEnd()), _graph(graph)
{
    _codes.resize(graph.vertexEnd());
    _previous.resize(graph.vertexEnd());

    _defaultVertexCodes.resize(graph.vertexEnd());
    for (int i = 0; i < _defaultVertexCodes.size(); i++)
        _defaultVertexCodes[i] = 1;
    _defaultEdgeCodes.resize(graph.edgeEnd());
    for (int i = 0; i < _defaultEdgeCodes.size(); i++)
        _defaultEdgeCodes[i] = 1;

    // The edge ends are copied once here, so hashing does not see edges added to the graph later.
    _edges.resize(graph.edgeEnd());
    for (int e = graph.edgeBegin(); e != graph.edgeEnd(); e = graph.edgeNext(e))
        _edges[e] = graph.getEdge(e);

    vertex_codes = &_defaultVertexCodes;
    edge_codes = &_defaultEdgeCodes;
}

SubgraphHash::SubgraphHash(SubgraphHash&& other) noexcept
    : max_iterations(other.max_iterations), calc_different_codes_count(other.calc_different_codes_count),
      vertex_codes(other.vertex_codes), edge_codes(other.edge_codes), _graph(other._graph),
      _differentCodesCount(other._differentCodesCount), _codes(std::move(other._codes)), _previous(std::move(other._previous)),
      _edges(std::move(other._edges)), _defaultVertexCodes(std::move(other._defaultVertexCodes)),
      _defaultEdgeCodes(std::move(other._defaultEdgeCodes))
{
    // Pointers to the source's own defaults follow the arrays to this object.
    if (vertex_codes == &other._defaultVertexCodes)
        vertex_codes = &_defaultVertexCodes;
    if (edge_codes == &other._defaultEdgeCodes)
        edge_codes = &_defaultEdgeCodes;
}

unsigned SubgraphHash::getHash()
{
    Array<int> vertices;
    Array<int> edges;
    for (int v = _graph.vertexBegin(); v != _graph.vertexEnd(); v = _graph.vertexNext(v))
        vertices.push(v);
    for (int e = _graph.edgeBegin(); e != _graph.edgeEnd(); e = _graph.edgeNext(e))
        edges.push(e);
    return getHash(vertices, edges);
}

// Both ends of each listed edge must be in vertices. The codes of an unlisted vertex are not reset
// here, so values from an earlier call would leak into the hash.
unsigned SubgraphHash::getHash(const Array<int>& vertices, const Array<int>& edges)
{
    if (vertex_codes == nullptr || edge_codes == nullptr)
        throw Exception("SubgraphHash: vertex_codes and edge_codes are not set");

    // Unsigned arithmetic gives the specified 32-bit wrap-around without signed overflow.
    unsigned* code = reinterpret_cast<unsigned*>(_codes.ptr());
    unsigned* previous = reinterpret_cast<unsigned*>(_previous.ptr());
    const int* vcodes = vertex_codes->ptr();
    const int* ecodes = edge_codes->ptr();
    const Edge* table = _edges.ptr();
    const int* vlist = vertices.ptr();
    const int* elist = edges.ptr();
    const int nv = vertices.size();
    const int ne = edges.size();

    for (int i = 0; i < nv; i++)
        code[vlist[i]] = static_cast<unsigned>(vcodes[vlist[i]]);

    // The passes cost edges times iterations, quadratic in a large structure: such a one
    // polls the thread's cancellation handler (a small fragment does not pay for it).
    CancellationHandler* handler = nullptr;
    // Widened before the multiplication, since the product of two ints could overflow.
    if (static_cast<long long>(max_iterations) * ne >= LARGE_WORK)
        handler = getCancellationHandler().get();
    long long sinceAsked = 0;
    for (int pass = 0; pass < max_iterations; pass++)
    {
        // Counts edge steps rather than passes. Were LARGE_WORK 10000 and ne 3000, the fourth pass
        // would be the first to ask.
        if (handler != nullptr && (sinceAsked += ne) >= LARGE_WORK)
        {
            sinceAsked = 0;
            if (handler->isCancelled())
                throw Error("hash calculation has been cancelled: %s", handler->cancelledRequestMessage());
        }
        // All edges of a pass read this snapshot. Reading the codes while they change would make
        // the hash depend on the order of the edges.
        for (int i = 0; i < nv; i++)
            previous[vlist[i]] = code[vlist[i]];

        for (int i = 0; i < ne; i++)
        {
            const int e = elist[i];
            const int a = table[e].beg;
            const int b = table[e].end;
            const unsigned f = static_cast<unsigned>(ecodes[e]) + 1721u;
            // Both ends are treated alike, so it does not matter which is beg. For a single edge
            // with all codes 1, f is 1722, each end gains 1 + 1722 * 24 = 41329 and becomes 41330.
            code[a] += previous[b] * previous[b] + f * (previous[b] + 23u);
            code[b] += previous[a] * previous[a] + f * (previous[a] + 23u);
        }
    }

    unsigned hash = 0;
    for (int i = 0; i < nv; i++)
    {
        const unsigned c = code[vlist[i]];
        // The constant makes a vertex count even when its code is 0. A code of 1 adds 1 * 6850 +
        // 29 = 6879, and an empty vertex list hashes to 0.
        hash += c * (c + 6849u) + 29u;
    }

    // Compares codes pairwise, so it runs only on request. For codes 7, 9, 7 the first round marks
    // places 0 and 2, the next marks place 1, and the count is 2.
    if (calc_different_codes_count)
    {
        Array<char> marked;
        marked.resize(nv);
        for (int i = 0; i < nv; i++)
            marked[i] = 0;
        int count = 0;
        for (int i = 0; i < nv; i++)
        {
            if (marked[i])
                continue;
            count++;
            const unsigned c = code[vlist[i]];
            for (int j = i; j < nv; j++)
                if (code[vlist[j]] == c)
                    marked[j] = 1;
        }
        _differentCodesCount = count;
    }

    return hash;
}

// Belongs to the last getHash call made with calc_different_codes_count set; other calls leave the
// number as it was.
int SubgraphHash::getDifferentCodesCount() const
{
    return _differentCodesCount;
}
