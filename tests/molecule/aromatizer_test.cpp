// Aromaticity perception of concrete molecules under both methods.

#include <gtest/gtest.h>

#include "molecule/aromaticity_options.h"
#include "molecule/aromatizer.h"
#include "molecule/molecule.h"
#include "molecule/sgroup.h"
#include "mini_smiles.h"

using namespace velmor;

namespace
{
    // Goes by the bond orders stored in the molecule, so it stays 0 when aromaticity was merely
    // looked up and not written back.
    int countAromaticBonds(Molecule& mol)
    {
        int count = 0;
        for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
            if (mol.getBondOrder(e) == Molecule::BOND_AROMATIC)
                count++;
        return count;
    }

    std::string ring(int size)
    {
        // An annulene drawn with alternating bonds (size even).
        std::string text = "C1";
        // Odd steps add a double bond, so an even size ends on one and the closing bond is single:
        // size 6 gives C1=CC=CC=C1. An odd size would leave two single bonds side by side at the
        // closure.
        for (int i = 1; i < size; i++)
            text += (i % 2 == 1) ? "=C" : "C";
        return text + "1";
    }

    // Expected numbers of aromatic bonds with options.method 0 and 1. They differ where a ring
    // needs its exocyclic C=O accepted: 2-pyridone has 0 and 6, coumarin 6 and 11.
    struct Case
    {
        const char* name;
        std::string smiles;
        int aromaticMethod0;
        int aromaticMethod1;
    };

    // A bond shared by two fused rings counts once: naphthalene has 6 + 6 - 1 = 11, azulene 5 + 7
    // - 1 = 11, indole 6 + 5 - 1 = 10. Where the ring between two benzenes is not aromatic, as in
    // fluorene, the two sixes simply add up to 12.
    const Case cases[] = {
        {"benzene", "C1=CC=CC=C1", 6, 6},
        {"pyrrole", "C1=CC=C[NH]1", 5, 5},
        {"pyridine", "C1=CC=NC=C1", 6, 6},
        {"furan", "C1=CC=CO1", 5, 5},
        {"thiophene", "C1=CC=CS1", 5, 5},
        {"azulene", "C1=CC=C2C=CC=CC=C12", 11, 11},
        {"naphthalene, bridgehead double bond in the other ring", "C1=CC=C2C=CC=CC2=C1", 11, 11},
        {"naphthalene, central double bond", "C12=C(C=CC=C1)C=CC=C2", 11, 11},
        {"indole", "C1=CC=C2C(=C1)C=C[NH]2", 10, 10},
        {"2-pyridone", "O=C1C=CC=C[NH]1", 0, 6},
        {"cyclooctatetraene", "C1=CC=CC=CC=C1", 0, 0},
        {"cyclobutadiene", "C1=CC=C1", 0, 0},
        {"cyclopentadiene", "C1=CCC=C1", 0, 0},
        {"cyclopentadienyl anion", "C1=CC=C[CH-]1", 5, 5},
        {"tropylium", "C1=CC=C[CH+]C=C1", 7, 7},
        {"[18]annulene", ring(18), 18, 18},
        {"[26]annulene is longer than any offered cycle", ring(26), 0, 0},
        {"benzene drawn aromatic already", "[CH]1:[CH]:[CH]:[CH]:[CH]:[CH]:1", 6, 6},
        // A ring drawn aromatic is judged like its Kekule form: coumarin's lactone ring and
        // 2-pyridone are aromatic only when the exocyclic C=O is accepted.
        {"coumarin drawn aromatic", "O=C1:[CH]:[CH]:C2:[CH]:[CH]:[CH]:[CH]:C:2:O:1", 6, 11},
        {"2-pyridone drawn aromatic", "O=C1:[CH]:[CH]:[CH]:[CH]:[NH]:1", 0, 6},
        {"naphthalene drawn aromatic", "[CH]1:[CH]:[CH]:C2:[CH]:[CH]:[CH]:[CH]:C:2:[CH]:1", 11, 11},
        {"biphenyl keeps its link single", "C1=CC=CC=C1C1=CC=CC=C1", 12, 12},
        {"cyclohexane", "C1CCCCC1", 0, 0},
        // Ring systems whose rings are joined through atoms that cannot be aromatic.
        {"fluorene", "C1=CC=C2C(=C1)CC3=CC=CC=C32", 12, 12},
        {"anthraquinone", "C1=CC=C2C(=C1)C(=O)C3=CC=CC=C3C2=O", 12, 12},
        {"naphthoquinone", "O=C1C=CC(=O)C2=CC=CC=C12", 6, 6},
        {"phthalimide", "O=C1NC(=O)C2=CC=CC=C12", 6, 6},
        {"phenothiazine", "C1=CC=C2C(=C1)NC3=CC=CC=C3S2", 12, 12},
        {"aryl furan with a saturated ring", "CC1=CC=C(C=C1)C2=CC=C(O2)C3CCNCC3", 11, 11},
        {"pyrene", "C1=CC2=CC=C3C=CC=C4C=CC(=C1)C2=C34", 19, 19},
        {"chrysene", "C1=CC=C2C(=C1)C=CC3=C2C=CC4=CC=CC=C43", 21, 21},
    };
}

TEST(AromatizerTest, AromaticBondsFollowTheHueckelRule)
{
    for (const Case& c : cases)
    {
        for (int method = 0; method < 2; method++)
        {
            // Read anew for each method because aromatize rewrites the bond orders in place; the
            // second method would otherwise start from the result of the first.
            Molecule mol;
            test::readMiniSmiles(c.smiles.c_str(), mol);
            AromaticityOptions options;
            options.method = method;
            const int expected = method == 0 ? c.aromaticMethod0 : c.aromaticMethod1;
            const bool changed = mol.aromatize(options);
            EXPECT_EQ(expected, countAromaticBonds(mol)) << c.name << ", method " << method;
            // Bonds drawn aromatic are perceived again from a Kekule structure, so they are
            // set aromatic like those drawn Kekule.
            EXPECT_EQ(expected > 0, changed) << c.name << ", method " << method;
        }
    }
}

TEST(AromatizerTest, IgnoredSuperatomRingStaysNonAromatic)
{
    // The run with false is the control: the same superatom group is present and the ring still
    // becomes aromatic, so it is the option and not the group that holds it back.
    for (bool ignore : {false, true})
    {
        Molecule mol;
        test::readMiniSmiles("C1=CC=CC=C1", mol);
        SGroup& sup = mol.sgroups.getSGroup(mol.sgroups.addSGroup(SGroup::SG_TYPE_SUP));
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
            sup.atoms.push(v);
        AromaticityOptions options;
        options.ignore_superatoms = ignore;
        mol.aromatize(options);
        EXPECT_EQ(ignore ? 0 : 6, countAromaticBonds(mol)) << ignore;
    }
}

TEST(AromatizerTest, FindAromaticAtomsLeavesTheMoleculeUnchanged)
{
    Molecule mol;
    // Atoms are numbered as written: 0 to 5 are the benzene ring, 6 is the linking carbon and 7 to
    // 9 the cyclopropane, which reuses the closure digit 1.
    test::readMiniSmiles("C1=CC=CC=C1CC1CC1", mol);
    Array<int> atoms;
    Array<int> bonds;
    MoleculeAromatizer::findAromaticAtoms(mol, &atoms, &bonds, AromaticityOptions());
    EXPECT_EQ(0, countAromaticBonds(mol));
    // Both arrays are indexed by the molecule's own atom and bond indices and reach vertexEnd()
    // and edgeEnd(), so callers can look up an index directly.
    ASSERT_EQ(mol.vertexEnd(), atoms.size());
    ASSERT_EQ(mol.edgeEnd(), bonds.size());
    for (int v = 0; v < atoms.size(); v++)
        EXPECT_EQ(v < 6 ? 1 : 0, atoms[v]) << v;
    int aromaticBonds = 0;
    // The entries are 0 or 1, so their sum is the number of aromatic bonds.
    for (int e = 0; e < bonds.size(); e++)
        aromaticBonds += bonds[e];
    EXPECT_EQ(6, aromaticBonds);
}

namespace
{
    // Exposes the bookkeeping of the base class with a Hueckel test that accepts anything.
    class AcceptAllAromatizer : public AromatizerBase
    {
    public:
        using AromatizerBase::AromatizerBase;

    protected:
        // Leaves electron counting out of the tests below, so a cycle is held back just by double
        // bonds that lead out of it.
        bool _isCycleAromatic(const int*, int) override
        {
            return true;
        }
    };
}

TEST(AromatizerTest, PendingCycleWaitsForItsOutgoingDoubleBond)
{
    // Ring B of this naphthalene has bridgehead 3 doubly bonded into ring A.
    Molecule mol;
    // The double bonds are 0=1, 2=3, 4=5, 6=7 and 8=9. Ring B, atoms 3 to 8, has 2=3 and 8=9
    // leading out of it, while ring A holds all the double bonds of its atoms.
    test::readMiniSmiles("C1=CC=C2C=CC=CC2=C1", mol);
    AcceptAllAromatizer aromatizer(mol);
    const int ringB[] = {3, 4, 5, 6, 7, 8};
    const int ringA[] = {0, 1, 2, 3, 8, 9};
    aromatizer.addAromaticCycle(7, ringB, 6);
    EXPECT_FALSE(aromatizer.isBondAromatic(mol.findEdgeIndex(4, 5)));
    // Ring A is not aromatic yet, so ring B has to go on waiting, and false reports that.
    EXPECT_FALSE(aromatizer.handleUnsureCycles());
    aromatizer.addAromaticCycle(-1, ringA, 6);
    // Ring A has made 2=3 and 8=9 aromatic, so they no longer count against ring B and the retry
    // succeeds.
    EXPECT_TRUE(aromatizer.handleUnsureCycles());
    EXPECT_TRUE(aromatizer.isBondAromatic(mol.findEdgeIndex(4, 5)));
    EXPECT_TRUE(aromatizer.isBondAromatic(mol.findEdgeIndex(3, 8)));

    // Removing an aromatized cycle lowers the counts; the shared bond stays aromatic.
    aromatizer.removeAromaticCycle(-1, ringA, 6);
    // Bond 0-1 was counted by ring A alone and drops from 1 to 0. Bond 3-8 was counted by both
    // rings and drops from 2 to 1, so it stays aromatic.
    EXPECT_FALSE(aromatizer.isBondAromatic(mol.findEdgeIndex(0, 1)));
    EXPECT_TRUE(aromatizer.isBondAromatic(mol.findEdgeIndex(3, 8)));

    // A bond is aromatic while its count is above zero, so writing the count is enough, without a
    // cycle behind it. reset() then has to bring all counts back to zero.
    aromatizer.setBondAromaticCount(mol.findEdgeIndex(0, 1), 2);
    EXPECT_TRUE(aromatizer.isBondAromatic(mol.findEdgeIndex(0, 1)));
    aromatizer.reset();
    for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
        EXPECT_FALSE(aromatizer.isBondAromatic(e)) << e;
}

TEST(AromatizerTest, PendingCycleRemovedByIdIsNotRetried)
{
    Molecule mol;
    test::readMiniSmiles("C1=CC=C2C=CC=CC2=C1", mol);
    AcceptAllAromatizer aromatizer(mol);
    const int ringB[] = {3, 4, 5, 6, 7, 8};
    const int ringA[] = {0, 1, 2, 3, 8, 9};
    aromatizer.addAromaticCycle(7, ringB, 6);
    // Ring B is still waiting, so no bond count has been raised for it; the id 7 is what finds it
    // among the pending cycles.
    aromatizer.removeAromaticCycle(7, ringB, 6);
    aromatizer.addAromaticCycle(-1, ringA, 6);
    // True is expected although no cycle is waiting, so the result alone doesn't show that one was
    // aromatized. The check of bond 4-5, which lies in ring B alone, does.
    EXPECT_TRUE(aromatizer.handleUnsureCycles());
    EXPECT_FALSE(aromatizer.isBondAromatic(mol.findEdgeIndex(4, 5)));
}

TEST(AromatizerTest, RGroupFragmentsAreAromatizedToo)
{
    Molecule mol;
    test::readMiniSmiles("CC", mol);
    BaseMolecule& fragment = mol.rgroups.getRGroup(1).addFragment(BaseMolecule::poolFactoryLike(mol));
    test::readMiniSmiles("C1=CC=CC=C1", fragment.asMolecule());
    // The main molecule is a plain C-C and has nothing to aromatize, so a true result must come
    // from the fragment.
    EXPECT_TRUE(mol.aromatize(AromaticityOptions()));
    EXPECT_EQ(6, countAromaticBonds(fragment.asMolecule()));
}
