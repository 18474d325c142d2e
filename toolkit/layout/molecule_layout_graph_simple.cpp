/*
 * Supplies a concrete layout graph that can create empty instances of itself and fill itself with
 * a filtered part of another graph, carrying over types, codes and fixed flags. It also gives
 * access to the shared layout patterns and an ordering for comparing a graph with one of them.
 */
#include "layout/molecule_layout_graph_simple.h"

#include "graph/filter.h"
#include "layout/layout_pattern_holder.h"
#include "layout/morgan_code_builder.h"
#include "layout/pattern_layout.h"

using namespace velmor;

MoleculeLayoutGraphSimple::MoleculeLayoutGraphSimple() = default;

MoleculeLayoutGraphSimple::~MoleculeLayoutGraphSimple() = default;

std::unique_ptr<MoleculeLayoutGraph> MoleculeLayoutGraphSimple::getInstance() const
{
    return std::unique_ptr<MoleculeLayoutGraph>(new MoleculeLayoutGraphSimple());
}

void MoleculeLayoutGraphSimple::flipped()
{
    _flipped = true;
}

void MoleculeLayoutGraphSimple::makeLayoutSubgraph(MoleculeLayoutGraph& graph, Filter& filter)
{
    Array<int> vertices;
    Array<int> mapping;
    filter.collectGraphVertices(graph, vertices);

    clear();
    makeSubgraph(graph, vertices, &mapping);
    // Room for the records must follow the subgraph, whose size it depends on, and come before the
    // records are registered.
    reserveRecords();

    for (int i = 0; i < vertices.size(); i++)
    {
        const int parent = vertices[i];
        const LayoutVertex& source = graph.getLayoutVertex(parent);
        LayoutVertex record;
        record.ext_idx = parent;
        record.type = source.type;
        record.morgan_code = source.morgan_code;
        registerLayoutVertex(mapping.at(parent), record);
    }
    for (int e = edgeBegin(); e != edgeEnd(); e = edgeNext(e))
    {
        const Edge& edge = getEdge(e);
        // Relies on subgraph vertex i being vertices[i]: with vertices {4, 7, 9}, the edge 0-2 is
        // looked up as 4-9 in the parent.
        const int parentEdge = graph.findEdgeIndex(vertices.at(edge.beg), vertices.at(edge.end));
        LayoutEdge record;
        record.ext_idx = parentEdge;
        record.type = graph.getEdgeType(parentEdge);
        registerLayoutEdge(e, record);
    }

    const Array<int>& parentFixed = graph.fixedVertices();
    if (parentFixed.size() > 0)
    {
        _fixed_vertices.clear();
        _fixed_vertices.expandFill(vertices.size(), 0);
        // Vertices beyond the end of the parent's flags stay at 0, not fixed.
        for (int i = 0; i < vertices.size(); i++)
            if (vertices[i] < parentFixed.size())
                _fixed_vertices[mapping.at(vertices[i])] = parentFixed[vertices[i]];
    }
}

const PtrArray<PatternLayout>& MoleculeLayoutGraphSimple::getPatterns()
{
    // Built on the first call and shared by all instances afterwards, so the returned reference
    // stays valid between calls.
    static const LayoutPatternHolder holder;
    return holder.patterns();
}

int MoleculeLayoutGraphSimple::_pattern_cmp2(const PatternLayout& p, int n_v, int n_e, long morgan_code)
{
    const int diff = MorganCodeBuilder::wrapSub(static_cast<int>(morgan_code), p.morganCode());
    if (diff != 0)
        return diff;
    // Size differences can cancel out: 6 vertices and 6 edges against 5 and 7 sum to 0, and the
    // vertex count then decides with 1. Zero is returned only if code and both counts agree.
    const int sizes = (n_v - p.vertexCount()) + (n_e - p.edgeCount());
    if (sizes != 0)
        return sizes;
    if (n_v != p.vertexCount())
        return n_v - p.vertexCount();
    return n_e - p.edgeCount();
}
