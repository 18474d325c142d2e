// PatternLayoutSmart: one stored ring template of the smart layout, its query molecule as
// read from the compiled-in Molfile text and the layout graph made on it (vertex i = atom
// i, positions from the file). Owned by PatternLayoutFinder's template list.
#pragma once

#include "layout/molecule_layout_graph_smart.h"
#include "search/query_molecule.h"

namespace velmor
{
    struct PatternLayoutSmart
    {
        // The layout graph is destroyed before the molecule it was made on.
        QueryMolecule query_molecule;
        MoleculeLayoutGraphSmart layout_graph;
    };
}
