// A molecule read from SMILES and the smart layout graph over all of it, as the smart
// layout tests set up a ring system to draw; each test adds the edge groups it needs.
#pragma once

#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "formats/smiles_loader.h"
#include "layout/molecule_layout_graph_smart.h"
#include "molecule/molecule.h"

namespace layout_test
{
    inline void fromSmiles(const std::string& smiles, velmor::Molecule& mol)
    {
        velmor::BufferScanner scanner(smiles.c_str());
        velmor::SmilesLoader loader(scanner);
        loader.loadMolecule(mol);
    }

    // The graph's edges map one to one onto the molecule's.
    struct SmartComponent
    {
        explicit SmartComponent(velmor::Molecule& mol)
        {
            graph.makeOnGraph(mol);
            for (int e = 0; e < mol.edgeEnd(); e++)
                identity.push_back(e);
            graph.setMolecule(&mol, identity.data(), (int)identity.size());
        }

        velmor::MoleculeLayoutGraphSmart graph;
        std::vector<int> identity;
    };
}
