// Editing a Molecule: atoms, bonds, bond-order rules and messages, cache resets on edits,
// merge and removal upkeep, descriptions and the atom comparator.

#include <gtest/gtest.h>

#include <string>

#include "mini_smiles.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    // Runs the action and returns the message of the library exception it raises, or an empty
    // string when nothing is thrown. Exceptions of other types pass through and fail the test.
    template <typename F> std::string errorOf(F&& action)
    {
        try
        {
            action();
        }
        catch (Exception& e)
        {
            return e.message();
        }
        return "";
    }

    std::string text(const Array<char>& chars)
    {
        // An empty array has no terminator to read up to, so it is handled apart. Otherwise the
        // characters must end in a zero, because the string is built from a bare pointer.
        return chars.size() == 0 ? std::string() : std::string(chars.ptr());
    }

    TEST(MoleculeEditing, MisuseRaisesTheQuotedMessages)
    {
        // The quoted messages depend on this build order: the carbon is atom 0, the R-site atom 1
        // and the second carbon atom 2, which gives "atom #0" and "size=3" below.
        Molecule mol;
        const int c = mol.addAtom(6);
        const int r = mol.addAtom(Molecule::ELEM_RSITE);
        const int b = mol.addBond(c, mol.addAtom(6), 1);

        // The actions capture the molecule and the indices by reference and run later, so they
        // must not outlive this test body.
        struct Case
        {
            const char* name;
            std::function<void()> action;
            const char* expected;
        };
        // R-group numbers 0 and 33 lie just outside 1 to 32, testing both ends of the range. Index
        // 7 lies beyond the three atom records, so there the array check answers and not a
        // molecule rule.
        const Case cases[] = {
            {"RSiteBitsOnCarbon", [&] { mol.setRSiteBits(c, 1); }, "molecule: setRSiteBits(): atom #0 is not an r-site"},
            {"GetRSiteBitsOnCarbon", [&] { mol.getRSiteBits(c); }, "molecule: getRSiteBits(): atom #0 is not an r-site"},
            {"AllowOnCarbon", [&] { mol.allowRGroupOnRSite(c, 1); },
             "molecule: allowRGroupOnRSite(): atom #0 is not an r-site"},
            {"AllowNumberZero", [&] { mol.allowRGroupOnRSite(r, 0); },
             "molecule: allowRGroupOnRSite(): rgroup number 0 is invalid"},
            {"AllowNumber33", [&] { mol.allowRGroupOnRSite(r, 33); },
             "molecule: allowRGroupOnRSite(): rgroup number 33 is invalid"},
            {"PseudoOnCarbon", [&] { mol.getPseudoAtom(c); }, "molecule: getPseudoAtom(): atom #0 is not a pseudoatom"},
            {"OccurrenceOnCarbon", [&] { mol.getTemplateAtomOccurrence(c); },
             "molecule: getTemplateAtomOccurrence(): atom #0 is not a template atom"},
            {"KeepConnectivityOnSingleBond", [&] { mol.setBondOrder(b, 2, true); },
             "molecule: setBondOrder(): keep_connectivity must be used only with aromatic bonds"},
            {"ValenceOfRSite", [&] { mol.getAtomValence(r); }, "molecule: getAtomValence() does not work on R-sites"},
            {"RadicalOfRSite", [&] { mol.getAtomRadical(r); }, "molecule: getAtomRadical() does not work on R-sites"},
            {"AtomOutsideTheRecords", [&] { mol.getAtomNumber(7); }, "array: invalid index 7 (size=3)"},
        };
        for (const Case& k : cases)
        {
            SCOPED_TRACE(k.name);
            EXPECT_EQ(k.expected, errorOf(k.action));
        }
    }

    TEST(MoleculeEditing, EveryEditBumpsTheRevision)
    {
        // All edits below run in turn on this one molecule, so later ones build on earlier ones:
        // the explicit valence is set before it is reset, and the silent edit takes the bond back
        // from double to single.
        Molecule mol;
        const int c = mol.addAtom(6);
        const int o = mol.addAtom(8);
        const int b = mol.addBond(c, o, 1);

        const std::function<void()> edits[] = {
            [&] { mol.addAtom(7); },
            [&] { mol.setAtomCharge(c, 1); },
            [&] { mol.setAtomIsotope(c, 13); },
            [&] { mol.setAtomRadical(c, 2); },
            [&] { mol.setImplicitH(o, 1); },
            [&] { mol.setExplicitValence(c, 4); },
            [&] { mol.resetExplicitValence(c); },
            [&] { mol.setBondOrder(b, 2); },
            [&] { mol.setBondOrder_Silent(b, 1); },
            [&] { mol.setPseudoAtom(mol.addAtom(6), "X"); },
        };
        for (const auto& edit : edits)
        {
            // Only growth is required, not a step of one, because an entry may make several edits,
            // such as adding an atom and then turning it into a pseudoatom.
            const int before = mol.getEditRevision();
            edit();
            EXPECT_GT(mol.getEditRevision(), before);
        }

        // A policy flag and a read are not edits. Reading a hydrogen count may compute it, but
        // that must not make holders of the revision believe the structure has changed.
        const int before = mol.getEditRevision();
        mol.setIgnoreBadValenceFlag(true);
        mol.getImplicitH(o);
        EXPECT_EQ(before, mol.getEditRevision());
    }

    TEST(MoleculeEditing, ChargeForgetsASetHydrogenCountButKeepsItsFlag)
    {
        Molecule mol;
        const int n = mol.addAtom(7);
        mol.addBond(n, mol.addAtom(6), 1);
        // A zero that differs from what nitrogen with one single bond would get by itself, so it
        // is clear whether the stored number or a computed one is returned.
        mol.setImplicitH(n, 0);
        EXPECT_EQ(0, mol.getImplicitH(n));
        mol.setAtomCharge(n, 1);
        // The flag and the number are separate pieces of state: the charge edit drops the number
        // but leaves the mark that it was set.
        EXPECT_TRUE(mol.isImplicitHSet(n));
        // Recomputed from the valence: N+ takes four bonds and one is used by the carbon, which
        // leaves 3 hydrogens.
        EXPECT_EQ(3, mol.getImplicitH(n));
    }

    TEST(MoleculeEditing, AddingABondKeepsASetRadicalButForgetsRadicalZero)
    {
        // Two molecules built by identical steps except for the radical value, so any difference
        // in the results comes from that alone.
        Molecule doublet, none;
        for (Molecule* mol : {&doublet, &none})
        {
            const int c = mol->addAtom(6);
            for (int i = 0; i < 4; i++)
                mol->addBond(c, mol->addAtom(6), 1);
            // The fifth bond exceeds the normal valence of carbon, so tolerance for bad valences
            // is switched on beforehand.
            mol->setIgnoreBadValenceFlag(true);
            // The radical is stored while the carbon has four bonds, and the bond added next is
            // what may invalidate it.
            mol->setAtomRadical(c, mol == &doublet ? 2 : 0);
            mol->addBond(c, mol->addAtom(6), 1);
        }
        // The carbon is the first atom added, hence index 0. A non-zero radical was stated
        // deliberately and outlives the new bond.
        EXPECT_EQ(2, doublet.getAtomRadical(0));
        EXPECT_EQ(0, doublet.getImplicitH(0));
        // With the radical zero forgotten, the valence has to be worked out again, and five single
        // bonds give the connectivity 5 that neutral carbon cannot have. The error appears only
        // when the count is asked for, not when the bond is added.
        EXPECT_EQ("element: can not calculate valence on C, charge 0, connectivity 5",
                  errorOf([&] { none.getImplicitH(0); }));
    }

    TEST(MoleculeEditing, KeepConnectivityKeepsTheHydrogensOfAromaticEnds)
    {
        // An open chain of two aromatic bonds: b has two of them and a computable hydrogen count,
        // while a and c have only one each. That difference decides what can be kept.
        Molecule mol;
        const int a = mol.addAtom(6);
        const int b = mol.addAtom(6);
        const int c = mol.addAtom(6);
        const int ab = mol.addBond(a, b, 4);
        mol.addBond(b, c, 4);
        EXPECT_EQ(1, mol.getImplicitH(b));

        mol.setBondOrder(ab, 2, true);
        // The count from before the change is kept at b, although its bonds are now one double and
        // one aromatic.
        EXPECT_EQ(1, mol.getImplicitH(b));
        // a (one aromatic bond) had no computable count to keep, so it follows the new bond.
        EXPECT_EQ(2, mol.getImplicitH(a));
        // Changing one order clears the aromatized mark even though the bond from b to c still has
        // order 4.
        EXPECT_FALSE(mol.isAromatized());

        // Without keep the ends follow the new order.
        mol.setBondOrder(ab, 1);
        // a now has one single bond, so 4 - 1 = 3 hydrogens, where the double bond left it 4 - 2 =
        // 2.
        EXPECT_EQ(3, mol.getImplicitH(a));
    }

    TEST(MoleculeEditing, KeepConnectivityAcceptsAPseudoAtomEnd)
    {
        // Keeping connectivity means working out hydrogens at both ends of the bond, and a
        // pseudoatom has no element valence to work from. The change must still go through and
        // keep the count on the carbon end.
        Molecule mol;
        const int c = mol.addAtom(6);
        const int p = mol.addAtom(6);
        mol.setPseudoAtom(p, "Ar");
        mol.addBond(c, mol.addAtom(6), 4);
        const int bond = mol.addBond(c, p, 4);
        EXPECT_NO_THROW(mol.setBondOrder(bond, 1, true));
        EXPECT_EQ(1, mol.getBondOrder(bond));
        // The aromatic count of the carbon (two aromatic neighbours: 1) survives the change.
        EXPECT_EQ(1, mol.getImplicitH(c));
    }

    TEST(MoleculeEditing, OnlyADoubleBondKeepsItsCisTransParity)
    {
        struct Case
        {
            int newOrder;
            int parity;
        };
        // Order 2 is included to show that setting the same order again does not wipe the parity;
        // orders 1 and 3 have no cis-trans geometry, so it falls to 0.
        const Case cases[] = {{1, 0}, {2, 1}, {3, 0}};
        for (const Case& c : cases)
        {
            Molecule mol;
            const int bond = mol.addBond(mol.addAtom(6), mol.addAtom(6), 2);
            // The parity is set directly, without substituents, because only its survival matters
            // here.
            mol.cisTrans.setParity(bond, 1);
            mol.setBondOrder(bond, c.newOrder);
            EXPECT_EQ(c.parity, mol.cisTrans.getParity(bond)) << c.newOrder;
        }
    }

    TEST(MoleculeEditing, RemovingANeighbourTurnsTheBondIntoHydrogens)
    {
        struct Case
        {
            const char* name;
            int order;
            bool askFirst;
            int hydrogens;
        };
        // In each case the lone carbon ends with 4 hydrogens: ethane has 3 and gains 1 for the
        // single bond, ethene has 2 and gains 2 for the double bond.
        const Case cases[] = {
            {"EthaneComputedBeforehand", 1, true, 4},
            {"EthaneComputedOnRemoval", 1, false, 4},
            {"Ethene", 2, true, 4},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Molecule mol;
            const int a = mol.addAtom(6);
            const int b = mol.addAtom(6);
            mol.addBond(a, b, c.order);
            // Asking first means the connectivity is already computed when the neighbour goes, so
            // the removal has to adjust a stored value. Without the question it must produce one
            // itself, and both routes have to agree.
            if (c.askFirst)
                mol.getAtomConnectivity(a);
            mol.removeAtom(b);
            EXPECT_EQ(c.hydrogens, mol.getImplicitH(a));
            // No bonds remain, so the part of the connectivity that excludes implicit hydrogens
            // must have dropped by the whole bond order: from 1 for ethane, from 2 for ethene.
            EXPECT_EQ(0, mol.getAtomConnectivity_noImplH(a));
        }
    }

    TEST(MoleculeEditing, MergeCopiesDerivedValuesOnlyForAtomsThatKeepAllBonds)
    {
        // c has a single bond to n1 and a double bond to n2. Leaving n2 out of a submolecule
        // therefore changes the valence used at c, while taking all three atoms does not.
        Molecule source;
        const int c = source.addAtom(6);
        const int n1 = source.addAtom(6);
        const int n2 = source.addAtom(6);
        source.addBond(c, n1, 1);
        source.addBond(c, n2, 2);
        // Zero is deliberately not the computed count, which would be 4 - 3 = 1, so a copied value
        // can be told from a recalculated one.
        source.setImplicitH(c, 0);
        source.setAtomCharge_Silent(c, 0);

        struct Case
        {
            const char* name;
            std::vector<int> atoms;
            int hydrogens;
        };
        // With both neighbours the stored 0 carries over. Without n2 only the single bond is left
        // and the count is worked out afresh as 4 - 1 = 3.
        const Case cases[] = {{"AllBondsKept", {c, n1, n2}, 0}, {"DoubleBondLeftOut", {c, n1}, 3}};
        for (const Case& k : cases)
        {
            SCOPED_TRACE(k.name);
            Array<int> atoms, mapping;
            for (int a : k.atoms)
                atoms.push(a);
            Molecule sub;
            sub.makeSubmolecule(source, atoms, &mapping);
            // The mapping takes a source index to its index in the submolecule. The flag below
            // must hold in both cases, even where the number itself was not copied.
            EXPECT_EQ(k.hydrogens, sub.getImplicitH(mapping[c]));
            EXPECT_TRUE(sub.isImplicitHSet(mapping[c]));
        }
    }

    TEST(MoleculeEditing, CloneCopiesRecordsAndBondOrders)
    {
        // One atom of each special kind is included, because pseudoatom names, template names with
        // their class and R-site bits are data beyond the element number and could each be missed
        // by a copy.
        Molecule source;
        const int c = source.addAtom(6);
        const int p = source.addAtom(6);
        source.setPseudoAtom(p, "Ph");
        const int t = source.addTemplateAtom("Ala");
        source.setTemplateAtomClass(t, "AA");
        const int r = source.addAtom(Molecule::ELEM_RSITE);
        source.allowRGroupOnRSite(r, 3);
        source.addBond(c, p, 2);
        source.addBond(c, t, 1);
        source.addBond(c, r, 1);
        source.setAtomIsotope(c, 13);
        source.setValenceMode(ValenceMode::BIOVIA_2017);

        Molecule copy;
        copy.clone(source, nullptr, nullptr);
        // The source has no gaps in its numbering, so the clone can be checked with the same
        // indices: 0 carbon, 1 pseudoatom, 2 template atom, 3 R-site.
        EXPECT_EQ(13, copy.getAtomIsotope(0));
        EXPECT_STREQ("Ph", copy.getPseudoAtom(1));
        EXPECT_STREQ("Ala", copy.getTemplateAtom(2));
        EXPECT_STREQ("AA", copy.getTemplateAtomClass(2));
        // R-group n occupies bit n - 1, so allowing group 3 gives 1 << 2 = 4.
        EXPECT_EQ(4u, copy.getRSiteBits(3));
        EXPECT_EQ(2, copy.getBondOrder(copy.findEdgeIndex(0, 1)));
        EXPECT_EQ(ValenceMode::BIOVIA_2017, copy.getValenceMode());
        // The bond orders at the carbon add up to 2 + 1 + 1 = 4, which leaves no room for
        // hydrogens.
        EXPECT_EQ(0, copy.getImplicitH(0));

        // Clearing resets the settings as well as the atoms: the valence mode taken over from the
        // source goes back to the default.
        copy.clear();
        EXPECT_EQ(0, copy.vertexCount());
        EXPECT_EQ(ValenceMode::DEFAULT, copy.getValenceMode());
    }

    TEST(MoleculeEditing, DescribesAtomsAndBonds)
    {
        Molecule mol;
        struct Case
        {
            int number;
            int isotope;
            int charge;
            const char* expected;
        };
        // The isotope is written in front and omitted when 0. The charge sign follows the symbol,
        // with the size added only above one, hence "N+" but "Fe+3"; a zero charge adds nothing.
        const Case cases[] = {
            {6, 13, -2, "13C-2"}, {7, 0, 1, "N+"}, {8, 0, -1, "O-"}, {26, 0, 3, "Fe+3"}, {6, 0, 0, "C"},
        };
        for (const Case& c : cases)
        {
            const int atom = mol.addAtom(c.number);
            mol.setAtomIsotope(atom, c.isotope);
            mol.setAtomCharge(atom, c.charge);
            Array<char> description;
            mol.getAtomDescription(atom, description);
            EXPECT_EQ(c.expected, text(description));
        }

        // Indexed by bond order. Entry 0 is only padding, and entry 5 stands for an order with no
        // name, tried below with the value 9, which must give an empty text.
        const char* bondTexts[] = {"", "single", "double", "triple", "aromatic", ""};
        for (int order = 1; order <= 5; order++)
        {
            const int bond = mol.addBond(mol.addAtom(6), mol.addAtom(6), order == 5 ? 9 : order);
            Array<char> description;
            mol.getBondDescription(bond, description);
            EXPECT_EQ(bondTexts[order], text(description));
        }
    }

    TEST(MoleculeEditing, ComparesAtomsForTheAutomorphismSearch)
    {
        // The comparator has to be antisymmetric and return 0 only for interchangeable atoms,
        // since the search uses it to order atoms and to tell them apart.
        Molecule mol;
        const int r1 = mol.addAtom(Molecule::ELEM_RSITE);
        const int r2 = mol.addAtom(Molecule::ELEM_RSITE);
        mol.setRSiteBits(r1, 1);
        mol.setRSiteBits(r2, 4);
        const int p1 = mol.addAtom(6);
        const int p2 = mol.addAtom(6);
        mol.setPseudoAtom(p1, "Ph");
        mol.setPseudoAtom(p2, "Ph");
        const int c = mol.addAtom(6);
        const int n = mol.addAtom(7);
        const int c13 = mol.addAtom(6);
        mol.setAtomIsotope(c13, 13);

        struct Case
        {
            int a;
            int b;
            int expected;
        };
        // R-sites compare by their bits, second minus first: 4 - 1 = 3, and -3 the other way
        // round. Equal pseudoatom names give 0, a pseudoatom sorts after a plain carbon, and an
        // isotope label puts c13 after c.
        const Case cases[] = {
            {r1, r2, 3}, {r2, r1, -3}, {p1, p2, 0}, {p1, c, 1}, {c, p1, -1}, {c, n, -1}, {n, c, 1}, {c13, c, 1},
            {c, c, 0},
        };
        for (const Case& k : cases)
            EXPECT_EQ(k.expected, Molecule::matchAtomsCmp(mol, mol, k.a, k.b, nullptr)) << k.a << " " << k.b;

        // Highlighting outranks the element: carbon against nitrogen gave -1 above and gives 1
        // once the carbon is highlighted.
        mol.highlightAtom(c);
        EXPECT_EQ(1, Molecule::matchAtomsCmp(mol, mol, c, n, nullptr));
    }

    TEST(MoleculeEditing, RecognisesAFischerProjectionCross)
    {
        struct Case
        {
            const char* name;
            bool wedge;
            float tilt;
            bool expected;
        };
        // Each failing case differs from the plain cross in one property only, either drawn wedges
        // or a bent arm, so it shows which condition rejects it.
        const Case cases[] = {
            {"PlusSign", false, 0, true},
            {"WedgeDrawn", true, 0, false},
            {"Tilted", false, 0.3f, false},
        };
        for (const Case& k : cases)
        {
            SCOPED_TRACE(k.name);
            Molecule mol;
            const int c = mol.addAtom(6);
            mol.setAtomXyz(c, 1, 1, 0);
            // The arms point right, up, left and down from the centre at (1, 1). A tilt of 0.3
            // lifts only the right end, from y = 1 to y = 1.3, so that bond is no longer
            // horizontal.
            const float ends[4][2] = {{2, 1 + k.tilt}, {1, 2}, {0, 1}, {1, 0}};
            for (const auto& end : ends)
            {
                const int a = mol.addAtom(8);
                mol.setAtomXyz(a, end[0], end[1], 0);
                const int bond = mol.addBond(c, a, 1);
                if (k.wedge)
                    mol.setBondDirection(bond, 1);
            }
            EXPECT_EQ(k.expected, mol.isPossibleFischerProjection(""));
        }
    }

    TEST(MoleculeEditing, SaturatedSubstitutedAndRingCounts)
    {
        // A three-membered ring in which one atom carries an explicit hydrogen and another a
        // double-bonded oxygen, so that the counts for the two differ for known reasons.
        Molecule mol;
        int ring[3];
        for (int& atom : ring)
            atom = mol.addAtom(6);
        mol.addBond(ring[0], ring[1], 1);
        mol.addBond(ring[1], ring[2], 1);
        mol.addBond(ring[2], ring[0], 1);
        const int h = mol.addAtom(1);
        mol.addBond(ring[0], h, 1);
        const int o = mol.addAtom(8);
        mol.addBond(ring[1], o, 2);

        // The atom has three bonds, but the explicit hydrogen does not count as a substituent,
        // leaving the two ring neighbours.
        EXPECT_EQ(2, mol.getAtomSubstCount(ring[0]));
        EXPECT_EQ(2, mol.getAtomRingBondsCount(ring[0]));
        EXPECT_TRUE(mol.isSaturatedAtom(ring[0]));
        // The double bond to the oxygen lies outside the ring yet still makes the ring atom
        // unsaturated. An atom with no bonds, as below, counts as saturated.
        EXPECT_FALSE(mol.isSaturatedAtom(ring[1]));
        EXPECT_TRUE(mol.isSaturatedAtom(mol.addAtom(6)));
        EXPECT_EQ(2, mol.getAtomAromaticity(ring[0]));
    }

    // A whole-molecule clone copies records and caches in blocks; a clone of a molecule
    // with a hole in its atom indices goes atom by atom. Both must give the answers of the
    // source, including cached values that a silent bond-order change left behind.
    TEST(MoleculeEditing, CloneWithAndWithoutHolesAnswersLikeTheSource)
    {
        struct Case
        {
            const char* smiles;
            bool silentEdit;
        };
        const Case cases[] = {
            {"CC(=O)[O-]", false},
            {"C1=CC=CC=C1C[NH3+]", false},
            {"C1:C:C:C:C:C:1O", false},
            {"C1:C:C:N:C:C:1N(=O)=O", false},
            {"C1=CC=CC=C1", true},
            {"CC=CC(C)C#N", true},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.smiles);
            Molecule source;
            test::readMiniSmiles(c.smiles, source);
            // The extra carbon takes the last index, so the holed copy can drop it again without
            // disturbing the numbering of the others.
            const int extra = source.addAtom(6);
            source.addBond(0, extra, 1);
            // Fills the caches before anything is copied, so the clones have cached values to take
            // over. The variant that does not throw is used because some atoms may have no
            // computable count; they give -1.
            for (int i = source.vertexBegin(); i != source.vertexEnd(); i = source.vertexNext(i))
                source.getImplicitH_NoThrow(i, -1);
            // Runs after the caches are filled, since a silent change does not refresh them. In
            // CC=CC(C)C#N this turns the double bond between atoms 1 and 2 into a single one.
            if (c.silentEdit)
                source.setBondOrder_Silent(source.findEdgeIndex(1, 2), 1);

            Molecule dense;
            dense.clone(source, nullptr, nullptr);

            Molecule holed;
            holed.clone(source, nullptr, nullptr);
            // The last index is the extra carbon. The counts are read again straight afterwards,
            // so the removal of atom 0 further down works on filled caches.
            holed.removeAtom(holed.vertexEnd() - 1);
            for (int i = holed.vertexBegin(); i != holed.vertexEnd(); i = holed.vertexNext(i))
                holed.getImplicitH_NoThrow(i, -1);
            const int hole = holed.addAtom(6);
            // Removing the first atom is what opens the hole: valid indices now start at 1, which
            // forces the clone below onto the path that goes atom by atom.
            holed.removeAtom(0);
            Molecule sparse;
            sparse.clone(holed, nullptr, nullptr);
            (void)hole;

            // A clone of a molecule without holes keeps the indices, so source and dense are
            // compared position by position.
            for (int i = source.vertexBegin(); i != source.vertexEnd(); i = source.vertexNext(i))
            {
                EXPECT_EQ(source.getAtomNumber(i), dense.getAtomNumber(i));
                EXPECT_EQ(source.getAtomCharge(i), dense.getAtomCharge(i));
                EXPECT_EQ(source.getImplicitH_NoThrow(i, -1), dense.getImplicitH_NoThrow(i, -1));
                EXPECT_EQ(source.getAtomConnectivity_noImplH(i), dense.getAtomConnectivity_noImplH(i));
                EXPECT_EQ(source.getAtomValence_NoThrow(i, -1), dense.getAtomValence_NoThrow(i, -1));
                EXPECT_EQ(source.getAtomAromaticity(i), dense.getAtomAromaticity(i));
                EXPECT_EQ(Molecule::shouldWriteHCount(source, i), Molecule::shouldWriteHCount(dense, i));
            }
            for (int e = source.edgeBegin(); e != source.edgeEnd(); e = source.edgeNext(e))
                EXPECT_EQ(source.getBondOrder(e), dense.getBondOrder(e));

            // holed keeps atoms 1 .. n-2 of the source (0 and the extra atom are gone, an
            // unbonded carbon was added), and sparse renumbers them from 0. The removals
            // adjust stale cached values on their own terms, so only fresh ones compare.
            if (c.silentEdit)
                continue;
            // An independent way to the same fragment: cutting atoms 1 to n-2 straight out of the
            // source must give the same answers as removing atoms and then cloning.
            Molecule reference;
            Array<int> kept;
            for (int i = 1; i < source.vertexEnd() - 1; i++)
                kept.push(i);
            Array<int> mapping;
            reference.makeSubmolecule(source, kept, &mapping);
            for (int k = 0; k < kept.size(); k++)
            {
                // Three numberings meet here: kept[k] is the source index, i the reference index
                // and k the index in sparse. For CC(=O)[O-] the kept atoms are 1, 2 and 3, found
                // in sparse as 0, 1 and 2; the unbonded carbon is not compared.
                const int i = mapping[kept[k]];
                EXPECT_EQ(reference.getAtomNumber(i), sparse.getAtomNumber(k));
                EXPECT_EQ(reference.getImplicitH_NoThrow(i, -1), sparse.getImplicitH_NoThrow(k, -1));
                EXPECT_EQ(reference.getAtomConnectivity_noImplH(i), sparse.getAtomConnectivity_noImplH(k));
            }
        }
    }

    // With no aromatic atom lacking a hydrogen count the restore has nothing to do and
    // leaves every count as it was.
    TEST(MoleculeEditing, RestoringAromaticHydrogensWithNothingOpenChangesNothing)
    {
        // Covers a molecule without aromatic bonds, a ring with alternating bonds, and aromatic
        // rings whose atoms all have computable counts.
        const char* cases[] = {"CCO", "C1=CC=CC=C1", "C1:C:C:C:C:C:1", "C1:C:C:C:C:C:1C(=O)[O-]"};
        for (const char* smiles : cases)
        {
            SCOPED_TRACE(smiles);
            Molecule mol;
            test::readMiniSmiles(smiles, mol);
            Array<int> before;
            Array<int> setBefore;
            for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
            {
                // The count and the flag are recorded separately, because a restore could leave
                // the number alone and still mark it as set.
                before.push(mol.getImplicitH_NoThrow(i, -1));
                setBefore.push(mol.isImplicitHSet(i) ? 1 : 0);
            }
            // False reports that nothing was restored. The loop after it checks the molecule
            // itself, so the answer is not simply taken at its word.
            EXPECT_FALSE(mol.restoreAromaticHydrogens(true));
            for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
            {
                EXPECT_EQ(before[i], mol.getImplicitH_NoThrow(i, -1));
                EXPECT_EQ(setBefore[i], mol.isImplicitHSet(i) ? 1 : 0);
            }
        }
    }
}
