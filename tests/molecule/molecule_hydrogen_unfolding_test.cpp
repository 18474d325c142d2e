// Unfolding the implicit hydrogens of a Molecule into explicit hydrogen atoms.

#include <gtest/gtest.h>

#include <vector>

#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    // The chains are built from heavy atoms with single bonds only, so every hydrogen starts out
    // implicit. Ethanol {6, 6, 8} holds 3 + 2 + 1 = 6 of them.
    TEST(HydrogenUnfolding, MakesImplicitHydrogensExplicitAtoms)
    {
        struct Case
        {
            const char* name;
            std::vector<int> heavy; // element numbers of a chain
            // A value of -1 sets no limit. With 2, each CH3 of {6, 6} turns two hydrogens into
            // atoms, 2 + 2 = 4 in all, and keeps one implicit.
            int maxPerAtom;
            int addedHydrogens;
            int implicitLeftOnFirst;
        };
        const Case cases[] = {
            {"Methane", {6}, -1, 4, 0},
            {"Ethanol", {6, 6, 8}, -1, 6, 0},
            {"CappedAtTwo", {6, 6}, 2, 4, 1},
            {"Water", {8}, -1, 2, 0},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            Molecule mol;
            int previous = -1;
            for (int element : c.heavy)
            {
                const int atom = mol.addAtom(element);
                if (previous >= 0)
                    mol.addBond(previous, atom, 1);
                previous = atom;
            }
            // Taken before unfolding, because the loops below use 0 to heavyCount - 1 as the heavy
            // atoms both before and after the call.
            const int heavyCount = mol.vertexCount();
            int totalBefore = 0;
            for (int i = 0; i < heavyCount; i++)
                totalBefore += mol.getAtomTotalH(i);

            Array<int> markers;
            mol.unfoldHydrogens(&markers, c.maxPerAtom);

            EXPECT_EQ(heavyCount + c.addedHydrogens, mol.vertexCount());
            int marked = 0;
            for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
            {
                // The size check comes first so that an atom index beyond the marker array is
                // never read. A marker of 1 denotes an added hydrogen.
                if (i < markers.size() && markers[i] == 1)
                {
                    marked++;
                    EXPECT_EQ(1, mol.getAtomNumber(i));
                    EXPECT_EQ(1, mol.getVertex(i).degree());
                    EXPECT_EQ(1, mol.getBondOrder(mol.getVertex(i).neiEdge(mol.getVertex(i).neiBegin())));
                }
            }
            EXPECT_EQ(c.addedHydrogens, marked);
            EXPECT_EQ(c.implicitLeftOnFirst, mol.getImplicitH(0));
            // The unfolding moves hydrogens without changing how many each atom holds.
            int totalAfter = 0;
            // Only the heavy atoms are summed. In the capped case each carbon must still report 3,
            // now as two explicit neighbours and one implicit hydrogen.
            for (int i = 0; i < heavyCount; i++)
                totalAfter += mol.getAtomTotalH(i);
            EXPECT_EQ(totalBefore, totalAfter);
        }
    }

    TEST(HydrogenUnfolding, StereocentreTakesTheNewHydrogen)
    {
        Molecule mol;
        const int c = mol.addAtom(6);
        const int f = mol.addAtom(9);
        const int cl = mol.addAtom(17);
        const int br = mol.addAtom(35);
        mol.addBond(c, f, 1);
        mol.addBond(c, cl, 1);
        mol.addBond(c, br, 1);
        // The carbon has three drawn neighbours, and -1 holds the place of its implicit hydrogen.
        // Unfolding has to put the new atom's index there, or the centre would refer to a hydrogen
        // that is no longer implicit.
        const int pyramid[4] = {f, cl, br, -1};
        mol.stereocenters.add(mol, c, 4, 0, pyramid);

        Array<int> markers;
        mol.unfoldHydrogens(&markers);

        // Four heavy atoms plus the one hydrogen of the carbon; the halogens gain none.
        ASSERT_EQ(5, mol.vertexCount());
        const int* after = mol.stereocenters.getPyramid(c);
        ASSERT_NE(nullptr, after);
        bool hasHydrogen = false;
        for (int k = 0; k < 4; k++)
        {
            EXPECT_NE(-1, after[k]);
            if (after[k] >= 0 && mol.getAtomNumber(after[k]) == 1)
                hasHydrogen = true;
        }
        EXPECT_TRUE(hasHydrogen);
        EXPECT_EQ(0, mol.getImplicitH(c));
    }
}
