// The Kekule structure written into a molecule for a while: it reads like a dearomatized copy,
// and the molecule comes back exactly as it was, also after a refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mini_smiles.h"
#include "molecule/aromaticity_options.h"
#include "molecule/dearomatization_exceptions.h"
#include "molecule/molecule.h"
#include "molecule/molecule_kekule_scope.h"

using namespace velmor;

namespace
{
    // The cloned molecule and the scope are given these same options, so a difference in their
    // readings can't come from the settings. Uniqueness is requested because one test expects an
    // ambiguous ring to be refused.
    AromaticityOptions inchiOptions()
    {
        AromaticityOptions options;
        options.method = 1;
        options.dearomatize_check = true;
        options.unique_dearomatization = true;
        return options;
    }

    // What a reader of the molecule sees: per bond its order and cis-trans parity, per atom its
    // aromaticity, hydrogens, radical and valence flags.
    std::string readings(Molecule& mol)
    {
        std::string text;
        // Bonds and atoms are written in index order, so two texts are equal only when both
        // molecules number them alike.
        for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
            text += std::to_string(mol.getBondOrder(e)) + "/" + std::to_string(mol.cisTrans.getParity(e)) + " ";
        text += "|";
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
        {
            // The fallback -1 puts a hydrogen count or radical that can't be determined into the
            // text, so such atoms are compared too instead of ending the test with an exception.
            text += " " + std::to_string(mol.getAtomAromaticity(v)) + "," +
                    std::to_string(mol.getImplicitH_NoThrow(v, -1)) + "," +
                    std::to_string(mol.getAtomRadical_NoThrow(v, -1)) + "," +
                    std::to_string(mol.isExplicitValenceSet(v) ? 1 : 0) + std::to_string(mol.isImplicitHSet(v) ? 1 : 0);
        }
        return text;
    }

    struct Case
    {
        const char* smiles;
    };

    const Case AROMATIC[] = {
        {"C1:C:C:C:C:C:1"},
        {"C1:C:C:N:C:C:1"},
        {"C1:C:C:C:[NH]:1"},
        {"C1:C:C:[NH+]:C:C:1"},
        {"C1:C:C:C:O:1"},
        {"C1:C:C:C2:C:C:C:C:C:2:C:1"},
        {"OC1:C:C:C:C:C:1C=CC"},
        {"O=C1:C:C:C:C:[NH]:1"},
        {"C1:C:C:C:C:C:1.C1:C:C:S:C:1"},
        {"[O-][N+](=O)C1:C:C:C(:C:C:1)C(=O)O"},
        // No Kekule structure passes the check: the bonds stay aromatic.
        {"C1:C:C:C:C:1"},
    };
}

TEST(MoleculeKekuleScope, ReadsLikeADearomatizedCopy)
{
    for (const Case& c : AROMATIC)
    {
        SCOPED_TRACE(c.smiles);
        Molecule mol;
        test::readMiniSmiles(c.smiles, mol);
        ASSERT_TRUE(MoleculeKekuleScope::fits(mol));

        // The clone is made before apply, since the scope writes into mol itself and a later clone
        // would already carry the Kekule bonds.
        Molecule copy;
        copy.clone(mol, nullptr, nullptr);
        const bool copyResult = copy.dearomatize(inchiOptions());

        MoleculeKekuleScope scope;
        // The two results are compared with each other rather than with true, because the list
        // also holds a ring that stays aromatic.
        EXPECT_EQ(scope.apply(mol, inchiOptions()), copyResult);
        EXPECT_EQ(readings(mol), readings(copy));
        scope.restore();
    }
}

TEST(MoleculeKekuleScope, PutsTheMoleculeBackAsItWas)
{
    for (const Case& c : AROMATIC)
    {
        SCOPED_TRACE(c.smiles);
        Molecule mol;
        test::readMiniSmiles(c.smiles, mol);
        Molecule untouched;
        untouched.clone(mol, nullptr, nullptr);
        // The revision is recorded as well as the readings, so a restore that put the bonds back
        // but left the molecule counted as edited would fail.
        const int revision = mol.getEditRevision();
        const bool cisTrans = mol.cisTrans.exists();
        {
            // There is no call to restore in this block: leaving it destroys the scope, and that
            // alone must undo the change.
            MoleculeKekuleScope scope;
            scope.apply(mol, inchiOptions());
            // Reading while the Kekule bonds are in place makes the molecule work out hydrogens
            // and radicals for them. If such values outlived the scope, the last comparison would
            // show it.
            readings(mol);
        }
        EXPECT_EQ(mol.getEditRevision(), revision);
        EXPECT_EQ(mol.cisTrans.exists(), cisTrans);
        EXPECT_EQ(readings(mol), readings(untouched));
    }
}

TEST(MoleculeKekuleScope, RefusedStructureLeavesTheMoleculeAsItWas)
{
    // Imidazole with both nitrogen hydrogens unknown has two Kekule structures.
    Molecule mol;
    test::readMiniSmiles("C1:C:N:C:N:1", mol);
    Molecule untouched;
    untouched.clone(mol, nullptr, nullptr);
    MoleculeKekuleScope scope;
    EXPECT_THROW(scope.apply(mol, inchiOptions()), NonUniqueDearomatizationException);
    // Restoring after a refused apply must be harmless and leave the readings as they were before
    // the call.
    scope.restore();
    EXPECT_EQ(readings(mol), readings(untouched));
}

TEST(MoleculeKekuleScope, FitsOnlyMoleculesACopyWouldReadAlike)
{
    struct FitCase
    {
        const char* smiles;
        bool removeFirstAtom;
        bool datives;
        bool fits;
    };
    const FitCase cases[] = {
        {"C1:C:C:C:C:C:1", false, false, true},
        {"CC1:C:C:C:C:C:1", true, false, false},
        {"C1:C:C:C:C:C:1N", false, true, false},
    };
    for (const FitCase& c : cases)
    {
        SCOPED_TRACE(c.smiles);
        Molecule mol;
        test::readMiniSmiles(c.smiles, mol);
        // Removing the methyl carbon leaves a hole at the start of the atom indices, which is
        // enough for fits to say no.
        if (c.removeFirstAtom)
            mol.removeAtom(mol.vertexBegin());
        if (c.datives)
        {
            const int metal = mol.addAtom(29);
            // The metal was added last, so vertexEnd() - 2 is the atom before it, the nitrogen:
            // indices 0 to 5 are the ring, 6 is N and 7 the metal. Adding the metal later would
            // shift this to a carbon.
            mol.addBond(mol.vertexEnd() - 2, metal, Molecule::BOND_DATIVE);
        }
        EXPECT_EQ(MoleculeKekuleScope::fits(mol), c.fits);
    }
}
