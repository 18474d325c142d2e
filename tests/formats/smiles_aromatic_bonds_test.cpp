// Bonds written without a symbol between lower-case atoms: which become aromatic (those on
// a ring made only of lower-case atoms) and which single, over fused, spiro, bridged and
// linked ring systems; aromatic SMILES that the writer makes reads back with the same
// aromatic bonds; and long SMARTS branch runs load in linear time.
#include <gtest/gtest.h>

#include <string>

#include "base/buffer_scanner.h"
#include "base/string_output.h"
#include "formats/canonical_smiles_saver.h"
#include "formats/smiles_loader.h"
#include "molecule/aromaticity_options.h"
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
        // The basis rings both pass through the CH2 bridge; the ten-ring of lower-case
        // atoms around them is aromatic all the same.
        {"c1cccc2cccc(c1)C2", 10, 2},
        {"ClC1(Cl)c2ccccc1cccc2", 10, 4},
        {"Cc1ccc(C)c2Cc1c(C)ccc2C", 10, 6},
        {"C1C23c4ccc2ccc2ccccc(cc4)C321", 14, 7},
        {"CC12c3ccc1cccc1ccc(ccc3)C21CCCCC12c3ccc1cccc1ccc(ccc3)C21C", 28, 17},
        // A bond between two lower-case atoms that closes no ring of them stays single.
        {"c1ccc2c(c1)Cc1ccccc12", 12, 3},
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

// Bridged annulenes that the aromatizer perceives aromatic along a perimeter that no basis
// ring follows: their canonical SMILES must read back with every aromatic bond.
TEST(SmilesAromaticBonds, ReadsBackTheWritersAromaticPerimeters)
{
    struct Case
    {
        const char* smiles;
        int aromatic;
    } cases[] = {
        {"ClC1(Cl)C2=CC=CC=C1C=CC=C2", 10},
        {"FC1C2=CC=CC=C1C=CC=C2", 10},
        {"CC1=C2CC(=C(C)C=C1)C(C)=CC=C2C", 10},
        {"C1=CC2=CC=C3C=CC4=CC=C(C=C1)C21CC341", 14},
        {"CC12C3=CC=CC4=CC=C(C=CC=C1C=C3)C42CCCCC12C3=CC=CC4=CC=C(C=CC=C1C=C3)C42C", 28},
        {"C1=CC=C2C=CC=CC(=C1)C2", 10},
    };
    auto aromaticBonds = [](const Molecule& mol) {
        int n = 0;
        for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
            n += mol.getBondOrder(e) == 4 ? 1 : 0;
        return n;
    };
    // Atoms are renumbered by the writer: compare the molecule's hydrogen total.
    auto hydrogens = [](Molecule& mol) {
        int n = 0;
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
            n += mol.getImplicitH(v);
        return n;
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        BufferScanner scanner(c.smiles);
        SmilesLoader loader(scanner);
        loader.loadMolecule(mol);
        mol.aromatize(AromaticityOptions());
        ASSERT_EQ(c.aromatic, aromaticBonds(mol)) << c.smiles;

        std::string text;
        StringOutput out(text);
        CanonicalSmilesSaver saver(out);
        saver.saveMolecule(mol);

        Molecule again;
        BufferScanner again_scanner(text.c_str());
        SmilesLoader again_loader(again_scanner);
        again_loader.loadMolecule(again);
        EXPECT_EQ(c.aromatic, aromaticBonds(again)) << c.smiles << " written as " << text;
        EXPECT_EQ(hydrogens(mol), hydrogens(again)) << c.smiles << " written as " << text;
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

// Query bonds between aromatic atoms: ":" is aromatic; in SMARTS a bond written without a
// symbol between two atoms that may be aromatic is single or aromatic; in a SMILES query it
// becomes aromatic on a ring of lower-case atoms and single elsewhere.
TEST(SmilesAromaticBonds, QueryBondsBetweenAromaticAtoms)
{
    struct Case
    {
        const char* text;
        bool smarts;
        const char* bonds; // one letter per bond in index order: s single, a aromatic, e either
    } cases[] = {
        {"c:c", true, "a"},
        {"c:c", false, "a"},
        {"c1:c:c:c:c:c1", true, "aaaaae"},
        {"c1:c:c:c:c:c1", false, "aaaaaa"},
        {"c1ccccc1", true, "eeeeee"},
        {"c1ccccc1", false, "aaaaaa"},
        {"[#6]:c", true, "a"},
        {"[#6]1:[#6]:[#6]:[#6]:[#6]:[#6]:1", true, "aaaaaa"},
        {"cc", true, "e"},
        {"cc", false, "s"},
        {"c:1ccccc:1", true, "eeeeea"},
        {"c:1ccccc1", false, "aaaaaa"},
        {"c1ccccc1C:C", true, "eeeeeesa"},
        {"Cc", true, "s"},
        {"[cH]:[cH]", true, "a"},
        {"c1cccc2cccc(c1)C2", false, "aaaaaaaaaass"},
    };
    for (const Case& c : cases)
    {
        QueryMolecule mol;
        BufferScanner scanner(c.text);
        SmilesLoader loader(scanner);
        if (c.smarts)
            loader.loadSMARTS(mol);
        else
            loader.loadQueryMolecule(mol);
        std::string kinds;
        for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
        {
            const bool single = mol.possibleBondOrder(e, 1);
            const bool aromatic = mol.possibleBondOrder(e, 4);
            kinds += single && aromatic ? 'e' : single ? 's' : aromatic ? 'a' : '?';
        }
        EXPECT_EQ(std::string(c.bonds), kinds) << c.text << (c.smarts ? " as SMARTS" : " as SMILES query");
    }
}
