/*
 * Keeps a ring as two arrays in which edge i joins vertex i to the next vertex, wrapping at the
 * end. The copy methods fill them, normalizeOrder picks a start and a direction, and
 * calcMorganCode totals the vertex codes. Refilling or reusing a ring drops its total, so
 * calcMorganCode has to run again before compareCycles meets two rings of equal size.
 */
#include "base/ptr_reusable_pool.h"
#include "layout/molecule_layout_graph.h"
#include "layout/morgan_code_builder.h"

using namespace velmor;

using Cycle = MoleculeLayoutGraph::Cycle;

Cycle::Cycle() : _morgan_code(0), _morgan_code_calculated(false)
{
}

Cycle::Cycle(const Array<int>& vertices, const Array<int>& edges) : Cycle()
{
    copy(vertices, edges);
}

Cycle::~Cycle() = default;

void Cycle::copy(const Array<int>& vertices, const Array<int>& edges)
{
    _vertices.copy(vertices);
    _edges.copy(edges);
    _morgan_code_calculated = false;
}

// The edges must come in ring order, at least two of them, because the second edge fixes the
// direction. The walk starts at the end of the first edge that the second does not touch: edges
// 1-2, 2-3, 3-1 start at 1.
void Cycle::copy(const List<int>& edges, const MoleculeLayoutGraph& graph)
{
    const int first = edges.begin();
    const Edge& e0 = graph.getEdge(edges[first]);
    const Edge& e1 = graph.getEdge(edges[edges.next(first)]);
    int last = e0.beg;
    if (last == e1.beg || last == e1.end)
        last = e0.end;

    _vertices.clear();
    _edges.clear();
    _vertices.push(last);
    for (int i = first; i != edges.end(); i = edges.next(i))
    {
        const Edge& edge = graph.getEdge(edges[i]);
        last = edge.beg != last ? edge.beg : edge.end;
        _vertices.push(last);
        _edges.push(edges[i]);
    }
    // The walk ends where it began (1, 2, 3, 1 for that triangle), so the repeated vertex is
    // dropped and both arrays have equal length.
    _vertices.pop();
    _morgan_code_calculated = false;
}

int Cycle::getVertexCyclic(int i) const
{
    const int n = _vertices.size();
    // In C++ the remainder keeps the sign of i, hence the added n: for i = -1 and n = 6 it gives
    // -1, then 5. The ring must not be empty, as n is the divisor.
    return _vertices.at(((i % n) + n) % n);
}

int Cycle::getEdgeCyclic(int i) const
{
    const int n = _edges.size();
    return _edges.at(((i % n) + n) % n);
}

// The neighbours of the smallest vertex are taken at clamped positions, not around the
// ring: a smallest vertex at position 0 always reverses the ring, one at the last
// position never does. Drawings depend on this order, so it is kept as it is.
void Cycle::normalizeOrder()
{
    const int n = _vertices.size();
    if (n == 0)
        return;

    int m = 0;
    for (int i = 1; i < n; i++)
        if (_vertices[i] < _vertices[m])
            m = i;

    const int a = _vertices[m + 1 < n - 1 ? m + 1 : n - 1];
    const int b = _vertices[m - 1 > 0 ? m - 1 : 0];

    Array<int> vertices;
    Array<int> edges;
    vertices.resize(n);
    edges.resize(n);
    if (b < a)
    {
        for (int i = 0; i < n; i++)
        {
            vertices[i] = _vertices[(((m - i) % n) + n) % n];
            // Walking backwards, the edge between old vertices m-i and m-i-1 is the one stored at
            // m-i-1; index m-i would break the pairing of edges with vertices.
            edges[i] = _edges[(((m - i - 1) % n) + n) % n];
        }
    }
    else
    {
        for (int i = 0; i < n; i++)
        {
            vertices[i] = _vertices[(m + i) % n];
            edges[i] = _edges[(m + i) % n];
        }
    }
    _vertices.copy(vertices);
    _edges.copy(edges);
}

void Cycle::calcMorganCode(const MoleculeLayoutGraph& graph)
{
    int total = 0;
    for (int i = 0; i < _vertices.size(); i++)
        total = MorganCodeBuilder::wrapAdd(total, graph.getLayoutVertex(_vertices[i]).morgan_code);
    _morgan_code = total;
    _morgan_code_calculated = true;
}

void Cycle::reuse()
{
    _vertices.clear();
    _edges.clear();
    _morgan_code_calculated = false;
}

namespace
{
    int sizeRank(int n)
    {
        switch (n)
        {
        case 6:
            return 0;
        case 5:
            return 1;
        case 7:
            return 2;
        case 8:
            return 3;
        case 4:
            return 4;
        case 3:
            return 5;
        default:
            return 6;
        }
    }
}

int Cycle::compareCycles(int& idx1, int& idx2, void* context)
{
    const PtrReusablePool<Cycle>& pool = *static_cast<const PtrReusablePool<Cycle>*>(context);
    const Cycle& first = pool.at(idx1);
    const Cycle& second = pool.at(idx2);
    const int n1 = first.vertexCount();
    const int n2 = second.vertexCount();

    const int rank1 = sizeRank(n1);
    const int rank2 = sizeRank(n2);
    if (rank1 != rank2)
        return rank1 - rank2;
    if (rank1 == 6 && n1 != n2)
        return n1 - n2;

    // Only rings of equal size get this far, so rings of different sizes can be compared before
    // their codes exist.
    if (!second._morgan_code_calculated || !first._morgan_code_calculated)
        throw MoleculeLayoutGraph::Error("%s", "Morgan code does not calculated yet.");
    return MorganCodeBuilder::wrapSub(second._morgan_code, first._morgan_code);
}
