/*
 * Sets up the smart layout graph, copies parts of a parent graph into it, and runs the layout with
 * a second drawing in reserve. A subgraph takes over types, positions and origins from its parent
 * and borrows the parent's molecule and edge mapping. The layout draws with the base class first,
 * counts the faults, and only then tries a clone drawn by the simple layout. The better result is
 * copied back by index, so both graphs must number vertices and edges alike.
 */
#include "layout/molecule_layout_graph_smart.h"

#include "graph/filter.h"
#include "layout/molecule_layout_graph_simple.h"

using namespace velmor;

MoleculeLayoutGraphSmart::MoleculeLayoutGraphSmart() : _edge_group_count(0), _parent_graph(nullptr)
{
}

MoleculeLayoutGraphSmart::~MoleculeLayoutGraphSmart() = default;

void MoleculeLayoutGraphSmart::clear()
{
    // _parent_graph is not reset here, and makeLayoutSubgraph relies on that by setting it before
    // it calls clear().
    MoleculeLayoutGraph::clear();
    _edge_group.clear();
    _edge_group_count = 0;
}

std::unique_ptr<MoleculeLayoutGraph> MoleculeLayoutGraphSmart::getInstance() const
{
    return std::unique_ptr<MoleculeLayoutGraph>(new MoleculeLayoutGraphSmart());
}

void MoleculeLayoutGraphSmart::flipped()
{
}

void MoleculeLayoutGraphSmart::makeLayoutSubgraph(MoleculeLayoutGraph& graph, Filter& filter)
{
    makeLayoutSubgraph(graph, filter, nullptr);
}

void MoleculeLayoutGraphSmart::makeLayoutSubgraph(MoleculeLayoutGraph& graph, Filter& vertex_filter, Filter* edge_filter)
{
    const int* mapping = nullptr;
    BaseMolecule* molecule = graph.getMolecule(&mapping);
    const int mappingSize = graph.getEdgeMappingSize();
    // Only a pointer is kept, so the parent must outlive each use of it through this subgraph.
    _parent_graph = &graph;

    Array<int> vertices;
    Array<int> vertexMapping;
    vertex_filter.collectGraphVertices(graph, vertices);

    clear();
    if (edge_filter != nullptr)
    {
        Array<int> edges;
        edge_filter->collectGraphEdges(graph, edges);
        makeSubgraph(graph, vertices, &vertexMapping, &edges, nullptr);
    }
    else
        makeSubgraph(graph, vertices, &vertexMapping);
    reserveRecords();
    // The parent's molecule and edge mapping are borrowed for the same layout call.
    _molecule = molecule;
    _molecule_edge_mapping = mapping;
    _molecule_edge_mapping_size = mappingSize;

    for (int i = 0; i < vertices.size(); i++)
    {
        const int parent = vertices[i];
        const LayoutVertex& source = graph.getLayoutVertex(parent);
        LayoutVertex record;
        // ext_idx names the vertex one level up, in the parent, while orig_idx is handed down
        // unchanged through nested subgraphs.
        record.ext_idx = parent;
        record.orig_idx = source.orig_idx;
        record.type = source.type;
        record.morgan_code = source.morgan_code;
        record.pos = source.pos;
        registerLayoutVertex(vertexMapping.at(parent), record);
    }
    for (int e = edgeBegin(); e != edgeEnd(); e = edgeNext(e))
    {
        const Edge& edge = getEdge(e);
        // vertices leads from a subgraph index back to the parent's, the reverse of vertexMapping,
        // so the parent edge is found by its two ends.
        const int parentEdge = graph.findEdgeIndex(vertices.at(edge.beg), vertices.at(edge.end));
        const LayoutEdge& source = graph.getLayoutEdge(parentEdge);
        LayoutEdge record;
        record.ext_idx = parentEdge;
        record.orig_idx = source.orig_idx;
        record.type = source.type;
        registerLayoutEdge(e, record);
    }

    _edge_group.clear();
    // Every edge starts with group -1, meaning not drawn yet, and the array is sized to edgeEnd()
    // so that edge indices can address it directly.
    _edge_group.expandFill(edgeEnd(), -1);
    _edge_group_count = 0;
}

void MoleculeLayoutGraphSmart::layout(BaseMolecule& molecule, float bond_length, const Filter* filter,
                                      bool respect_existing, const Vec2f* spacing)
{
    // The simple drawing is only a fallback for a free layout of a whole graph whose clone
    // keeps every vertex and edge index (so its records still name the same atoms and bonds).
    const bool may_fall_back = filter == nullptr && !respect_existing && !keep_fixed_layout;
    MoleculeLayoutGraphSimple simple;
    Array<int> mapping;
    bool same_indices = false;
    if (may_fall_back)
    {
        // The clone is taken before the base layout runs, so the simple drawing starts from the
        // untouched graph.
        simple.cloneLayoutGraph(*this, &mapping);
        same_indices = simple.vertexEnd() == vertexEnd() && simple.edgeEnd() == edgeEnd();
        // A graph with gaps in its numbering fails here: if vertices 0, 1 and 3 are cloned as 0, 1
        // and 2, vertex 3 no longer maps to itself and the fallback is dropped.
        for (int v = vertexBegin(); v != vertexEnd() && same_indices; v = vertexNext(v))
            same_indices = mapping.at(v) == v;
        for (int e = edgeBegin(); e != edgeEnd() && same_indices; e = edgeNext(e))
            same_indices = simple.findEdgeIndex(getEdge(e).beg, getEdge(e).end) == e;
        simple.iteration_limit = iteration_limit;
        simple.orientation_mode = orientation_mode;
        simple.use_existing_direction = use_existing_direction;
        simple.keep_fixed_layout = keep_fixed_layout;
        simple.haptic_bond_multiplier = haptic_bond_multiplier;
        simple.cancellation_handler = cancellation_handler;
        simple.ring_drawings = ring_drawings;
    }

    MoleculeLayoutGraph::layout(molecule, bond_length, filter, respect_existing, spacing);
    if (!may_fall_back || !same_indices)
        return;
    const int faults = _drawingFaults(*this, bond_length);
    if (faults == 0)
        return;
    // Lattice drawings of bridged systems and of rings fused into macrocycles can lay atoms
    // on each other where the simple drawing does not.
    simple.layout(molecule, bond_length, filter, respect_existing, spacing);
    // The simple drawing must be strictly better. With 3 faults in each the smart drawing stays;
    // with 2 against 3 it is replaced.
    if (_drawingFaults(simple, bond_length) >= faults)
        return;
    for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
    {
        getPos(v) = simple.getPos(v);
        // Types travel with the positions, because border and interior marks describe the drawing
        // they were made for.
        setVertexType(v, simple.getVertexType(v));
    }
    for (int e = edgeBegin(); e != edgeEnd(); e = edgeNext(e))
        setEdgeType(e, simple.getEdgeType(e));
}
