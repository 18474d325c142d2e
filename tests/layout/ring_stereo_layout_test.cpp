// Cis-trans double bonds in rings after layout: both layout variants draw every defined
// ring double bond of a ring of eight or more atoms in its form, E as well as Z, in plain
// macrocycles, lactones and rings fused to others.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "formats/smiles_loader.h"
#include "layout/molecule_layout.h"
#include "molecule/molecule.h"
#include "molecule/molecule_cis_trans.h"

using namespace velmor;

namespace
{
    void load(const std::string& smiles, Molecule& mol)
    {
        BufferScanner scanner(smiles.c_str());
        SmilesLoader loader(scanner);
        loader.loadMolecule(mol);
    }

    // The bonds whose drawn geometry differs from the parity they held before the layout.
    std::vector<int> misdrawnBonds(const std::string& smiles, bool smart)
    {
        Molecule mol;
        load(smiles, mol);
        std::vector<int> parity(mol.edgeEnd(), 0);
        for (int b = mol.edgeBegin(); b != mol.edgeEnd(); b = mol.edgeNext(b))
            parity[b] = mol.cisTrans.getParity(b);
        MoleculeLayout layout(mol, smart);
        layout.make();
        std::vector<int> wrong;
        for (int b = mol.edgeBegin(); b != mol.edgeEnd(); b = mol.edgeNext(b))
        {
            if (parity[b] == 0)
                continue;
            const int* s = mol.cisTrans.getSubstituents(b);
            const Edge& edge = mol.getEdge(b);
            const int side = MoleculeCisTrans::sameside(mol.getAtomXyz(edge.beg), mol.getAtomXyz(edge.end),
                                                        mol.getAtomXyz(s[0]), mol.getAtomXyz(s[2]));
            const int drawn = side == 1 ? MoleculeCisTrans::CIS : side == -1 ? MoleculeCisTrans::TRANS : 0;
            if (drawn != parity[b])
                wrong.push_back(b);
        }
        return wrong;
    }

    // A ring of n carbons with one double bond, E (trans) or Z (cis).
    std::string macrocycle(int n, bool trans)
    {
        const int before = (n - 3) / 2;
        const int after = n - 3 - before;
        return "C1" + std::string(before, 'C') + (trans ? "/C=C/" : "/C=C\\") + std::string(after, 'C') + "1";
    }
}

TEST(RingStereoLayout, DrawsEveryMacrocycleDoubleBondInItsForm)
{
    std::vector<std::string> inputs;
    for (int n = 8; n <= 20; n++)
        for (bool trans : {true, false})
            inputs.push_back(macrocycle(n, trans));
    const char* const more[] = {
        "O=C1CCCCC/C=C/CCCCCO1",
        "O=C1CCCCC/C=C\\CCCCCO1",
        // Two ring double bonds, E and Z, and two E.
        "C1CCC/C=C/CCCC/C=C\\CCCC1",
        "C1CCC/C=C/CCCCCC/C=C/CCC1",
        // A macrocycle fused to a benzene ring and one carrying substituents.
        "C1CCCC/C=C/CCCCc2ccccc21",
        "CC1CCCC/C=C/CCC(O)CCC1",
        "C/C1=C\\CCCCCCCCC1",
    };
    for (const char* smiles : more)
        inputs.push_back(smiles);

    for (bool smart : {false, true})
        for (const std::string& smiles : inputs)
            EXPECT_TRUE(misdrawnBonds(smiles, smart).empty()) << smiles << (smart ? " (smart)" : " (simple)");
}
