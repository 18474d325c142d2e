/*
 * Draws small allenes with wedges, lets alleneStereo.buildFromBonds read a configuration from
 * coordinates and bond directions, and compares the stored parity and substituent order. The tests
 * count on the numbering that build() gives a full allene: middle atom 0, ends 1 and 2,
 * substituents 3 to 6, double bonds 0 and 1, substituent bonds 2 to 5. The marking tests go the
 * other way: they perceive a centre first, then call markBonds, which works from the stored
 * centre, and look at the wedges it draws. The copy test compares a centre carried through a
 * renumbering with one perceived afresh.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "molecule/molecule_allene_stereo.h"
#include "toy_molecule.h"

using namespace velmor;

namespace
{
    // The fallback text differs from the messages the tests expect, so an action that does not
    // throw fails the comparison instead of passing unnoticed. An exception of a type other than
    // Exception is not caught here and ends the test.
    template <typename F> std::string errorOf(F&& action)
    {
        try
        {
            action();
        }
        catch (const Exception& e)
        {
            return e.message();
        }
        return "(no error)";
    }

    const int H = 1, C = 6, F = 9, Cl = 17, Br = 35, I = 53;

    // An allene M0=L1 / M0=R2 along the x axis, the right half turned by bendDegrees about
    // M. Substituents a, b on L and c, d on R (element 0: absent) are added in that order
    // as atoms 3...; a and c point up, b and d down. wedges[k] is the direction put on the
    // bond from the end atom to substituent k.
    struct Allene
    {
        int elements[4];
        int wedges[4];
        float bendDegrees = 0;
        // Substituent bonds are then added from the substituent to the end atom; those that get a
        // wedge are turned round again in build().
        bool reversedSubstituentBonds = false;
    };

    // Slot k belongs to Allene::elements[k] and stays -1 for an absent substituent. Atoms are
    // numbered without gaps, so {F, 0, Br, 0} gives atoms 3 and 4 in slots 0 and 2.
    struct Built
    {
        int substituent[4] = {-1, -1, -1, -1};
        int bond[4] = {-1, -1, -1, -1};
    };

    Built build(ToyMolecule& mol, const Allene& allene)
    {
        const float t = allene.bendDegrees * 3.14159265f / 180;
        const float ct = std::cos(t), st = std::sin(t);
        // M sits at the origin, so this rotation moves R and its substituents as one rigid piece
        // and changes just the angle at M. At 10 degrees R goes from (1, 0) to about (0.985,
        // 0.174).
        auto turn = [&](float x, float y) { return Vec3f(x * ct - y * st, x * st + y * ct, 0); };

        const int m = mol.addAtom(C), l = mol.addAtom(C), r = mol.addAtom(C);
        mol.setAtomXyz(m, 0, 0, 0);
        mol.setAtomXyz(l, -1, 0, 0);
        mol.setAtomXyz(r, turn(1, 0));
        // The double bonds go in before the substituent bonds and so take indices 0 and 1; the
        // per-bond expectations further down rely on that.
        mol.addBond(m, l, 2);
        mol.addBond(m, r, 2);

        // Each substituent lies 0.5 outward and 0.87 up or down from its end atom, which makes a
        // bond of length about 1 at about 120 degrees to the axis.
        const Vec3f offsets[4] = {Vec3f(-1.5f, 0.87f, 0), Vec3f(-1.5f, -0.87f, 0), turn(1.5f, 0.87f), turn(1.5f, -0.87f)};
        Built built;
        for (int k = 0; k < 4; k++)
        {
            if (allene.elements[k] == 0)
                continue;
            const int atom = mol.addAtom(allene.elements[k]);
            mol.setAtomXyz(atom, offsets[k]);
            const int end = k < 2 ? l : r;
            built.substituent[k] = atom;
            built.bond[k] = allene.reversedSubstituentBonds ? mol.addBond(atom, end, 1) : mol.addBond(end, atom, 1);
            if (allene.wedges[k] != 0)
            {
                // A wedge belongs to the atom its bond begins at, so a reversed bond must be
                // turned round before it gets its direction. Bonds without a wedge stay reversed,
                // so one molecule then mixes both orientations.
                if (allene.reversedSubstituentBonds)
                    mol.swapEdgeEnds(built.bond[k]);
                mol.setBondDirection(built.bond[k], allene.wedges[k]);
            }
        }
        return built;
    }

    int parityOf(ToyMolecule& mol, int middle = 0)
    {
        // Asking first keeps getByAtomIdx to atoms that hold a centre, and makes 0 the answer for
        // "no centre" beside the parities 1 and 2.
        if (!mol.alleneStereo.isCenter(middle))
            return 0;
        int left, right, s[4], parity;
        mol.alleneStereo.getByAtomIdx(middle, left, right, s, parity);
        return parity;
    }

    // Does not check for a centre: callers establish that first. A parity has a meaning only
    // together with this order of substituents, so tests that compare parities across numberings
    // compare the order as well.
    std::vector<int> substituentsOf(ToyMolecule& mol, int middle = 0)
    {
        int left, right, s[4], parity;
        mol.alleneStereo.getByAtomIdx(middle, left, right, s, parity);
        return std::vector<int>(s, s + 4);
    }
}

TEST(AllenePerception, WedgesGiveTheConfiguration)
{
    struct Case
    {
        const char* name;
        Allene allene;
        int expected; // 0: no centre
    };
    // Why wedges at different ends can agree: with a towards the viewer and c up, a quarter turn
    // about the axis brings a up and c to the back. A wedge on a and a hash on c therefore both
    // mean parity 1, while a wedge on c means parity 2. So {1, 0, 2, 0} is consistent and {1, 0,
    // 1, 0} yields no centre.
    const Case cases[] = {
        {"wedge on the first substituent", {{F, Cl, Br, I}, {1, 0, 0, 0}}, 1},
        {"hash on the first substituent", {{F, Cl, Br, I}, {2, 0, 0, 0}}, 2},
        // Every single wedge below draws the same configuration as the first case.
        {"hash on the second substituent", {{F, Cl, Br, I}, {0, 2, 0, 0}}, 1},
        {"hash on the right end", {{F, Cl, Br, I}, {0, 0, 2, 0}}, 1},
        {"wedge on the right end's second", {{F, Cl, Br, I}, {0, 0, 0, 1}}, 1},
        {"wedge and hash on one end", {{F, Cl, Br, I}, {1, 2, 0, 0}}, 1},
        {"agreeing wedges at both ends", {{F, Cl, Br, I}, {1, 0, 2, 0}}, 1},
        {"contradicting wedges at both ends", {{F, Cl, Br, I}, {1, 0, 1, 0}}, 0},
        {"two wedges of one kind on one end", {{F, Cl, Br, I}, {1, 1, 0, 0}}, 0},
        {"no wedge", {{F, Cl, Br, I}, {0, 0, 0, 0}}, 0},
        {"either wedge", {{F, Cl, Br, I}, {3, 0, 0, 0}}, 0},
        {"one substituent per end", {{F, 0, Br, 0}, {1, 0, 0, 0}}, 1},
        {"end with two plain hydrogens", {{F, Cl, H, H}, {1, 0, 0, 0}}, 0},
        {"end with a hydrogen and an implicit one", {{F, Cl, H, 0}, {1, 0, 0, 0}}, 0},
        {"cumulene end of degree 1", {{F, Cl, 0, 0}, {1, 0, 0, 0}}, 0},
        {"bent by 10 degrees", {{F, Cl, Br, I}, {1, 0, 0, 0}, 10}, 1},
        {"bent by 20 degrees", {{F, Cl, Br, I}, {1, 0, 0, 0}, 20}, 0},
    };
    for (const Case& c : cases)
    {
        ToyMolecule mol;
        build(mol, c.allene);
        Array<int> sensible;
        // Perception sets flags by bond index in the caller's array, so the array has to reach
        // edgeEnd() and start at zero. Tests that don't look at the flags pass nullptr.
        sensible.expandFill(mol.edgeEnd(), 0);
        mol.alleneStereo.buildFromBonds(mol, false, sensible.ptr());
        EXPECT_EQ(c.expected, parityOf(mol)) << c.name;
        // Catches a centre stored on some other atom, which parityOf, asking about atom 0 alone,
        // would miss.
        EXPECT_EQ(c.expected != 0 ? 1 : 0, mol.alleneStereo.size()) << c.name;
    }
}

TEST(AllenePerception, NotACentre)
{
    // A middle carbon with a third neighbour.
    ToyMolecule mol;
    build(mol, {{F, Cl, Br, I}, {1, 0, 0, 0}});
    // Without this bond the drawing is the first case of the table above and gives parity 1, so
    // the third neighbour alone is what rules the centre out.
    mol.addBond(0, mol.addAtom(C), 1);
    mol.alleneStereo.buildFromBonds(mol, false, nullptr);
    EXPECT_EQ(0, mol.alleneStereo.size());
}

TEST(AllenePerception, WedgesAtTheEndsAreMarkedSensible)
{
    struct Case
    {
        const char* name;
        Allene allene;
        std::vector<int> expected; // per bond
    };
    // Flags run in bond order: the two double bonds, then the bonds to a, b, c and d. Wedges {1,
    // 0, 2, 0} thus set entries 2 and 4. Two equal wedges on one end, {1, 1, 0, 0}, are turned
    // down before a flag is set.
    const Case cases[] = {
        {"perceived centre", {{F, Cl, Br, I}, {1, 0, 2, 0}}, {0, 0, 1, 0, 1, 0}},
        // An either wedge gives no centre but is still the allene's.
        {"either wedge", {{F, Cl, Br, I}, {3, 0, 0, 0}}, {0, 0, 1, 0, 0, 0}},
        {"rejected before the wedges are read", {{F, Cl, Br, I}, {1, 1, 0, 0}}, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        ToyMolecule mol;
        build(mol, c.allene);
        Array<int> sensible;
        sensible.expandFill(mol.edgeEnd(), 0);
        mol.alleneStereo.buildFromBonds(mol, false, sensible.ptr());
        EXPECT_EQ(c.expected, std::vector<int>(sensible.ptr(), sensible.ptr() + sensible.size())) << c.name;
    }
}

TEST(AllenePerception, PlainHydrogenLeavesTheFirstSlot)
{
    // The same drawing twice, with the hydrogen (up) and the deuterium (down) numbered
    // either way: both read as deuterium first with one parity.
    std::vector<int> parities;
    for (int hydrogenFirst = 0; hydrogenFirst < 2; hydrogenFirst++)
    {
        ToyMolecule mol;
        // The wedge follows the hydrogen: it goes on slot 0 when the hydrogen is numbered first
        // and on slot 1 otherwise.
        const Built built = build(mol, {{H, H, Br, I}, {hydrogenFirst ? 1 : 0, hydrogenFirst ? 0 : 1, 0, 0}});
        const int deuterium = built.substituent[hydrogenFirst ? 1 : 0];
        const int hydrogen = built.substituent[hydrogenFirst ? 0 : 1];
        // The isotope is what makes the two substituents different. With two plain hydrogens on
        // one end there would be no centre at all.
        mol.setIsotope(deuterium, 2);
        if (!hydrogenFirst)
        {
            // Put the deuterium down and the hydrogen up, as in the other numbering.
            const Vec3f up = mol.getAtomXyz(deuterium);
            // The position was copied into a value beforehand because this line overwrites it; a
            // reference would leave both atoms in the same place.
            mol.setAtomXyz(deuterium, mol.getAtomXyz(hydrogen));
            mol.setAtomXyz(hydrogen, up);
        }
        mol.alleneStereo.buildFromBonds(mol, false, nullptr);
        ASSERT_TRUE(mol.alleneStereo.isCenter(0));
        EXPECT_EQ(deuterium, substituentsOf(mol)[0]);
        EXPECT_EQ(hydrogen, substituentsOf(mol)[1]);
        parities.push_back(parityOf(mol));
    }
    EXPECT_EQ(parities[0], parities[1]);
}

TEST(AllenePerception, ZeroBondLength)
{
    // Two allenes; the first has a substituent drawn on top of its end atom.
    ToyMolecule mol;
    const Built first = build(mol, {{F, Cl, Br, I}, {1, 0, 0, 0}});
    // Atom 1 is the left end, so the wedged bond itself gets length zero.
    mol.setAtomXyz(first.substituent[0], mol.getAtomXyz(1));
    // Merged atoms are appended, so the first free index becomes the middle atom of the second
    // allene.
    const int offset = mol.vertexEnd();
    ToyMolecule second;
    build(second, {{F, Cl, Br, I}, {1, 0, 0, 0}});
    mol.mergeWithMolecule(second, nullptr);

    EXPECT_EQ("allene stereo: zero bond length",
              errorOf([&] { mol.alleneStereo.buildFromBonds(mol, false, nullptr); }));
    mol.alleneStereo.clear();
    // With true as the second argument an allene with unusable geometry is skipped and perception
    // goes on to the next one, where false makes it throw. The store was emptied first, so the
    // checks below see the result of this call alone.
    mol.alleneStereo.buildFromBonds(mol, true, nullptr);
    EXPECT_FALSE(mol.alleneStereo.isCenter(0));
    EXPECT_EQ(1, parityOf(mol, offset));
}

// A centre read from wedges, then drawn again by markBonds on the bare drawing, reads back
// with the same configuration.
TEST(AlleneMarking, MarkedWedgesReadBackTheSameConfiguration)
{
    // Both configurations occur: {1, 0, 0, 0} reads as parity 1 and {2, 0, 0, 0} as parity 2. {1,
    // 2, 2, 1} is parity 1 with all four bonds drawn.
    const int wedgeSets[][4] = {{1, 0, 0, 0}, {2, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 2}, {1, 2, 2, 1}};
    // Half a degree either way is still straight enough for markBonds; the 5 degrees used in
    // BentOrFullyWedgedCentres are not.
    const float bends[] = {0, 0.5f, -0.5f};
    const bool reversed[] = {false, true};
    for (const auto& wedges : wedgeSets)
        for (float bend : bends)
            for (bool reverse : reversed)
                for (int mirrored = 0; mirrored < 2; mirrored++)
                {
                    Allene allene{{F, Cl, Br, I}, {wedges[0], wedges[1], wedges[2], wedges[3]}, bend, reverse};
                    ToyMolecule mol;
                    build(mol, allene);
                    // Negating y while keeping the wedges turns the drawing into its mirror image
                    // and so reverses the configuration. The parity to compare with is therefore
                    // read after this step. getAtomXyz returns a reference, so the assignment
                    // changes the molecule.
                    if (mirrored)
                        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
                            mol.getAtomXyz(v).y = -mol.getAtomXyz(v).y;
                    mol.alleneStereo.buildFromBonds(mol, false, nullptr);
                    const int parity = parityOf(mol);
                    ASSERT_NE(0, parity);

                    // Old wedges have to go first: markBonds does not pick a bond that has a
                    // direction, and leftovers would let the read-back succeed without the new
                    // wedges.
                    mol.clearBondDirections();
                    mol.alleneStereo.markBonds(mol);
                    int wedged = 0;
                    for (int b = mol.edgeBegin(); b != mol.edgeEnd(); b = mol.edgeNext(b))
                        wedged += mol.getBondDirection(b) != 0 ? 1 : 0;
                    EXPECT_GT(wedged, 0);

                    // Dropping the stored centre makes sure that the parity compared below comes
                    // from the wedges just drawn.
                    mol.alleneStereo.clear();
                    mol.alleneStereo.buildFromBonds(mol, false, nullptr);
                    EXPECT_EQ(parity, parityOf(mol)) << "bend " << bend << " reversed " << reverse << " mirrored "
                                                     << mirrored << " wedges " << wedges[0] << wedges[1]
                                                     << wedges[2] << wedges[3];
                }
}

TEST(AlleneMarking, ChoiceOfBonds)
{
    enum
    {
        RING_LEFT = 1,   // a-b bonded: both left bonds lie on a ring
        RING_RIGHT = 2,  // c-d bonded
        CHAIN_RIGHT = 4, // c and d carry a further atom each
        CHAIN_D = 8,     // only d carries a further atom
        PRESET_A = 16    // the bond to a carries a wedge already
    };
    struct Case
    {
        const char* name;
        int layout;
        std::vector<bool> wedged; // bonds to a, b, c, d
    };
    // Bonds to terminal substituents are preferred to chain bonds, and those to ring bonds.
    // RING_LEFT | CHAIN_D leaves c as the one terminal substituent, so its bond alone is wedged.
    // With PRESET_A the left end has one free bond and the right end two, and the right end is
    // marked; a still counts as wedged through its own direction.
    const Case cases[] = {
        {"terminal substituents: one end", 0, {true, true, false, false}},
        {"terminal before chain before ring", RING_LEFT | CHAIN_D, {false, false, true, false}},
        {"chain bonds before ring bonds", RING_LEFT | CHAIN_RIGHT, {false, false, true, true}},
        {"ring bonds when nothing else", RING_LEFT | RING_RIGHT, {true, true, false, false}},
        {"a wedged bond is no candidate", PRESET_A, {true, false, true, true}},
    };
    for (const Case& c : cases)
    {
        ToyMolecule mol;
        const Built built = build(mol, {{F, Cl, Br, I}, {1, 0, 0, 0}});
        mol.alleneStereo.buildFromBonds(mol, false, nullptr);
        ASSERT_EQ(1, parityOf(mol)) << c.name;
        mol.clearBondDirections();
        const int* s = built.substituent;
        // The layout is added after perception, so the stored centre is the same in all cases and
        // the surroundings alone steer the choice.
        if (c.layout & RING_LEFT)
            mol.addBond(s[0], s[1], 1);
        if (c.layout & RING_RIGHT)
            mol.addBond(s[2], s[3], 1);
        if (c.layout & CHAIN_RIGHT)
        {
            mol.addBond(s[2], mol.addAtom(C), 1);
            mol.addBond(s[3], mol.addAtom(C), 1);
        }
        if (c.layout & CHAIN_D)
            mol.addBond(s[3], mol.addAtom(C), 1);
        // Has to come after clearBondDirections, which would wipe it.
        if (c.layout & PRESET_A)
            mol.setBondDirection(built.bond[0], 3);

        mol.alleneStereo.markBonds(mol);
        std::vector<bool> wedged;
        for (int k = 0; k < 4; k++)
            wedged.push_back(mol.getBondDirection(built.bond[k]) != 0);
        EXPECT_EQ(c.wedged, wedged) << c.name;
        if (c.layout & PRESET_A)
        {
            // The flags above say just that a direction is there; this shows that markBonds left
            // its value alone.
            EXPECT_EQ(3, mol.getBondDirection(built.bond[0])) << c.name;
        }
    }
}

TEST(AlleneMarking, BentOrFullyWedgedCentres)
{
    // Bent by 5 degrees: perceived, but drawn too bent to get wedges.
    ToyMolecule bent;
    build(bent, {{F, Cl, Br, I}, {1, 0, 0, 0}, 5});
    bent.alleneStereo.buildFromBonds(bent, false, nullptr);
    ASSERT_EQ(1, parityOf(bent));
    bent.clearBondDirections();
    // A centre that is too bent is passed over without an exception, unlike the two cases below.
    bent.alleneStereo.markBonds(bent);
    for (int b = bent.edgeBegin(); b != bent.edgeEnd(); b = bent.edgeNext(b))
        EXPECT_EQ(0, bent.getBondDirection(b));

    // Every substituent bond carries a direction already.
    ToyMolecule full;
    build(full, {{F, Cl, Br, I}, {1, 2, 2, 1}});
    full.alleneStereo.buildFromBonds(full, false, nullptr);
    ASSERT_EQ(1, parityOf(full));
    // The directions are left in place on purpose here, so there is no free bond to choose.
    EXPECT_EQ("allene stereo: no bond can be marked", errorOf([&] { full.alleneStereo.markBonds(full); }));

    // A substituent moved onto its end atom after perception.
    ToyMolecule collapsed;
    const Built built = build(collapsed, {{F, Cl, Br, I}, {1, 0, 0, 0}});
    collapsed.alleneStereo.buildFromBonds(collapsed, false, nullptr);
    // Atom 2 is the right end. Perception has already succeeded, so it is markBonds itself that
    // has to notice the zero length.
    collapsed.setAtomXyz(built.substituent[3], collapsed.getAtomXyz(2));
    EXPECT_EQ("allene stereo: zero bond length", errorOf([&] { collapsed.alleneStereo.markBonds(collapsed); }));
}

TEST(AlleneMarking, WedgesBeginAtTheEndAtom)
{
    ToyMolecule mol;
    const Built built = build(mol, {{F, Cl, Br, I}, {1, 0, 0, 0}, 0, true});
    mol.alleneStereo.buildFromBonds(mol, false, nullptr);
    ASSERT_EQ(1, parityOf(mol));
    mol.clearBondDirections();
    // build() turned the bond to a round for its wedge. Now all four bonds begin at the
    // substituents, so markBonds has to swap the ones it picks.
    for (int k = 0; k < 4; k++)
        if (mol.getEdge(built.bond[k]).beg != built.substituent[k])
            mol.swapEdgeEnds(built.bond[k]);
    mol.alleneStereo.markBonds(mol);
    // With terminal substituents throughout, the left end is the one marked, as in the first case
    // of ChoiceOfBonds. Its bonds must now begin at atom 1 and show their direction when read from
    // there.
    for (int k = 0; k < 2; k++)
    {
        EXPECT_EQ(1, mol.getEdge(built.bond[k]).beg);
        EXPECT_NE(0, mol.getBondDirection2(1, built.substituent[k]));
    }
}

// Copying through any renumbering keeps the centre as perception on the copy reads it.
TEST(AlleneStereoCopy, CopiedCentreAgreesWithPerceptionOnTheCopy)
{
    ToyMolecule source;
    build(source, {{F, Cl, Br, I}, {0, 2, 0, 0}});
    source.alleneStereo.buildFromBonds(source, false, nullptr);
    ASSERT_EQ(1, source.alleneStereo.size());

    // The order has to start sorted: next_permutation then runs through all 7! = 5040 orders
    // before it returns false, and the do loop tests the unchanged order first.
    std::vector<int> order = {0, 1, 2, 3, 4, 5, 6};
    do
    {
        ToyMolecule copy;
        Array<int> vertices, mapping;
        for (int v : order)
            vertices.push(v);
        // The position of an atom in vertices decides its number in the copy, and mapping leads
        // from the source index to the new one, so mapping[0] is the middle atom.
        copy.mergeWithSubmolecule(source, vertices, nullptr, &mapping);
        const int middle = mapping[0];
        ASSERT_TRUE(copy.alleneStereo.isCenter(middle));
        const int copied = parityOf(copy, middle);
        const std::vector<int> copiedSubstituents = substituentsOf(copy, middle);

        copy.alleneStereo.clear();
        // Reads the centre again from the coordinates and wedges that came along with the copy.
        // Parity and substituent order are compared together, since a different order could go
        // with a different parity for the same configuration.
        copy.alleneStereo.buildFromBonds(copy, false, nullptr);
        ASSERT_EQ(copied, parityOf(copy, middle));
        ASSERT_EQ(copiedSubstituents, substituentsOf(copy, middle));
    } while (std::next_permutation(order.begin(), order.end()));
}
