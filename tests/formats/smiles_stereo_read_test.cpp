// Stereo marks read from SMILES: tetrahedral centres with implicit hydrogens and lone
// pairs, cis-trans bonds in chains, conjugated and ring systems, and allenes.

#include <gtest/gtest.h>

#include <string>

#include "base/buffer_scanner.h"
#include "formats/smiles_loader.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    void load(const char* smiles, Molecule& mol)
    {
        BufferScanner scanner(smiles);
        SmilesLoader loader(scanner);
        loader.loadMolecule(mol);
    }

    std::string pyramidText(Molecule& mol, int atom)
    {
        const int* p = mol.stereocenters.getPyramid(atom);
        if (p == nullptr)
            return "none";
        return std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2]) + "," +
               std::to_string(p[3]);
    }
}

TEST(SmilesStereoRead, BuildsTetrahedralPyramidsInTextOrder)
{
    struct Case
    {
        const char* smiles;
        int atom;
        const char* pyramid;
    };
    const Case cases[] = {
        // Four written neighbours: the text order rotated by one.
        {"F[C@](Cl)(Br)I", 1, "2,3,4,0"},
        {"F[C@@](Cl)(Br)I", 1, "3,2,4,0"},
        // The bracket hydrogen takes the place after the atom the centre is reached from.
        {"F[C@H](Cl)Br", 1, "3,2,0,-1"},
        {"[C@H](F)(Cl)Br", 0, "1,2,3,-1"},
        // A sulfoxide reads its lone pair in the implicit place.
        {"C[S@](=O)CC", 1, "3,2,0,-1"},
        // Inside an aromatic ring: a thiophenium's lone pair, and a cyclophosphazene
        // phosphorus whose ring closure comes before its branch.
        {"C[s@+]1ccc(C)c1", 1, "2,6,0,-1"},
        {"N[p@@]1(Cl)n[p@@](N)(Cl)np(n1)(N2CC2)N3CC3", 1, "2,9,3,0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.smiles);
        Molecule mol;
        load(c.smiles, mol);
        EXPECT_EQ(std::string(c.pyramid), pyramidText(mol, c.atom));
    }
}

TEST(SmilesStereoRead, ReadsAlleneCentres)
{
    struct Case
    {
        const char* smiles;
        int parity;
    };
    // Swapping the written order of one end flips the parity.
    const Case cases[] = {{"CC=[C@]=CC", 1}, {"CC=[C@@]=CC", 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.smiles);
        Molecule mol;
        load(c.smiles, mol);
        ASSERT_EQ(1, mol.alleneStereo.size());
        int atom, left, right, subst[4], parity;
        mol.alleneStereo.get(mol.alleneStereo.begin(), atom, left, right, subst, parity);
        EXPECT_EQ(c.parity, parity);
    }
}

TEST(SmilesStereoRead, ReadsCisTransParities)
{
    struct Case
    {
        const char* smiles;
        int bond;
        int parity;
    };
    const Case cases[] = {
        {"F/C=C/F", 1, 2},
        {"F/C=C\\F", 1, 1},
        {"F\\C=C\\F", 1, 2},
        {"C(/F)=C/F", 1, 1},
        // Conjugated: the middle single bond's mark serves both double bonds.
        {"C/C=C/C=C/C", 1, 2},
        {"C/C=C/C=C/C", 3, 2},
        {"C/C=C\\C=C/C", 3, 1},
        // Ring closure carrying the mark.
        {"C/1=C/CCCCCCC1", 0, 0},
        {"FC=CF", 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.smiles);
        Molecule mol;
        load(c.smiles, mol);
        EXPECT_EQ(c.parity, mol.cisTrans.getParity(c.bond));
    }
}

TEST(SmilesStereoRead, RefusesImpossibleChirality)
{
    struct Case
    {
        const char* smiles;
        const char* message;
    };
    const Case cases[] = {
        {"C[C@H2]C", "SMILES loader: chirality on atom 1 makes no sense"},
        {"[C@]C", "SMILES loader: only 1 bonds for chiral atom 0"},
        // Aromatic carbon is planar.
        {"F[c@]1ccccc1", "SMILES loader: chirality not possible on atom #1"},
        {"C[c@@H]1ccccc1", "SMILES loader: chirality not possible on atom #1"},
        // Classes beyond tetrahedral and allene centres are named where the atom cannot
        // be read as one of those.
        {"[Pt@SP1](Cl)(Cl)(N)N", "SMILES loader: chirality @SP1 (square planar) on atom #0 is not supported"},
        {"N[Pt@SP3](Cl)Cl", "SMILES loader: chirality @SP3 (square planar) on atom #1 is not supported"},
        {"S[As@TB1](F)(Cl)(Br)N", "SMILES loader: chirality @TB1 (trigonal bipyramidal) on atom #1 is not supported"},
        {"C[Co@OH25](F)(Cl)(Br)(I)S", "SMILES loader: chirality @OH25 (octahedral) on atom #1 is not supported"},
        {"C[Fe@OH2]C", "SMILES loader: chirality @OH2 (octahedral) on atom #1 is not supported"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.smiles);
        std::string message;
        try
        {
            Molecule mol;
            load(c.smiles, mol);
        }
        catch (const Exception& e)
        {
            message = e.message();
        }
        EXPECT_EQ(std::string(c.message), message);

        BufferScanner scanner(c.smiles);
        SmilesLoader loader(scanner);
        loader.stereocenters_options.ignore_errors = true;
        Molecule mol;
        EXPECT_NO_THROW(loader.loadMolecule(mol));
        EXPECT_EQ(0, mol.stereocenters.size());
    }
}
