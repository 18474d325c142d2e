/*
 * Draws one ring component: it starts from the coordinates of the surrounding graph, keeps a given
 * drawing or takes a library pattern when it can, and otherwise places rings one at a time. The
 * rings wait in a pool, with their pool indices sorted in a separate list; the first is drawn
 * alone and the rest go through several attachment passes. The vertex and edge types in the graph
 * are the state these passes share, so their order decides what each one finds drawn.
 */
#include <algorithm>

#include "base/ptr_reusable_pool.h"
#include "graph/graph_cycle_enumerator.h"
#include "layout/attachment_layout.h"
#include "layout/molecule_layout_graph_simple.h"

using namespace velmor;

using CyclePool = PtrReusablePool<MoleculeLayoutGraph::Cycle>;

bool MoleculeLayoutGraphSimple::_runBorderSearch()
{
    GraphCycleEnumerator enumerator(*this);
    enumerator.context = this;
    enumerator.cb_handle_cycle = _border_cb;
    return enumerator.process();
}

void MoleculeLayoutGraphSimple::_assignRelativeCoordinates(int& fixed_component, const MoleculeLayoutGraph& supergraph)
{
    if (isSingleEdge())
    {
        _assignRelativeSingleEdge(fixed_component, supergraph);
        return;
    }

    for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
        getPos(v) = supergraph.getPos(getVertexExtIdx(v));

    // _fixed_vertices is indexed by the supergraph's vertices, so the component's own index is
    // translated first; an index outside the array counts as not fixed.
    auto fixedHere = [this](int v) {
        const int ext = getVertexExtIdx(v);
        return ext >= 0 && ext < _fixed_vertices.size() && _fixed_vertices[ext] != 0;
    };

    if (keep_fixed_layout && supergraph.fixedVertices().size() > 0)
    {
        _fixed_vertices.copy(supergraph.fixedVertices());
        _n_fixed = 0;
        for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
            if (fixedHere(v))
                _n_fixed++;
    }

    bool skip_pattern = false;
    if (fixed_component != 0)
    {
        if (_runBorderSearch())
            return;
        // Without a border, a kept layout has all its vertices counted as border; otherwise the
        // component is drawn afresh ring by ring, without trying a pattern.
        if (keep_fixed_layout)
        {
            for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
                setVertexType(v, LAYOUT_BOUNDARY);
            _first_vertex_idx = vertexBegin();
            return;
        }
        fixed_component = 0;
        skip_pattern = true;
    }
    if (!skip_pattern && fixed_component == 0 && _tryToFindPattern(fixed_component))
        return;

    CyclePool pool;
    for (int j = 0; j < sssrCount(); j++)
    {
        const int idx = pool.add();
        pool.at(idx).copy(sssrEdges(j), *this);
        pool.at(idx).normalizeOrder();
    }

    if (keep_fixed_layout && supergraph.fixedCount() > 0)
    {
        // Removal waits until the loop is over, because the loop steps through the pool by index.
        Array<int> removed;
        for (int i = pool.begin(); i != pool.end(); i = pool.next(i))
        {
            const Cycle& c = pool.at(i);
            int k = 0;
            for (int p = 0; p < c.vertexCount(); p++)
                if (fixedHere(c.getVertex(p)))
                    k++;
            if (k == 0)
                continue;
            const int n = c.vertexCount();
            for (int p = 0; p < n; p++)
            {
                const bool fp = fixedHere(c.getVertex(p));
                // A ring fixed throughout is marked whole; otherwise only fixed vertices and the
                // edges between two neighbouring ones count as drawn. With vertices 0, 1 and 2 of
                // a six-ring fixed, that is three vertices and two edges.
                if (k == n || fp)
                {
                    setVertexType(c.getVertex(p), LAYOUT_BOUNDARY);
                    getLayoutVertexMutable(c.getVertex(p)).is_frozen = true;
                }
                if (k == n || (fp && fixedHere(c.getVertexCyclic(p + 1))))
                    setEdgeType(c.getEdge(p), LAYOUT_BOUNDARY);
            }
            removed.push(i);
        }
        for (int i = 0; i < removed.size(); i++)
            pool.remove(removed[i]);
    }

    // pending holds pool indices, so sorting and rotating it leaves the rings themselves in place.
    Array<int> pending;
    for (int i = pool.begin(); i != pool.end(); i = pool.next(i))
    {
        pool.at(i).calcMorganCode(*this);
        pending.push(i);
    }

    float length = 1.0f;
    if (keep_fixed_layout)
    {
        if (pending.size() == 0)
        {
            _runBorderSearch();
            return;
        }
        length = supergraph.fixedCount() > 0 ? 1.5f : 1.0f;
    }

    std::stable_sort(pending.ptr(), pending.ptr() + pending.size(), [&pool](int a, int b) {
        return Cycle::compareCycles(a, b, &pool) < 0;
    });

    // A ring that must hold a trans double bond is drawn first, on its own, and the other
    // rings are attached to it: an attached ring is drawn with every bond cis.
    bool stereoFirst = false;
    for (int i = 0; i < pending.size() && !keep_fixed_layout; i++)
        if (_needsStereoCycle(pool.at(pending[i]), supergraph))
        {
            // Brings ring i to the front and keeps the order of the others: with i = 2, a b c d
            // becomes c a b d.
            std::rotate(pending.ptr(), pending.ptr() + i, pending.ptr() + i + 1);
            stereoFirst = true;
            break;
        }

    {
        const Cycle& first = pool.at(pending[0]);
        if (stereoFirst)
            _assignStereoCycle(first, length, supergraph);
        else if (keep_fixed_layout && _isRegularPolygon(first, length, 0))
        {
            for (int p = 0; p < first.vertexCount(); p++)
            {
                setVertexType(first.getVertex(p), LAYOUT_BOUNDARY);
                setEdgeType(first.getEdge(p), LAYOUT_BOUNDARY);
            }
            _first_vertex_idx = first.getVertex(_findCycleLeftTopIdx(first));
        }
        else
            _assignFirstCycle(first, length);
        // first refers into the pool, so the entry goes only after its last use.
        pool.remove(pending[0]);
        pending.remove(0);
    }

    auto dropAt = [&](int i) {
        pool.remove(pending[i]);
        pending.remove(i);
    };

    // Outside attachment, one drawn edge first; every success starts over.
    while (true)
    {
        bool attached = false;
        // A demand of 0 puts no condition on the number of drawn edges. Starting over matters
        // because an attached ring can raise that number for the rings still waiting.
        const int required[3] = {1, 2, 0};
        for (int r = 0; r < 3 && !attached; r++)
            for (int i = 0; i < pending.size(); i++)
                if (_attachCycleOutside(pool.at(pending[i]), length, required[r]))
                {
                    dropAt(i);
                    attached = true;
                    break;
                }
        if (!attached)
            break;
    }

    const float inside_lengths[2] = {length, 0.75f};
    for (int pass = 0; pass < 2; pass++)
        for (int i = 0; i < pending.size();)
        {
            // After a drop the next ring has moved into slot i, so i advances only on failure.
            if (_attachCycleInside(pool.at(pending[i]), inside_lengths[pass]))
                dropAt(i);
            else
                i++;
        }

    // A side length above 1 lets _attachCycleOutside stretch the sides when the ends of the gap
    // are too far apart, so rings refused before may fit now.
    while (true)
    {
        bool attached = false;
        for (int i = 0; i < pending.size(); i++)
            if (_attachCycleOutside(pool.at(pending[i]), 1.5f, 0))
            {
                dropAt(i);
                attached = true;
                break;
            }
        if (!attached)
            break;
    }

    while (true)
    {
        bool attached = false;
        for (int i = 0; i < pending.size(); i++)
            if (_attachCycleWithIntersections(pool.at(pending[i]), length))
            {
                dropAt(i);
                // The crossing ring has changed the drawing, so the border is searched again
                // before another ring is tried.
                if (pending.size() > 0)
                    _runBorderSearch();
                attached = true;
                break;
            }
        if (!attached)
            break;
    }

    if (keep_fixed_layout && _n_fixed > 0)
    {
        // An undrawn vertex whose neighbours are all drawn is hung on its first neighbour; one
        // without neighbours has nothing to hang on and is skipped.
        for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
        {
            if (getVertexType(v) != LAYOUT_NOT_DRAWN)
                continue;
            const Vertex& vertex = getVertex(v);
            if (vertex.degree() == 0)
                continue;
            bool all_drawn = true;
            for (int i = vertex.neiBegin(); i != vertex.neiEnd(); i = vertex.neiNext(i))
                if (getVertexType(vertex.neiVertex(i)) == LAYOUT_NOT_DRAWN)
                    all_drawn = false;
            if (!all_drawn)
                continue;
            Array<int> one;
            one.push(v);
            _attachDandlingVertices(vertex.neiVertex(vertex.neiBegin()), one);
        }
    }

    _attachCrossingEdges();
    for (int e = edgeBegin(); e != edgeEnd(); e = edgeNext(e))
        if (getEdgeType(e) == LAYOUT_CROSSING)
        {
            _buildOutline();
            break;
        }
}

void MoleculeLayoutGraphSimple::_layout_component(BiconnectedDecomposer& dec, PtrArray<MoleculeLayoutGraph>& components,
                                                  Array<int>& parent_component, Array<int>& fixed_components,
                                                  int vertex)
{
    // The search works on att, so the element types are copied only after it has run.
    AttachmentLayoutSimple att(dec, components, parent_component, *this, vertex);
    AttachmentSearch search(att, fixed_components);
    search.run();
    att.copyElementTypes();
}
