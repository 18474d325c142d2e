#include "layout/attachment_layout.h"
#include "layout/molecule_layout_graph_simple.h"
#include "layout/molecule_layout_graph_smart.h"

using namespace velmor;

void MoleculeLayoutGraphSmart::_assignRelativeCoordinates(int& fixed_component, const MoleculeLayoutGraph& supergraph)
{
    if (isSingleEdge())
    {
        _assignRelativeSingleEdge(fixed_component, supergraph);
        return;
    }
    for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
        getPos(v) = supergraph.getPos(getVertexExtIdx(v));

    // The simple drawing runs on a copy whose records point at this graph's vertices.
    MoleculeLayoutGraphSimple simple;
    Array<int> mapping;
    simple.cloneLayoutGraph(*this, &mapping);
    simple.use_existing_direction = use_existing_direction;
    simple.keep_fixed_layout = keep_fixed_layout;
    simple.cancellation_handler = cancellation_handler;
    simple._assignRelativeCoordinates(fixed_component, *this);
    Array<int> back;
    back.expandFill(vertexEnd(), -1);
    for (int v = vertexBegin(); v != vertexEnd(); v = vertexNext(v))
        back[v] = mapping.at(v);
    simple.copyLayoutTo(*this, back);
    _first_vertex_idx = simple.firstVertexIdx() >= 0 ? simple.getVertexExtIdx(simple.firstVertexIdx()) : vertexBegin();
}

void MoleculeLayoutGraphSmart::_layout_component(BiconnectedDecomposer& dec, PtrArray<MoleculeLayoutGraph>& components,
                                                 Array<int>& parent_component, Array<int>& fixed_components,
                                                 int vertex)
{
    AttachmentLayoutSmart att(dec, components, parent_component, *this, vertex);
    AttachmentSearch search(att, fixed_components);
    search.run();
    att.copyElementTypes();
}
