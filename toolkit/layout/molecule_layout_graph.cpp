/*
 * Keeps the layout records of a graph in step with its vertices and edges, and copies structure
 * and records between layout graphs. Each record lies at the index of its vertex or edge, while
 * its ext_idx names the counterpart in the graph it was made from. The two building methods clear
 * this graph, clone the structure, then register one record per element, finding each edge again
 * through its mapped ends. The molecule and both index mappings are borrowed pointers, and lookups
 * are checked against the stored sizes.
 */
#include "layout/molecule_layout_graph.h"

#include "base/container_errors.h"
#include "graph/filter.h"
#include "layout/morgan_code_builder.h"

using namespace velmor;

const float MoleculeLayoutGraph::DEFAULT_HAPTIC_BOND_MULTIPLIER = 1.5f;

MoleculeLayoutGraph::MoleculeLayoutGraph()
    : iteration_limit(0), orientation_mode(0), use_existing_direction(false), keep_fixed_layout(false),
      haptic_bond_multiplier(DEFAULT_HAPTIC_BOND_MULTIPLIER), cancellation_handler(nullptr), ring_drawings(nullptr),
      _flipped(false), _total_morgan_code(0), _first_vertex_idx(-1), _n_fixed(0), _molecule(nullptr),
      _molecule_edge_mapping(nullptr), _molecule_edge_mapping_size(0), _molecule_vertex_mapping(nullptr),
      _molecule_vertex_mapping_size(0)
{
}

MoleculeLayoutGraph::~MoleculeLayoutGraph() = default;

// Options, the molecule and the borrowed mappings survive, so a graph can be rebuilt without
// setting them again; the records go together with the vertices they describe.
void MoleculeLayoutGraph::clear()
{
    Graph::clear();
    _layout_vertices.clear();
    _layout_edges.clear();
    _first_vertex_idx = -1;
    _total_morgan_code = 0;
    _n_fixed = 0;
    _fixed_vertices.clear();
}

int MoleculeLayoutGraph::addLayoutVertex(int ext_idx, int type)
{
    const int v = addVertex();
    LayoutVertex record;
    record.ext_idx = ext_idx;
    record.type = type;
    registerLayoutVertex(v, record);
    return v;
}

int MoleculeLayoutGraph::addLayoutEdge(int beg, int end, int ext_idx, int type)
{
    const int e = addEdge(beg, end);
    LayoutEdge record;
    record.ext_idx = ext_idx;
    record.type = type;
    registerLayoutEdge(e, record);
    return e;
}

// Indices may come with gaps: index 5 on an array of three records grows it to six. A smaller
// index overwrites the record already there and never shrinks the array.
void MoleculeLayoutGraph::registerLayoutVertex(int index, const LayoutVertex& record)
{
    // A negative wanted size fails in the array's own resize, as growing would. The record
    // is copied first: growing moves the block it might lie in.
    const LayoutVertex copy = record;
    const int wanted = index + 1;
    if (wanted < 0 || _layout_vertices.size() < wanted)
        _layout_vertices.resize(wanted);
    _layout_vertices.at(index) = copy;
}

void MoleculeLayoutGraph::registerLayoutEdge(int index, const LayoutEdge& record)
{
    const LayoutEdge copy = record;
    const int wanted = index + 1;
    if (wanted < 0 || _layout_edges.size() < wanted)
        _layout_edges.resize(wanted);
    _layout_edges.at(index) = copy;
}

void velmor::throwLayoutRecordIndex(int index, int size)
{
    throw PtrArrayError("at(): invalid index %d (size=%d)", index, size);
}

// Linear scan, so costly inside a loop over vertices. With duplicate external indices the first
// vertex in graph order wins; no match gives -1.
int MoleculeLayoutGraph::findVertexByExtIdx(int ext_idx) const
{
    for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
        if (getVertexExtIdx(v) == ext_idx)
            return v;
    return -1;
}

// The vertex count matters as well: one edge plus an isolated vertex is not a single edge. The
// assembly uses this test to tell lone bonds from ring components.
bool MoleculeLayoutGraph::isSingleEdge() const
{
    return edgeCount() == 1 && vertexCount() == 2;
}

// A null mapping forces the size to 0, so a later lookup throws instead of reading through a stale
// length. The vertex mapping is left as it was.
void MoleculeLayoutGraph::setMolecule(BaseMolecule* molecule, const int* edge_mapping, int edge_mapping_size)
{
    _molecule = molecule;
    _molecule_edge_mapping = edge_mapping;
    _molecule_edge_mapping_size = edge_mapping != nullptr ? edge_mapping_size : 0;
}

// Drops the vertex mapping as well as the edge mapping; the molecule pointer stays.
void MoleculeLayoutGraph::resetEdgeMapping()
{
    _molecule_edge_mapping = nullptr;
    _molecule_edge_mapping_size = 0;
    _molecule_vertex_mapping = nullptr;
    _molecule_vertex_mapping_size = 0;
}

void MoleculeLayoutGraph::setVertexMapping(const int* vertex_mapping, int vertex_mapping_size)
{
    _molecule_vertex_mapping = vertex_mapping;
    _molecule_vertex_mapping_size = vertex_mapping != nullptr ? vertex_mapping_size : 0;
}

// The mapping is indexed by the vertex's ext_idx, not by v, so a vertex without an external
// counterpart (negative ext_idx) throws.
int MoleculeLayoutGraph::vertexAtom(int v) const
{
    const int ext = getVertexExtIdx(v);
    if (_molecule_vertex_mapping == nullptr || ext < 0 || ext >= _molecule_vertex_mapping_size)
        throw Error("vertex mapping index %d out of range (size=%d)", ext, _molecule_vertex_mapping_size);
    return _molecule_vertex_mapping[ext];
}

BaseMolecule* MoleculeLayoutGraph::getMolecule(const int** edge_mapping) const
{
    if (edge_mapping != nullptr)
        *edge_mapping = _molecule_edge_mapping;
    return _molecule;
}

int MoleculeLayoutGraph::mappedBond(int e) const
{
    if (_molecule_edge_mapping == nullptr || e < 0 || e >= _molecule_edge_mapping_size)
        throw Error("edge mapping index %d out of range (size=%d)", e, _molecule_edge_mapping_size);
    return _molecule_edge_mapping[e];
}

// The first vertex seeds both corners, so no artificial start value can leak into the box. Points
// (1, 2) and (3, 0) give min (1, 0) and max (3, 2).
void MoleculeLayoutGraph::getBoundingBox(Vec2f& min, Vec2f& max) const
{
    bool first = true;
    for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
    {
        const Vec2f& pos = getPos(v);
        if (first)
        {
            min = pos;
            max = pos;
            first = false;
            continue;
        }
        if (pos.x < min.x)
            min.x = pos.x;
        if (pos.y < min.y)
            min.y = pos.y;
        if (pos.x > max.x)
            max.x = pos.x;
        if (pos.y > max.y)
            max.y = pos.y;
    }
}

void MoleculeLayoutGraph::getBoundingBox(Rect2f& rect) const
{
    Vec2f min, max;
    getBoundingBox(min, max);
    rect = Rect2f(min, max);
}

// The argument must be another graph, since this one is emptied before the cloning starts.
void MoleculeLayoutGraph::makeOnGraph(Graph& graph)
{
    clear();
    Array<int> mapping;
    cloneGraph(graph, &mapping);
    reserveRecords();

    for (int v = graph.vertexBegin(); v != graph.vertexEnd(); v = graph.vertexNext(v))
    {
        LayoutVertex record;
        record.ext_idx = v;
        record.orig_idx = v;
        registerLayoutVertex(mapping[v], record);
    }
    for (int e = graph.edgeBegin(); e != graph.edgeEnd(); e = graph.edgeNext(e))
    {
        const Edge& edge = graph.getEdge(e);
        LayoutEdge record;
        record.ext_idx = e;
        record.orig_idx = e;
        registerLayoutEdge(findEdgeIndex(mapping[edge.beg], mapping[edge.end]), record);
    }
}

// Whole records are copied, drawn state and orig_idx included; only ext_idx is rewritten to point
// at other's elements.
void MoleculeLayoutGraph::cloneLayoutGraph(MoleculeLayoutGraph& other, Array<int>* mapping)
{
    clear();
    Array<int> local;
    Array<int>& map = mapping != nullptr ? *mapping : local;
    cloneGraph(other, &map);
    reserveRecords();

    for (int v = other.vertexBegin(); v != other.vertexEnd(); v = other.vertexNext(v))
    {
        LayoutVertex record = other.getLayoutVertex(v);
        record.ext_idx = v;
        registerLayoutVertex(map.at(v), record);
    }
    for (int e = other.edgeBegin(); e != other.edgeEnd(); e = other.edgeNext(e))
    {
        const Edge& edge = other.getEdge(e);
        LayoutEdge record = other.getLayoutEdge(e);
        record.ext_idx = e;
        registerLayoutEdge(findEdgeIndex(map.at(edge.beg), map.at(edge.end)), record);
    }
}

// Walks the target, which may be a part of this graph, and writes only types and positions. An
// edge whose mapped ends are not joined here throws, after the vertices were already written.
void MoleculeLayoutGraph::copyLayoutTo(MoleculeLayoutGraph& target, const Array<int>& mapping) const
{
    for (int v = target.vertexBegin(); v != target.vertexEnd(); v = target.vertexNext(v))
    {
        const LayoutVertex& source = getLayoutVertex(mapping.at(v));
        LayoutVertex& record = target.getLayoutVertexMutable(v);
        record.type = source.type;
        record.pos = source.pos;
    }
    for (int e = target.edgeBegin(); e != target.edgeEnd(); e = target.edgeNext(e))
    {
        const Edge& edge = target.getEdge(e);
        const int own = findEdgeIndex(mapping.at(edge.beg), mapping.at(edge.end));
        if (own < 0)
            throw Error("copyLayoutTo(): edge %d has no counterpart", e);
        target.setEdgeType(e, getEdgeType(own));
    }
}

void MoleculeLayoutGraph::_calcMorganCodes()
{
    Array<int> codes;
    MorganCodeBuilder::compute(*this, codes, MorganCodeBuilder::COEFFICIENT, MorganCodeBuilder::ITERATIONS);
    for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
        getLayoutVertexMutable(v).morgan_code = codes[v];
    _total_morgan_code = MorganCodeBuilder::sum(*this, codes);
}

bool MoleculeLayoutGraph::_fixedLookupActive() const
{
    return keep_fixed_layout && _fixed_vertices.size() > 0;
}

// Marks are read at ext_idx, and any nonzero mark counts, so border vertices (2) are fixed as
// well. An index outside the marks means free.
bool MoleculeLayoutGraph::_isVertexFixed(int v) const
{
    if (!_fixedLookupActive())
        return false;
    const int ext = getVertexExtIdx(v);
    return ext >= 0 && ext < _fixed_vertices.size() && _fixed_vertices[ext] != 0;
}

bool MoleculeLayoutGraph::_isEdgeFixed(int e) const
{
    const Edge& edge = getEdge(e);
    return _isVertexFixed(edge.beg) && _isVertexFixed(edge.end);
}
