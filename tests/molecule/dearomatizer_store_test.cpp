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
