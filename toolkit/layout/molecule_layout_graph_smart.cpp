#include "layout/molecule_layout_graph_smart.h"

#include "graph/filter.h"

using namespace velmor;

MoleculeLayoutGraphSmart::MoleculeLayoutGraphSmart() : _edge_group_count(0), _parent_graph(nullptr)
{
}

MoleculeLayoutGraphSmart::~MoleculeLayoutGraphSmart() = default;

void MoleculeLayoutGraphSmart::clear()
{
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
    // The parent's molecule and edge mapping are borrowed for the same layout call.
    _molecule = molecule;
    _molecule_edge_mapping = mapping;
    _molecule_edge_mapping_size = mappingSize;

    for (int i = 0; i < vertices.size(); i++)
    {
        const int parent = vertices[i];
        const LayoutVertex& source = graph.getLayoutVertex(parent);
        LayoutVertex record;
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
        const int parentEdge = graph.findEdgeIndex(vertices.at(edge.beg), vertices.at(edge.end));
        const LayoutEdge& source = graph.getLayoutEdge(parentEdge);
        LayoutEdge record;
        record.ext_idx = parentEdge;
        record.orig_idx = source.orig_idx;
        record.type = source.type;
        registerLayoutEdge(e, record);
    }

    _edge_group.clear();
    _edge_group.expandFill(edgeEnd(), -1);
    _edge_group_count = 0;
}
