// PatternLayoutFinder: draws a ring system of the smart layout from the first stored
// template (smart_template_table) with the same Morgan code and size whose query matches
// it atom by atom and bond by bond. The templates are read once per process.
#pragma once

#include <vector>
#include <memory>

#include "layout/pattern_layout_smart.h"

namespace velmor
{
    class Graph;

    class PatternLayoutFinder
    {
    public:
        // False (graph untouched but for its Morgan codes) when no template matches.
        static bool tryToFindPattern(MoleculeLayoutGraphSmart& layout_graph);

        // The templates in search order, read on first use.
        static const std::vector<std::unique_ptr<PatternLayoutSmart>>& templates();

        static bool _matchPatternAtom(Graph& subgraph, Graph& supergraph, const int* core_sub, int template_atom,
                                      int graph_vertex, void* context);
        static bool _matchPatternBond(Graph& subgraph, Graph& supergraph, int template_bond, int graph_edge,
                                      void* context);

    private:
        static std::vector<std::unique_ptr<PatternLayoutSmart>> _initPatterns();
    };
}
