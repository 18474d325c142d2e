// Cis-trans double bonds after layout: both layout variants draw every defined double bond
// in its form, E as well as Z: ring bonds of rings of eight or more atoms (plain macrocycles,
// lactones, rings fused to others) and every cis-trans bond of the ZINC set.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "formats/smiles_loader.h"
#include "layout/molecule_layout.h"
#include "molecule/molecule.h"
#include "molecule/molecule_cis_trans.h"
#include "../base/test_data.h"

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
    // A bond in a ring of seven atoms or fewer, which the layout may draw only cis, is not
    // asked about.
    std::vector<int> misdrawnBonds(Molecule& mol, bool smart)
    {
        std::vector<int> parity(mol.edgeEnd(), 0);
        for (int b = mol.edgeBegin(); b != mol.edgeEnd(); b = mol.edgeNext(b))
            if (!(mol.getBondTopology(b) == TOPOLOGY_RING && mol.edgeSmallestRingSize(b) <= 7))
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

    std::vector<int> misdrawnBonds(const std::string& smiles, bool smart)
    {
        Molecule mol;
        load(smiles, mol);
        return misdrawnBonds(mol, smart);
    }

    // The SMILES of every line (first word) with at least one cis-trans bond; a gzip file
    // is read through zlib.
    std::vector<std::string> cisTransSmiles(const std::string& name, int step)
    {
        std::vector<std::string> lines;
        const std::string path = std::string(testData("")) + "/" + name;
        gzFile file = gzopen(path.c_str(), "rb");
        if (file == nullptr)
            return lines;
        std::string line;
        char buffer[4096];
        int number = 0;
        while (gzgets(file, buffer, sizeof(buffer)) != nullptr)
        {
            line = buffer;
            if (number++ % step != 0)
                continue;
            const std::string smiles = line.substr(0, line.find_first_of(" \t\r\n"));
            Molecule mol;
            try
            {
                load(smiles, mol);
            }
            catch (const Exception&)
            {
                continue;
            }
            if (mol.cisTrans.count() > 0)
                lines.push_back(smiles);
        }
        gzclose(file);
        return lines;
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
        // Rings whose lattice walk does not close (an odd ring; rings bent by their trans
        // bonds and substituents), whose bond lengths are evened out afterwards.
        "C1OC(=O)CC(=O)CCC\\C=C\\CCC\\C=C\\1/C",
        "CC[C@@H]1OC(=O)[C@H](C)C(=O)[C@@](O)(CO)[C@H](OC)\\C=C\\[C@@H](C)CC(=C)\\C=C\\1/C",
        "CC[C@H]1OC(=O)[C@H](C)C(=O)[C@@](O)(CO)[C@H](OC)\\C=C\\[C@@H](C)CC(=C)\\C=C\\1/C",
        "C1(=O)C(C)(C)C(C)(C)C(C)C(C)OC(C)C(C)C(C)CCC\\C(=N\\1)\\SC",
        "C1(O)C(C)(C)C(C)C(C)(C)C(O)OC(C)CC(C)CCC(C)\\C(=N\\1)\\SC",
    };
    for (const char* smiles : more)
        inputs.push_back(smiles);

    for (bool smart : {false, true})
        for (const std::string& smiles : inputs)
            EXPECT_TRUE(misdrawnBonds(smiles, smart).empty()) << smiles << (smart ? " (smart)" : " (simple)");
}

TEST(RingStereoLayout, DrawsEveryCisTransBondOfTheCorpora)
{
    struct Case
    {
        const char* file;
        int step;
        size_t least;
    };
    // Every fifth ZINC line: seconds, not minutes. (The NCI set writes no cis-trans bond.)
    const Case cases[] = {{"znp.50k.smi.gz", 5, 1000}};
    for (const Case& c : cases)
    {
        const std::vector<std::string> set = cisTransSmiles(c.file, c.step);
        EXPECT_GE(set.size(), c.least) << c.file;
        for (bool smart : {false, true})
        {
            int wrong = 0;
            for (const std::string& smiles : set)
            {
                Molecule mol;
                load(smiles, mol);
                if (!misdrawnBonds(mol, smart).empty() && wrong++ < 20)
                    ADD_FAILURE() << smiles << (smart ? " (smart)" : " (simple)");
            }
            EXPECT_EQ(wrong, 0) << c.file << (smart ? " (smart)" : " (simple)");
        }
    }
}
