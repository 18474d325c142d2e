// The dative-bond model: element tables, per-atom electron and orbital counts, the
// too-many-dative-bonds error and the rebuild after an edit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "molecule/dative_model.h"
#include "molecule/element.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    // Numbers at the block edges pin the counts. Element 30 keeps its d electrons (12 in nine
    // orbitals), while 31 drops to 3 in four. The f block runs from 57 to 70 with sixteen
    // orbitals, and 71 returns to 3 in nine. Zero, negative numbers and 119 must answer zero for
    // both counts.
    TEST(DativeTables, GiveElectronsAndOrbitalsPerBlock)
    {
        struct Case
        {
            int number;
            int electrons;
            int orbitals;
        };
        const Case cases[] = {
            {0, 0, 0},    {1, 1, 1},    {2, 2, 1},     {3, 1, 4},     {4, 2, 4},    {5, 3, 4},    {10, 8, 4},
            {12, 2, 9},   {13, 3, 4},   {20, 2, 9},    {21, 3, 9},    {30, 12, 9},  {31, 3, 4},   {55, 1, 4},
            {56, 2, 9},   {57, 3, 16},  {70, 16, 16},  {71, 3, 9},    {80, 12, 9},  {86, 8, 4},   {87, 1, 4},
            {88, 2, 9},   {89, 3, 16},  {102, 16, 16}, {103, 3, 9},   {112, 12, 9}, {113, 3, 4},  {118, 8, 4},
            {119, 0, 0},  {-1, 0, 0},
        };
        for (const Case& c : cases)
        {
            EXPECT_EQ(c.electrons, dative::valenceElectrons(c.number)) << c.number;
            EXPECT_EQ(c.orbitals, dative::valenceOrbitals(c.number)) << c.number;
        }
    }

    struct Bond
    {
        int from; // index into the atom list of the case
        int to;
        int order;
    };

    // The expected fields are compared even when no answer is due, so a declining case still lists
    // the values the result must hold.
    struct Case
    {
        const char* name;
        std::vector<int> elements; // atom 0 is examined; three methyls are added to atoms marked negative
        std::vector<Bond> bonds;
        bool answers;
        DativeModel::AtomResult expected;
    };

    // A negative element number -n stands for element n with three methyl groups.
    int addAtom(Molecule& mol, int element)
    {
        // The returned index is that of the central atom. Its methyls are added right after it, so
        // positions in a case's element list are not molecule indices: for {-7, -5} the boron
        // becomes atom 4.
        const int atom = mol.addAtom(element < 0 ? -element : element);
        if (element < 0)
        {
            for (int i = 0; i < 3; i++)
                mol.addBond(atom, mol.addAtom(6), 1);
        }
        return atom;
    }

    // A bond of order 9 runs from donor to acceptor. Trimethylamine has 5 - 3 = 2 electrons and 4
    // - 3 = 1 orbital left, enough for one donation and no acceptance. Trimethylborane has 0
    // electrons and 1 orbital left, so it accepts one bond, and a second one sets the exceeds flag
    // and turns the hydrogen answer into -1. For iron, 8 electrons give 4 donor pairs, and 9 - 4 =
    // 5 orbitals remain for accepting.
    const Case CASES[] = {
        {"AmineDonor", {-7, -5}, {{0, 1, 9}}, true, {2, 1, 1, 0, 1, 0, false, 0}},
        {"BoraneAcceptor", {-5, -7}, {{1, 0, 9}}, true, {0, 1, 0, 1, 0, 1, false, 0}},
        {"BoraneAcceptingTwo", {-5, -7, -7}, {{1, 0, 9}, {2, 0, 9}}, true, {0, 1, 0, 1, 0, 2, true, -1}},
        {"DonatedAndAcceptedCancel", {-7, -5, -7}, {{0, 1, 9}, {2, 0, 9}}, true, {2, 1, 1, 0, 0, 0, false, 0}},
        {"TransitionMetalHasNoHydrogenAnswer", {26, -7}, {{1, 0, 9}}, true, {8, 9, 4, 5, 0, 1, false, -1}},
        {"PseudoAtomHasNoAnswer", {120, -7}, {{1, 0, 9}}, false, {0, 0, 0, 0, 0, 0, false, -1}},
    };

    TEST(DativeModel, ComputesElectronsOrbitalsAndLimits)
    {
        for (const Case& c : CASES)
        {
            SCOPED_TRACE(c.name);
            Molecule mol;
            // Translates case indices into molecule indices, since the added methyls shift later
            // atoms.
            std::vector<int> atoms;
            for (int element : c.elements)
                atoms.push_back(addAtom(mol, element));
            if (c.elements[0] == 120)
                mol.setPseudoAtom(atoms[0], "M");
            for (const Bond& b : c.bonds)
                mol.addBond(atoms[b.from], atoms[b.to], b.order);

            // The model is built only once the pseudo-atom label and the bonds are in place, so
            // the counts describe the finished molecule.
            DativeModel model(mol);
            DativeModel::AtomResult r;
            // A failed assertion leaves the whole test, so later cases would not run; the trace
            // names the one that stopped it.
            ASSERT_EQ(c.answers, model.compute(atoms[0], r));
            const DativeModel::AtomResult& e = c.expected;
            EXPECT_EQ(e.freeElectrons, r.freeElectrons);
            EXPECT_EQ(e.freeOrbitals, r.freeOrbitals);
            EXPECT_EQ(e.maxDonorBonds, r.maxDonorBonds);
            EXPECT_EQ(e.maxAcceptorBonds, r.maxAcceptorBonds);
            EXPECT_EQ(e.donorBonds, r.donorBonds);
            EXPECT_EQ(e.acceptorBonds, r.acceptorBonds);
            EXPECT_EQ(e.exceeds, r.exceeds);
            EXPECT_EQ(e.implicitHydrogens, r.implicitHydrogens);
        }
    }

    // The same borane is asked before and after its second accepted bond. The first fills its
    // single free orbital and adds nothing to the valence, which stays 3 from the methyls.
    TEST(DativeModel, TooManyAcceptedBondsFailTheValenceUnlessIgnored)
    {
        Molecule mol;
        const int b = addAtom(mol, -5);
        mol.addBond(addAtom(mol, -7), b, 9);
        EXPECT_EQ(3, mol.getAtomValence(b));
        mol.addBond(addAtom(mol, -7), b, 9);

        try
        {
            mol.getAtomValence(b);
            // FAIL returns from the test instead of throwing, so the handler below cannot swallow
            // it.
            FAIL() << "no error";
        }
        catch (Element::Error& e)
        {
            EXPECT_STREQ("element: B can not hold 0 donor and 2 acceptor dative bonds: at most 0 and 1 are allowed "
                         "(0 electrons and 1 orbitals available for dative bonding)",
                         e.message());
        }
        // The non-throwing variant returns the caller's fallback value for the same overfull atom.
        EXPECT_EQ(-1, mol.getAtomValence_NoThrow(b, -1));

        // With the flag set the excess is tolerated and the valence is again that of the three
        // methyl bonds, although both dative bonds are still there.
        mol.setIgnoreBadValenceFlag(true);
        EXPECT_EQ(3, mol.getAtomValence(b));
    }

    TEST(DativeModel, AnswersTheImplicitHydrogensOfADativeAtom)
    {
        // Ammonia-borane drawn with bare atoms: the model leaves the donor 3 and the
        // acceptor 3 hydrogens, as the ordinary rules would for neutral N and B.
        Molecule mol;
        const int n = mol.addAtom(7);
        const int b = mol.addAtom(5);
        mol.addBond(n, b, 9);
        // Three hydrogens use 3 of nitrogen's 5 electrons and 3 of its 4 orbitals, leaving one
        // pair to donate. On boron they use all 3 electrons and leave one empty orbital to accept
        // it.
        EXPECT_EQ(3, mol.getImplicitH(n));
        EXPECT_EQ(3, mol.getImplicitH(b));

        // A dative and a hydrogen bond do not count in the plain connectivity.
        EXPECT_EQ(0, mol.getAtomConnectivity_noImplH(n));
    }

    // The amine and the borane are not part of the ring, yet they get no answer either: validity
    // belongs to the model of the whole molecule.
    TEST(DativeModel, AromaticMoleculeWithoutKekuleStructureGetsNoAnswer)
    {
        Molecule mol;
        const int n = addAtom(mol, -7);
        const int b = addAtom(mol, -5);
        const int dative = mol.addBond(n, b, 9);
        (void)dative;
        const int x = mol.addAtom(6);
        const int y = mol.addAtom(6);
        const int z = mol.addAtom(6);
        // An odd aromatic ring of carbons that all need a double bond has no Kekule structure.
        const int ring = mol.addBond(x, y, 4);
        const int ring2 = mol.addBond(y, z, 4);
        const int ring3 = mol.addBond(z, x, 4);

        DativeModel* model = mol._dativeModel();
        // A model object is returned even when it is unusable, so callers must check isValid or
        // the result of compute, not only the pointer.
        ASSERT_NE(nullptr, model);
        EXPECT_FALSE(model->isValid());
        DativeModel::AtomResult r;
        EXPECT_FALSE(model->compute(n, r));
        // Without a model answer the hydrogen count still comes back, as 0 for the nitrogen with
        // three methyls, rather than as an error.
        EXPECT_EQ(0, mol.getImplicitH(n));

        // The edit makes the next request build a fresh model, now without aromatic bonds.
        mol.setBondOrder(ring, 1);
        mol.setBondOrder(ring2, 1);
        mol.setBondOrder(ring3, 1);
        // The pointer has to be fetched again, because the earlier one belongs to the model from
        // before the edit.
        model = mol._dativeModel();
        ASSERT_NE(nullptr, model);
        EXPECT_TRUE(model->isValid());
        EXPECT_TRUE(model->compute(n, r));
    }

    // Comparing addresses shows that the hydrogen and valence queries in between do not cause a
    // rebuild.
    TEST(DativeModel, IsKeptWhileTheMoleculeIsUnchanged)
    {
        Molecule mol;
        const int n = addAtom(mol, -7);
        mol.addBond(n, addAtom(mol, -5), 9);
        DativeModel* first = mol._dativeModel();
        mol.getImplicitH(n);
        mol.getAtomValence(n);
        EXPECT_EQ(first, mol._dativeModel());
    }
}
