// Bonds written without a symbol between lower-case atoms: which become aromatic (those on
// a ring of the minimum cycle basis made only of lower-case atoms) and which single, over
// fused, spiro, bridged and linked ring systems; and long SMARTS branch runs load in
// linear time.
#include <gtest/gtest.h>

#include <string>

#include "base/buffer_scanner.h"
#include "formats/smiles_loader.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"

using namespace velmor;

TEST(SmilesAromaticBonds, MarksBondsOnRingsOfLowerCaseAtoms)
{
    struct Case
    {
        const char* smiles;
        int aromatic;
        int single;
    } cases[] = {
        {"c1ccccc1", 6, 0},
        {"c1ccc2ccccc2c1", 11, 0},
        {"c1ccc2c(c1)CCCC2", 6, 5},
        {"c1ccc2c(c1)OCO2", 6, 4},
        {"c1ccccc1-c1ccccc1", 12, 1},
        {"c1ccccc1c1ccccc1", 12, 1},
        {"c1ccc2c(c1)C1(CC1)c1ccccc21", 12, 6},
        {"c1cc2cccc3c2c(c1)CC3", 11, 3},
        // The basis rings both pass through the CH2 bridge: the ten-ring of lower-case
        // atoms around them is not a basis ring.
        {"c1cccc2cccc(c1)C2", 0, 12},
        {"c1cc=cc1", 4, 0},
        {"cc", 0, 1},
        {"c1ccccc1C1CCCCC1", 6, 7},
        {"C1CCc2ccccc2C1c1ccncc1", 12, 6},
        {"c1ccc2c(c1)[nH]c1ccccc12", 15, 0},
        {"c12ccccc1cccc2", 11, 0},
        {"c1ccc2cc3ccccc3cc2c1", 16, 0},
        {"c1cc2ccc1CCc1ccc(cc1)CC2", 12, 6},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        BufferScanner scanner(c.smiles);
        SmilesLoader loader(scanner);
        loader.loadMolecule(mol);
        int aromatic = 0;
        int single = 0;
        for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
        {
            aromatic += mol.getBondOrder(e) == 4 ? 1 : 0;
            single += mol.getBondOrder(e) == 1 ? 1 : 0;
        }
        EXPECT_EQ(c.aromatic, aromatic) << c.smiles;
        EXPECT_EQ(c.single, single) << c.smiles;
    }
}

TEST(SmilesAromaticBonds, LongBranchRunsLoad)
{
    // Nested branches C(C(C...)) and a star C(C)(C)(C)...: each used to cost time
    // quadratic in the run (growing the query's tree arrays by one slot, and scanning
    // the star's neighbour list for every new bond).
    struct Case
    {
        bool nested;
        int branches;
    } cases[] = {{true, 10000}, {false, 10000}};
    for (const Case& c : cases)
    {
        std::string text = "C";
        for (int i = 0; i < c.branches; i++)
            text += c.nested ? "(C" : "(C)";
        if (c.nested)
            text += std::string(c.branches, ')');
        QueryMolecule mol;
        BufferScanner scanner(text.c_str());
        SmilesLoader loader(scanner);
        loader.loadSMARTS(mol);
        EXPECT_EQ(c.branches + 1, mol.vertexCount()) << c.nested;
        EXPECT_EQ(c.branches, mol.edgeCount()) << c.nested;
    }
}
