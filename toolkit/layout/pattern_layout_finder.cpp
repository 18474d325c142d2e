/*
 * Draws a ring system by copying the coordinates of a stored template with the same structure.
 * tryToFindPattern() narrows the list by Morgan code and size, then runs an embedding search with
 * the two match callbacks and writes the shifted template positions through the mapping it gets
 * back. The template list is built by _initPatterns() on first use and shared by the whole
 * process, so searches against it run one at a time under a mutex.
 */
#include "layout/pattern_layout_finder.h"

#include <mutex>

#include "base/buffer_scanner.h"
#include "base/profiling_system.h"
#include "formats/molfile_loader.h"
#include "graph/embedding_enumerator.h"
#include "layout/smart_template_table.h"
#include "search/molecule_substructure_matcher.h"

using namespace velmor;

namespace
{
    const unsigned int ALL_MATCH_FLAGS = 0xFFFFFFFFu;

    // Guards every embedding search against a template (the shared template molecules keep
    // per-search state in their query trees).
    std::mutex& searchMutex()
    {
        // Created on the first call, so the mutex is ready even for a search that runs during
        // static initialisation.
        static std::mutex mutex;
        return mutex;
    }
}

// Runs inside the initialisation of the static in templates(). If a template throws while loading,
// that static stays uninitialised and the next call to templates() starts over from an empty list.
std::vector<std::unique_ptr<PatternLayoutSmart>> PatternLayoutFinder::_initPatterns()
{
    VELMOR_PROFILING_TIMER(init_timer, "layout.init-patterns");
    std::vector<std::unique_ptr<PatternLayoutSmart>> list;
    list.reserve(smart_templates::count());
    for (int i = 0; i < smart_templates::count(); i++)
    {
        // One heap object per template keeps the layout graph and the molecule it is made on at a
        // fixed address when the list is handed over.
        list.push_back(std::make_unique<PatternLayoutSmart>());
        PatternLayoutSmart& pattern = *list.back();
        BufferScanner scanner(smart_templates::text(i));
        MolfileLoader loader(scanner);
        loader.loadQueryMolecule(pattern.query_molecule);
        pattern.layout_graph.makeOnGraph(pattern.query_molecule);
        for (int v = pattern.layout_graph.vertexBegin(); v != pattern.layout_graph.vertexEnd();
             v = pattern.layout_graph.vertexNext(v))
        {
            const Vec3f& p = pattern.query_molecule.getAtomXyz(v);
            pattern.layout_graph.getPos(v).set(p.x, p.y);
        }
        // Stored here once, so a search has to work out the code of its own graph and nothing
        // else.
        pattern.layout_graph.calcMorganCode();
    }
    return list;
}

const std::vector<std::unique_ptr<PatternLayoutSmart>>& PatternLayoutFinder::templates()
{
    // Function-local static: filled exactly once, also when threads race for it.
    static const std::vector<std::unique_ptr<PatternLayoutSmart>> list = _initPatterns();
    return list;
}

// The layout vertex is translated to its atom in the source molecule first, because the query
// conditions are tested on the molecule. A graph without a molecule, or a vertex with a negative
// original index, matches nothing.
bool PatternLayoutFinder::_matchPatternAtom(Graph& subgraph, Graph&, const int*, int template_atom, int graph_vertex,
                                            void* context)
{
    MoleculeLayoutGraphSmart& graph = *static_cast<MoleculeLayoutGraphSmart*>(context);
    BaseMolecule* molecule = graph.getMolecule();
    const int atom = graph.getVertexOrigIdx(graph_vertex);
    if (molecule == nullptr || atom < 0)
        return false;
    // The cast relies on tryToFindPattern() passing a QueryMolecule to setSubgraph().
    QueryMolecule& query = static_cast<QueryMolecule&>(subgraph);
    return MoleculeSubstructureMatcher::matchQueryAtom(&query.getAtom(template_atom), *molecule, atom, nullptr,
                                                       ALL_MATCH_FLAGS);
}

bool PatternLayoutFinder::_matchPatternBond(Graph& subgraph, Graph&, int template_bond, int graph_edge, void* context)
{
    MoleculeLayoutGraphSmart& graph = *static_cast<MoleculeLayoutGraphSmart*>(context);
    BaseMolecule* molecule = graph.getMolecule();
    const int bond = graph.getEdgeOrigIdx(graph_edge);
    if (molecule == nullptr || bond < 0)
        return false;
    QueryMolecule& query = static_cast<QueryMolecule&>(subgraph);
    return MoleculeSubstructureMatcher::matchQueryBond(&query.getBond(template_bond), *molecule, template_bond, bond,
                                                       nullptr, ALL_MATCH_FLAGS);
}

bool PatternLayoutFinder::tryToFindPattern(MoleculeLayoutGraphSmart& layout_graph)
{
    const auto& list = templates();
    layout_graph.calcMorganCode();
    for (const auto& pattern : list)
    {
        MoleculeLayoutGraphSmart& candidate = pattern->layout_graph;
        // Equal Morgan codes do not prove equal structure, so this is a cheap filter ahead of the
        // search. The equal counts matter later too: an embedding of the whole template then
        // covers every vertex, and none is left without a position.
        if (candidate.getMorganCode() != layout_graph.getMorganCode() ||
            candidate.vertexCount() != layout_graph.vertexCount() || candidate.edgeCount() != layout_graph.edgeCount())
            continue;

        // Taken after the filter, so rejected templates cost no waiting, and held while the
        // mapping is read.
        std::lock_guard<std::mutex> lock(searchMutex());
        VELMOR_PROFILING_TIMER(find_timer, "layout.find-pattern");
        EmbeddingEnumerator enumerator(layout_graph);
        enumerator.setSubgraph(pattern->query_molecule);
        enumerator.vertexMatchCallback = _matchPatternAtom;
        enumerator.edgeMatchCallback = _matchPatternBond;
        enumerator.embeddingCallback = nullptr;
        enumerator.userContext = &layout_graph;
        if (enumerator.process() != 0)
            continue;

        // Indexed by template atom; the value is the layout graph vertex that the atom landed on.
        const int* mapping = enumerator.getSubgraphMapping();
        const int first = layout_graph.vertexBegin();
        QueryMolecule& query = pattern->query_molecule;
        const Vec3f origin = query.getAtomXyz(first);
        for (int j = query.vertexBegin(); j != query.vertexEnd(); j = query.vertexNext(j))
        {
            const Vec3f& p = query.getAtomXyz(j);
            layout_graph.getPos(mapping[j]).set(p.x - origin.x, p.y - origin.y);
        }
        for (int v = layout_graph.vertexBegin(); v != layout_graph.vertexEnd(); v = layout_graph.vertexNext(v))
            layout_graph.setVertexType(v, LAYOUT_DRAWN);
        for (int e = layout_graph.edgeBegin(); e != layout_graph.edgeEnd(); e = layout_graph.edgeNext(e))
            layout_graph.setEdgeType(e, LAYOUT_DRAWN);
        layout_graph.assignFirstVertex(first);
        return true;
    }
    return false;
}
