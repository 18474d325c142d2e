// Annotations, symbols, codes and geometry helpers that every molecule carries.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "graph/filter.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    std::string symbolOf(Molecule& mol, int atom)
    {
        Array<char> symbol;
        mol.getAtomSymbol(atom, symbol);
        // Copied into a std::string on return, since the local array is gone afterwards.
        return symbol.ptr();
    }

    TEST(AtomSymbols, NameEveryAtomKind)
    {
        Molecule mol;
        const int r13 = mol.addAtom(Molecule::ELEM_RSITE);
        // The allowed groups are listed in the symbol, giving "R1,R3"; the next site allows none
        // and reads plain "R".
        mol.allowRGroupOnRSite(r13, 1);
        mol.allowRGroupOnRSite(r13, 3);
        const int r = mol.addAtom(Molecule::ELEM_RSITE);
        const int d = mol.addAtom(1);
        // The isotope does not alter the symbol, so this atom is still "H".
        mol.setAtomIsotope(d, 2);
        const int ph = mol.addAtom(6);
        // The label takes the place of the element it was added with, so the symbol is not "C".
        mol.setPseudoAtom(ph, "Ph");
        const int ala = mol.addTemplateAtom("Ala");
        const int cl = mol.addAtom(17);

        struct Case
        {
            int atom;
            const char* expected;
        };
        const Case cases[] = {{r13, "R1,R3"}, {r, "R"}, {d, "H"}, {ph, "Ph"}, {ala, "Ala"}, {cl, "Cl"}};
        for (const Case& c : cases)
            EXPECT_EQ(c.expected, symbolOf(mol, c.atom));
    }

    TEST(AtomCodes, HashLabelsAndIgnoreRSiteBits)
    {
        Molecule mol;
        const int p1 = mol.addAtom(6), p2 = mol.addAtom(6), p3 = mol.addAtom(6);
        mol.setPseudoAtom(p1, "Ph");
        mol.setPseudoAtom(p2, "Ph");
        mol.setPseudoAtom(p3, "Bn");
        const int r = mol.addAtom(Molecule::ELEM_RSITE);
        mol.allowRGroupOnRSite(r, 5);
        const int n = mol.addAtom(7);
        const int bond = mol.addBond(n, p1, 2);

        // Equal labels give equal codes even though these are separate atoms, and a different
        // label gives a different one.
        EXPECT_EQ(mol.atomCode(p1), mol.atomCode(p2));
        EXPECT_NE(mol.atomCode(p1), mol.atomCode(p3));
        // The site's code is 0 although group 5 is allowed on it. Plain atoms give their atomic
        // number and bonds their order.
        EXPECT_EQ(0, mol.atomCode(r));
        EXPECT_EQ(7, mol.atomCode(n));
        EXPECT_EQ(2, mol.bondCode(bond));
    }

    TEST(AttachmentIndices, ListEachOrderOncePerPosition)
    {
        Molecule mol;
        const int a = mol.addAtom(6);
        const int b = mol.addAtom(6);
        mol.addAttachmentPoint(1, a);
        mol.addAttachmentPoint(1, b);
        // Order 1 now has three positions, a, b and a again, so a is listed twice for order 1 and
        // once for order 2.
        mol.addAttachmentPoint(1, a);
        mol.addAttachmentPoint(2, a);
        Array<int> orders;
        mol.getAttachmentIndicesForAtom(a, orders);
        ASSERT_EQ(3, orders.size());
        EXPECT_EQ(1, orders[0]);
        EXPECT_EQ(1, orders[1]);
        EXPECT_EQ(2, orders[2]);
        // The array still holds the three entries for a, so a size of 1 shows that the call
        // replaces the contents.
        mol.getAttachmentIndicesForAtom(b, orders);
        EXPECT_EQ(1, orders.size());
    }

    TEST(Geometry, CentreScaleAndMeanBondLength)
    {
        Molecule mol;
        Vec2f centre;
        // With no atoms to average, the centre must come out as the origin instead of a division
        // by zero.
        Array<int> none;
        mol.getAtomsCenterPoint(none, centre);
        EXPECT_EQ(0, centre.x);
        EXPECT_EQ(0, centre.y);

        const int a = mol.addAtom(6);
        EXPECT_EQ(0, mol.getBondsMeanLength());
        mol.setAtomXyz(a, 1, 2, 3);
        const int b = mol.addAtom(6);
        mol.setAtomXyz(b, 4, 6, -1);
        mol.addBond(a, b, 1);
        // Distance is measured in the plane: differences of 3 and 4 give 5. The z difference of 4
        // is left out.
        EXPECT_FLOAT_EQ(5, mol.getBondsMeanLength());

        mol.getAtomsCenterPoint(centre);
        EXPECT_FLOAT_EQ(2.5f, centre.x);
        EXPECT_FLOAT_EQ(4, centre.y);

        // Scaling about the origin doubles z as well, from 3 to 6, unlike the recentring below,
        // which moves only x and y.
        mol.scale(Vec2f(0, 0), 2);
        EXPECT_FLOAT_EQ(2, mol.getAtomXyz(a).x);
        EXPECT_FLOAT_EQ(4, mol.getAtomXyz(a).y);
        EXPECT_FLOAT_EQ(6, mol.getAtomXyz(a).z);

        mol.setAtomsCenterPoint(Vec2f(0, 0));
        mol.getAtomsCenterPoint(centre);
        EXPECT_FLOAT_EQ(0, centre.x);
        EXPECT_FLOAT_EQ(0, centre.y);
        EXPECT_FLOAT_EQ(6, mol.getAtomXyz(a).z);
    }

    TEST(Highlighting, CountsOnlyExistingAtomsAndBumpsTheRevision)
    {
        Molecule mol;
        for (int i = 0; i < 6; i++)
            mol.addAtom(6);
        // Asked before anything is highlighted, so the answer must be false even though no flag
        // was ever stored for atom 5.
        EXPECT_FALSE(mol.isAtomHighlighted(5));
        mol.highlightAtom(5);
        // Flags are kept by atom index, so highlighting atom 5 makes the array reach six entries.
        EXPECT_EQ(6, mol.highlightedAtoms.size());
        EXPECT_TRUE(mol.hasHighlighting());

        int revision = mol.getEditRevision();
        // There is no atom 40, so nothing changes and the revision must stay the same.
        mol.unhighlightAtom(40);
        EXPECT_EQ(revision, mol.getEditRevision());

        mol.highlightAtom(2);
        // Atoms 5 and 2 were highlighted. Removing atom 2 takes it out of the count, leaving 1.
        mol.removeAtom(2);
        EXPECT_EQ(1, mol.countHighlightedAtoms());

        // One flag for each atom index, including the removed atom 2, so the array must cover all
        // six. The flags at 0 and 3 pick the selection.
        int flags[] = {1, 0, 0, 1, 0, 0};
        Filter filter(flags, 1, 1);
        mol.selectAtoms(filter);
        std::set<int> selection;
        mol.getAtomSelection(selection);
        EXPECT_EQ((std::set<int>{0, 3}), selection);
        EXPECT_EQ(2, mol.countSelectedAtoms());

        revision = mol.getEditRevision();
        mol.unhighlightAll();
        EXPECT_GT(mol.getEditRevision(), revision);
        EXPECT_FALSE(mol.hasHighlighting());
    }

    TEST(Highlighting, SubmoleculeHighlightsMappedAtomsAndBonds)
    {
        Molecule sub;
        sub.addBond(sub.addAtom(6), sub.addAtom(8), 1);
        Molecule mol;
        const int x = mol.addAtom(6), y = mol.addAtom(8);
        const int bond = mol.addBond(x, y, 1);
        // The position is the atom in sub and the value is the atom in mol.
        const int mapping[] = {x, y};

        // Passing false leaves the mapped atoms unhighlighted. The selection call with true also
        // covers the bond between the mapped atoms.
        mol.highlightSubmolecule(sub, mapping, false);
        EXPECT_FALSE(mol.hasHighlighting());
        mol.selectSubmolecule(sub, mapping, true);
        EXPECT_TRUE(mol.isAtomSelected(x));
        EXPECT_TRUE(mol.isBondSelected(bond));
    }

    TEST(BondDirections, AreSeenFromTheBeginAtomOnly)
    {
        Molecule mol;
        for (int i = 0; i < 8; i++)
            mol.addAtom(6);
        const int bond = mol.addBond(3, 7, 1);
        mol.setBondDirection(bond, 1);
        // The bond was added from 3 to 7, so its direction shows only when asked in that order;
        // reversed it reads 0.
        EXPECT_EQ(1, mol.getBondDirection2(3, 7));
        EXPECT_EQ(0, mol.getBondDirection2(7, 3));
        try
        {
            // Atoms 1 and 2 exist but are not bonded, which is an error and not a direction of 0.
            mol.getBondDirection2(1, 2);
            FAIL() << "no error";
        }
        catch (BaseMolecule::Error& e)
        {
            EXPECT_STREQ("molecule: getBondDirection2(): can not find bond", e.message());
        }
        mol.clearBondDirections();
        EXPECT_EQ(0, mol.getBondDirection(bond));
    }

    TEST(StereoFlagsAndCip, KeepTheFirstPositionAndShowMarks)
    {
        Molecule mol;
        mol.addAtom(6);
        mol.setStereoFlagPosition(0, Vec3f(1, 2, 0));
        // A second position for the same atom is ignored without an error: x stays 1 and the flag
        // count stays 1.
        EXPECT_NO_THROW(mol.setStereoFlagPosition(0, Vec3f(5, 5, 0)));
        Vec3f position;
        ASSERT_TRUE(mol.getStereoFlagPosition(0, position));
        EXPECT_EQ(1, position.x);
        EXPECT_EQ(1, mol.countStereoFlags());

        mol.setAtomCIP(0, CIPDesc::R);
        // Setting a descriptor also turns its display on.
        EXPECT_TRUE(mol.getShowAtomCIP(0));
        mol.setShowAtomCIP(0, false);
        EXPECT_FALSE(mol.getShowAtomCIP(0));
        // Hiding the descriptor did not remove it, so a second one is refused until clearCIP has
        // run.
        EXPECT_ANY_THROW(mol.setAtomCIP(0, CIPDesc::S));
        mol.clearCIP();
        EXPECT_NO_THROW(mol.setAtomCIP(0, CIPDesc::S));
        // A descriptor on an atom does not by itself make the molecule chiral.
        EXPECT_FALSE(mol.isChiral());
    }
}
