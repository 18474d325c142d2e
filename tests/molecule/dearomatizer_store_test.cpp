// A working molecule lent to the dearomatization from one molecule to the next: the same
// Kekule structures as without it, and the molecule handed back each time.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "mini_smiles.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "molecule/molecule_dearomatizer.h"

using namespace velmor;

namespace
{
    std::string bondOrders(Molecule& mol)
    {
        std::string text;
        for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
            text += std::to_string(mol.getBondOrder(e));
        return text;
    }
}

TEST(DearomatizerStore, LentWorkingMoleculeGivesTheSameStructures)
{
    struct Case
    {
        const char* smiles;
    };
    // Each needs the re-aromatization check in a working molecule, one after the other in it.
    const Case cases[] = {
        {"O=C1:C:C:C:C:[NH]:1"},
        {"C1:C:C:C2:C:C:C:C:C:2:C:1"},
        {"C1:C:C:C:C:1"},
        {"O=C1:N:C:N:C2:C:1:N:C:[NH]:2"},
        {"C1:C:C:C:C:C:1"},
        {"O=C1:C:C:C:C:[NH]:1"},
    };
    AromaticityOptions options;
    options.method = 1;
    std::unique_ptr<BaseMolecule> store;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.smiles);
        Molecule plain;
        test::readMiniSmiles(c.smiles, plain);
        Molecule lent;
        test::readMiniSmiles(c.smiles, lent);
        const bool plainResult = MoleculeDearomatizer::dearomatizeMolecule(plain, options);
        EXPECT_EQ(MoleculeDearomatizer::dearomatizeMolecule(lent, options, &store), plainResult);
        EXPECT_EQ(bondOrders(lent), bondOrders(plain));
    }
    EXPECT_NE(store, nullptr);
}

TEST(DearomatizerStore, CarbonylAndCationRingsGetTheVerdictOfTheFullCheck)
{
    struct Case
    {
        const char* smiles;
        int method;
        bool dearomatized;
        const char* orders;
    };
    // A ring carbon whose double bond goes to a terminal oxygen gives the ring no electron
    // under method 1 and stops the ring under method 0, a ring cation with one double bond
    // gives one; rings that reach 4n + 2 pass, the others keep their aromatic bonds.
    const Case cases[] = {
        {"O=C1:C:C:C:C:[NH]:1", 1, true, "2121211"},
        {"O=C1:C:C:C:C:[NH]:1", 0, false, "2444444"},
        {"O=C1:C:C:C:C:N:1C", 1, true, "21212111"},
        {"O=C1:C:C:[NH]:C2:C:C:C:C:C:2:1", 1, true, "212112121211"},
        {"O=C1:C:C:C:C:C:C:1", 1, true, "21212121"},
        {"O=C1:C:C:C:C:1", 1, false, "244444"},
        {"O=C1:[NH]:C(=O):[NH]:C:C:1", 1, true, "21121121"},
        {"O=C1:C:C:C(=O):C:C:1", 1, false, "24442444"},
        {"O=C1:C:C:O:C:C:1", 1, true, "2121121"},
        {"C1:C:C:C:C:C:1C(=O):C", 1, false, "212121124"},
        {"C1:C:C:[NH+]:C:C:1", 0, true, "212121"},
        {"C[N+]1:C:C:C:C:C:1", 1, true, "1212121"},
        {"[NH]1:C:[NH+]:C:C:1", 1, true, "12121"},
        {"C1:C:C:[NH+]:C:1", 1, false, "44444"},
        {"C1:C:C:[N+](C)(C):C:C:1", 1, false, "44411444"},
        {"O=C1:N(C):C(=O):C2:N(C):C:N:C:2:N:1C", 1, true, "211121111212111"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.smiles);
        AromaticityOptions options;
        options.method = c.method;
        Molecule mol;
        test::readMiniSmiles(c.smiles, mol);
        std::unique_ptr<BaseMolecule> store;
        EXPECT_EQ(MoleculeDearomatizer::dearomatizeMolecule(mol, options, &store), c.dearomatized);
        EXPECT_EQ(bondOrders(mol), c.orders);
    }
}
