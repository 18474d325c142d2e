/*
 * Checks the stereo bookkeeping of the molecule library: four-slot pyramids around tetrahedral
 * centres, cis-trans records on double bonds and allene records. Most tests build a small
 * ToyMolecule, store a record by hand, apply one edit or query, and compare the four stored slots
 * and the parity with worked values. In these slots -1 marks a place with no explicit atom. The
 * order of the atoms carries the configuration, so one exchange of two neighbours reverses it and
 * two exchanges restore it. Atom and bond indices follow the order of the add calls, so reordering
 * the set-up changes what the expected numbers refer to.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/red_black_tree.h"
#include "molecule/molecule_allene_stereo.h"
#include "molecule/molecule_cis_trans.h"
#include "molecule/molecule_stereocenters.h"
#include "toy_molecule.h"

using namespace velmor;

namespace
{
    // Returns the message of a library Exception thrown by the action, or a fixed text if it
    // completes, so a missing throw shows up as a readable string mismatch. Exceptions of other
    // types are not caught here and reach the test framework.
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

    // Copies exactly four ints so that EXPECT_EQ can compare and print them. The pointer must not
    // be null, and getPyramid() returns null for an unknown centre, so check that a centre exists
    // first. Also used for cis-trans and allene substituents, which have the same four-slot
    // layout.
    std::vector<int> pyramidOf(const int* p)
    {
        return std::vector<int>(p, p + 4);
    }

    // A centre atom 0 (element given) bonded to the listed elements, atoms 1..n in order.
    void buildStar(ToyMolecule& mol, int centre, const std::vector<int>& neighbours)
    {
        // The molecule must be empty on entry: the bonds below use the literal index 0 for the
        // centre, which holds only if the centre is the first atom added.
        mol.addAtom(centre);
        for (int element : neighbours)
        {
            const int atom = mol.addAtom(element);
            mol.addBond(0, atom, 1);
        }
    }
}

// ---------------------------------------------------------------- pyramid helpers

TEST(StereocentersPyramid, RigidityFlipsWithEverySwapOverAllPermutations)
{
    // Must start in ascending order, because next_permutation stops after the last ordering and
    // would otherwise visit fewer than 24. The four distinct values in ascending order are the
    // even reference arrangement.
    int values[4] = {3, 8, 11, 20};
    EXPECT_TRUE(MoleculeStereocenters::isPyramidMappingRigid(values));
    int permutations = 0;
    do
    {
        permutations++;
        const bool rigid = MoleculeStereocenters::isPyramidMappingRigid(values);
        for (int i = 0; i < 4; i++)
            for (int j = i + 1; j < 4; j++)
            {
                // One exchange changes the parity of a permutation, so the answer must differ from
                // the unswapped one for each of the six position pairs.
                int swapped[4] = {values[0], values[1], values[2], values[3]};
                std::swap(swapped[i], swapped[j]);
                EXPECT_NE(rigid, MoleculeStereocenters::isPyramidMappingRigid(swapped));
            }
        // A three-cycle is even.
        int cycled[4] = {values[1], values[2], values[0], values[3]};
        EXPECT_EQ(rigid, MoleculeStereocenters::isPyramidMappingRigid(cycled));
    } while (std::next_permutation(values, values + 4));
    // 4! = 24. This guards the loop itself: a start value that was not sorted would skip orderings
    // without failing the checks inside.
    EXPECT_EQ(24, permutations);
}

// The expected answers can be found by counting inversions, an even count being rigid. {1, 2, 3,
// 0} has three and is false; {2, 3, 0, 1} has four and is true. The -1 is compared as an ordinary
// smallest number, so {4, 5, 6, -1} has three inversions and is false.
TEST(StereocentersPyramid, ExplicitParities)
{
    struct Case
    {
        int values[4];
        bool rigid;
    };
    const Case cases[] = {
        {{0, 1, 2, 3}, true}, {{1, 0, 2, 3}, false}, {{3, 2, 1, 0}, true}, {{1, 2, 3, 0}, false}, {{2, 3, 0, 1}, true},
        {{-1, 4, 5, 6}, true}, {{4, 5, 6, -1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.rigid, MoleculeStereocenters::isPyramidMappingRigid(c.values))
            << c.values[0] << c.values[1] << c.values[2] << c.values[3];
}

// Moving -1 to the last slot may take an odd number of exchanges, so the other atoms must be
// rearranged to compensate. {5, 6, -1, 3} would become {5, 6, 3, -1} by a single swap, which
// reverses the centre; the expected {5, 3, 6, -1} is two swaps away. The table pins the exact
// order, not merely an equivalent one.
TEST(StereocentersPyramid, MovesImplicitHydrogenToEndKeepingConfiguration)
{
    struct Case
    {
        int in[4];
        std::vector<int> out;
    };
    const Case cases[] = {
        {{3, -1, 5, 7}, {5, 7, 3, -1}},
        {{-1, 4, 5, 6}, {5, 4, 6, -1}},
        {{7, 3, 5, -1}, {7, 3, 5, -1}},
        {{5, 6, -1, 3}, {5, 3, 6, -1}},
    };
    for (const Case& c : cases)
    {
        int p[4] = {c.in[0], c.in[1], c.in[2], c.in[3]};
        MoleculeStereocenters::moveImplicitHydrogenToEnd(p);
        EXPECT_EQ(c.out, pyramidOf(p));
        // Same configuration: the positions of the moved atoms form an even permutation.
        int positions[4];
        // Replaces each output atom by its index in the input, which works because the four values
        // are distinct. For {3, -1, 5, 7} turned into {5, 7, 3, -1} this gives {2, 3, 0, 1}: four
        // inversions, so even.
        for (int k = 0; k < 4; k++)
            positions[k] = static_cast<int>(std::find(c.in, c.in + 4, p[k]) - c.in);
        EXPECT_TRUE(MoleculeStereocenters::isPyramidMappingRigid(positions));
    }
}

// The two calls fail with different messages: one when the pyramid has no -1, the other when a
// named element, here 9, is not in it.
TEST(StereocentersPyramid, MoveImplicitHydrogenToEndNeedsAnImplicitHydrogen)
{
    int p[4] = {4, 2, 3, 5};
    EXPECT_EQ("stereocenters: moveImplicitHydrogenToEnd(): no implicit hydrogen",
              errorOf([&] { MoleculeStereocenters::moveImplicitHydrogenToEnd(p); }));
    int q[4] = {4, 2, 3, 5};
    EXPECT_EQ("stereocenters: moveElementToEnd(): internal error",
              errorOf([&] { MoleculeStereocenters::moveElementToEnd(q, 9); }));
}

// The last slot decides how many places turn. With -1 there, the first three atoms cycle left and
// -1 stays put; with a real atom there, all four shift left by one. The three-place turn is an
// even permutation and the four-place turn an odd one.
TEST(StereocentersPyramid, RotatesThreeOrFourPlaces)
{
    int three[4] = {4, 8, 6, -1};
    MoleculeStereocenters::rotatePyramid(three);
    EXPECT_EQ((std::vector<int>{8, 6, 4, -1}), pyramidOf(three));
    int four[4] = {4, 8, 6, 2};
    MoleculeStereocenters::rotatePyramid(four);
    EXPECT_EQ((std::vector<int>{8, 6, 2, 4}), pyramidOf(four));
}

// This overload compares the atoms by rank instead of by index. Atoms 0, 1, 2 have ranks 5, 1, 3,
// which is two inversions, hence true; the order 0, 2, 1 gives 5, 3, 1, three inversions, hence
// false. A -1 among the atoms gives false rather than an error.
TEST(StereocentersPyramid, RigidityOfRankedPyramids)
{
    Array<int> ranks;
    for (int r : {5, 1, 3, 7})
        ranks.push(r);
    const int forward[3] = {0, 1, 2}; // ranks 5, 1, 3 -> (1, 3, 5)
    const int backward[3] = {0, 2, 1}; // ranks 5, 3, 1 -> (1, 5, 3)
    const int outside[3] = {0, -1, 2};
    EXPECT_TRUE(MoleculeStereocenters::isPyramidMappingRigid(forward, 3, ranks));
    EXPECT_FALSE(MoleculeStereocenters::isPyramidMappingRigid(backward, 3, ranks));
    EXPECT_FALSE(MoleculeStereocenters::isPyramidMappingRigid(outside, 3, ranks));
    // The array holds three ints although the size says five, so the size has to be rejected
    // before the elements are read.
    EXPECT_EQ("stereocenters: IsPyramidMappingRigid: size = 5",
              errorOf([&] { MoleculeStereocenters::isPyramidMappingRigid(forward, 5, ranks); }));
}

// ---------------------------------------------------------------- stereocentre records

TEST(StereocentersRecords, AddRejectsBadInput)
{
    ToyMolecule mol;
    MoleculeStereocenters& centres = mol.stereocenters;
    const int good[4] = {1, 2, 3, -1};
    // It names three real atoms, as many as the accepted pyramid above, yet add() refuses it. What
    // counts is the position of the -1, which is accepted in the last slot but not in slot 1.
    const int short_[4] = {1, -1, 3, 4};
    struct Case
    {
        const char* name;
        std::function<void()> action;
        const char* message;
    };
    // Has to come before the table is run: the duplicate case needs centre 5 to be present, and
    // the size check afterwards expects it to be the sole survivor.
    centres.add(mol, 5, MoleculeStereocenters::ATOM_ABS, 0, good);
    const Case cases[] = {
        {"negative atom", [&] { centres.add(mol, -1, 4, 0, good); }, "stereocenters: stereocenter index is invalid"},
        {"two implicit", [&] { centres.add(mol, 6, 4, 0, short_); },
         "stereocenters: stereocenter (6) pyramid must have at least 3 atoms"},
        {"duplicate", [&] { centres.add(mol, 5, 4, 0, good); }, "red-black tree: insert(): key already present"},
        {"remove missing", [&] { centres.remove(7); }, "red-black tree: remove(): key not found"},
        {"setType missing", [&] { centres.setType(7, 4, 1); }, "red-black tree: at(): key not found"},
        {"getGroup missing", [&] { centres.getGroup(7); }, "red-black tree: at(): key not found"},
        {"read-only pyramid missing",
         [&] { static_cast<const MoleculeStereocenters&>(centres).getPyramid(7); },
         "red-black tree: at(): key not found"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.message, errorOf(c.action)) << c.name;
    // The rejected calls must leave no partial record behind, so centre 5 is still the only one.
    EXPECT_EQ(1, centres.size());
    // Lookups of a missing centre differ: getType() answers 0 and the non-const getPyramid()
    // answers null, while getGroup() and the const getPyramid() throw. The cast in the table above
    // is there to select the const overload.
    EXPECT_EQ(0, centres.getType(7));
    EXPECT_EQ(nullptr, centres.getPyramid(7));
    centres.setType(5, MoleculeStereocenters::ATOM_OR, 3);
    EXPECT_EQ(3, centres.getType(5));
    EXPECT_EQ(3, centres.getGroup(5));
    EXPECT_TRUE(centres.isTetrahydral(5));
    EXPECT_FALSE(centres.isAtropisomeric(5));
}

TEST(StereocentersRecords, GroupQueries)
{
    ToyMolecule mol;
    MoleculeStereocenters& centres = mol.stereocenters;
    // With no centres stored, both queries hold vacuously.
    EXPECT_TRUE(centres.haveAllAbs());
    EXPECT_TRUE(centres.haveAllAndAny());
    const int p[4] = {0, 1, 3, -1};
    centres.add(mol, 2, MoleculeStereocenters::ATOM_AND, 5, p);
    centres.add(mol, 7, MoleculeStereocenters::ATOM_AND, 1, p);
    centres.add(mol, 9, MoleculeStereocenters::ATOM_AND, 5, p);
    Array<int> out;
    centres.getAndGroups(out);
    // Groups are listed once, in the order in which their centres are met by atom index, not
    // sorted by number: atom 2 gives 5, atom 7 gives 1, and atom 9 repeats 5.
    EXPECT_EQ((std::vector<int>{5, 1}), std::vector<int>(out.ptr(), out.ptr() + out.size()));
    centres.getAndGroup(5, out);
    // The array still held the two group numbers from the previous call, so the result shows that
    // the output is replaced and not appended to.
    EXPECT_EQ((std::vector<int>{2, 9}), std::vector<int>(out.ptr(), out.ptr() + out.size()));
    // The centres are all of the AND type but spread over groups 5 and 1. Moving atom 7 into group
    // 5 at the end of the test is what makes the same query true.
    EXPECT_FALSE(centres.haveAllAndAny());
    EXPECT_TRUE(centres.haveEnhancedStereocenter());
    EXPECT_TRUE(centres.sameGroup(2, 9));
    EXPECT_FALSE(centres.sameGroup(2, 7));
    // Atom 4 is not a centre while atom 2 is, so they differ. Atoms 3 and 4 are both not centres,
    // and that counts as the same.
    EXPECT_FALSE(centres.sameGroup(2, 4));
    EXPECT_TRUE(centres.sameGroup(3, 4));
    centres.setGroup(7, 5);
    EXPECT_TRUE(centres.haveAllAndAny());
}

// With -1 ranked last, {2, 5, 9, -1} has no inversions and gives parity 1, and {5, 2, 9, -1} has
// one and gives 2. The hydrogen, atom 12, also ranks last: {12, 5, 9, 2} has five inversions and
// gives 2. ATOM_ANY gives 3 and type 0 gives 0 for the same order of atoms that yields 1 under
// ATOM_ABS.
TEST(StereocentersRecords, MdlParity)
{
    struct Case
    {
        int type;
        int pyramid[4];
        int parity;
    };
    // Atoms 0..12; atom 12 is a plain hydrogen.
    const Case cases[] = {
        {MoleculeStereocenters::ATOM_ANY, {2, 5, 9, -1}, 3},
        {MoleculeStereocenters::ATOM_ABS, {2, 5, 9, -1}, 1},
        {MoleculeStereocenters::ATOM_ABS, {5, 2, 9, -1}, 2},
        {MoleculeStereocenters::ATOM_ABS, {12, 5, 9, 2}, 2},
        {0, {2, 5, 9, -1}, 0},
    };
    for (const Case& c : cases)
    {
        ToyMolecule mol;
        // Twelve atoms take indices 0 to 11, so the hydrogen added next becomes atom 12, as the
        // table requires. No bonds are added, since the stored pyramid names the neighbours.
        for (int i = 0; i < 12; i++)
            mol.addAtom(6);
        mol.addAtom(1);
        mol.stereocenters.add(mol, 0, c.type, 0, c.pyramid);
        EXPECT_EQ(c.parity, MoleculeStereocenters::getMdlParity(mol, 0));
    }
}

// Three single bonds are enough for nitrogen, where the fourth place is a lone pair if neutral and
// an implicit hydrogen if charged +1. The rejected carbons have bond orders {3, 1}, {4, 1, 1} or
// just two single bonds.
TEST(StereocentersRecords, PossibleCentres)
{
    struct Case
    {
        int element;
        int charge;
        std::vector<int> neighbourOrders;
        bool possible;
        bool implicitH;
        bool lonePair;
    };
    const Case cases[] = {
        {7, 0, {1, 1, 1}, true, false, true},
        {7, 1, {1, 1, 1}, true, true, false},
        {6, 0, {1, 1, 1, 1}, true, false, false},
        {6, 0, {3, 1}, false, false, false},
        {6, 0, {4, 1, 1}, false, false, false},
        {6, 0, {1, 1}, false, false, false},
    };
    for (const Case& c : cases)
    {
        ToyMolecule mol;
        const int centre = mol.addAtom(c.element);
        mol.setCharge(centre, c.charge);
        for (int order : c.neighbourOrders)
            mol.addBond(centre, mol.addAtom(6), order);
        // Both flags start as true so that an expected false proves the function wrote them,
        // including in the cases where it answers that no centre is possible.
        bool implicitH = true, lonePair = true;
        EXPECT_EQ(c.possible, mol.stereocenters.isPossibleStereocenter(mol, centre, &implicitH, &lonePair));
        EXPECT_EQ(c.implicitH, implicitH);
        EXPECT_EQ(c.lonePair, lonePair);
    }
}

TEST(StereocentersRecords, RestoresPyramidFromNeighbours)
{
    ToyMolecule mol;
    buildStar(mol, 6, {1, 6, 8, 7}); // atom 1 is a plain hydrogen
    // The last argument is a bool, not a pyramid, which selects the overload that derives the
    // pyramid from the bonded neighbours. The bonds must therefore exist before this call.
    mol.stereocenters.add(mol, 0, MoleculeStereocenters::ATOM_ABS, 0, false);
    EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), pyramidOf(mol.stereocenters.getPyramid(0)));

    ToyMolecule twoH;
    buildStar(twoH, 6, {1, 1, 8, 7});
    EXPECT_EQ("stereocenters: restorePyramid(): extra hydrogen",
              errorOf([&] { twoH.stereocenters.add(twoH, 0, 4, 0, false); }));
    // Same input as the failing add() above, but the error is swallowed. The next check shows that
    // neither call left a record.
    twoH.stereocenters.add_ignore(twoH, 0, 4, 0, false);
    EXPECT_FALSE(twoH.stereocenters.exists(0));
}

// ---------------------------------------------------------------- stereocentre upkeep

TEST(StereocentersUpkeep, RemovingNeighbours)
{
    struct Case
    {
        const char* name;
        bool query;
        int pyramid[4];
        int removed;
        bool kept;
        std::vector<int> after;
    };
    // Losing one of four neighbours turns its place into -1, rearranged to keep the configuration:
    // {3, 4, 1, 2} without atom 4 becomes {1, 2, 3, -1}. A pyramid that already has a -1 cannot
    // lose another. In a query the lost neighbour must be able to be a hydrogen, so carbon 4 drops
    // the centre while hydrogen 5 keeps it.
    const Case cases[] = {
        {"plain molecule loses a neighbour", false, {3, 4, 1, 2}, 4, true, {1, 2, 3, -1}},
        {"already has an implicit hydrogen", false, {1, 2, 3, -1}, 2, false, {}},
        {"query loses a neighbour that cannot be hydrogen", true, {1, 2, 3, 4}, 4, false, {}},
        {"query loses a hydrogen", true, {1, 2, 3, 5}, 5, true, {1, 2, 3, -1}},
    };
    for (const Case& c : cases)
    {
        ToyMolecule mol;
        buildStar(mol, 6, {6, 6, 6, 6, 1});
        mol.query = c.query;
        mol.stereocenters.add(mol, 0, MoleculeStereocenters::ATOM_ABS, 0, c.pyramid);
        Array<int> atoms;
        atoms.push(c.removed);
        mol.stereocenters.removeAtoms(mol, atoms);
        // ASSERT rather than EXPECT, because reading the pyramid below would dereference null if
        // the centre were gone.
        ASSERT_EQ(c.kept, mol.stereocenters.exists(0)) << c.name;
        if (c.kept)
        {
            EXPECT_EQ(c.after, pyramidOf(mol.stereocenters.getPyramid(0))) << c.name;
        }
    }
}

TEST(StereocentersUpkeep, RemovingBondsAndTheCentreItself)
{
    ToyMolecule mol;
    buildStar(mol, 6, {6, 6, 6, 6});
    // The pyramid is stored as given and not checked against the bonds: atom 6 hangs on atom 2,
    // yet centre 1 names it.
    const int p[4] = {0, 5, 6, -1};
    for (int i = 0; i < 3; i++)
        mol.addBond(1 + i, mol.addAtom(6), 1); // atoms 5, 6, 7 hang on 1, 2, 3
    const int q[4] = {1, 2, 3, 4};
    mol.stereocenters.add(mol, 0, 4, 0, q);
    mol.stereocenters.add(mol, 1, 4, 0, p);

    Array<int> bonds;
    // The bond index is looked up while the bond is still in the molecule. Removing bond 0-4 uses
    // up the one loss centre 0 can bear, leaving {1, 2, 3, -1}.
    bonds.push(mol.findEdgeIndex(0, 4));
    mol.stereocenters.removeBonds(mol, bonds);
    EXPECT_EQ((std::vector<int>{1, 2, 3, -1}), pyramidOf(mol.stereocenters.getPyramid(0)));

    Array<int> atoms;
    // Atom 1 plays two roles: it is itself a centre, and it is a neighbour of centre 0. Both
    // records must go.
    atoms.push(1);
    mol.stereocenters.removeAtoms(mol, atoms);
    EXPECT_FALSE(mol.stereocenters.exists(1));
    EXPECT_FALSE(mol.stereocenters.exists(0)) << "a centre already at three neighbours loses another";
}

TEST(StereocentersUpkeep, FlipBondAndUnfoldedHydrogen)
{
    ToyMolecule mol;
    const int p[4] = {1, 2, 3, -1};
    mol.stereocenters.add(mol, 0, 4, 0, p);  // parent
    const int from[4] = {0, 5, 6, 7};
    mol.stereocenters.add(mol, 1, 4, 0, from);
    const int to[4] = {10, 11, 12, -1};
    mol.stereocenters.add(mol, 9, 4, 0, to);

    // Moves the bond 0-1 to 0-9 and updates three pyramids. Centre 0 names 9 in the slot of 1.
    // Centre 1 loses 0, so {0, 5, 6, 7} becomes {-1, 5, 6, 7} and then {6, 5, 7, -1} with the gap
    // moved to the end. Centre 9 takes 0 into its free last slot.
    mol.stereocenters.flipBond(0, 1, 9);
    EXPECT_EQ((std::vector<int>{9, 2, 3, -1}), pyramidOf(mol.stereocenters.getPyramid(0)));
    EXPECT_EQ((std::vector<int>{6, 5, 7, -1}), pyramidOf(mol.stereocenters.getPyramid(1)));
    EXPECT_EQ((std::vector<int>{10, 11, 12, 0}), pyramidOf(mol.stereocenters.getPyramid(9)));

    // The first flip filled the last free slot of centre 9, so neither another flip nor an
    // unfolded hydrogen can be placed there.
    EXPECT_EQ("stereocenters: Bad bond flipping. Stereocenter pyramid is already full",
              errorOf([&] { mol.stereocenters.flipBond(0, 2, 9); }));
    EXPECT_EQ("stereocenters: cannot unfold hydrogens for stereocenter without implicit hydrogens",
              errorOf([&] { mol.stereocenters.registerUnfoldedHydrogen(9, 20); }));
    mol.stereocenters.registerUnfoldedHydrogen(0, 20);
    EXPECT_EQ(20, mol.stereocenters.getPyramid(0)[3]);
    // Atom 30 is not a centre: the call is silently ignored and must not create a record.
    mol.stereocenters.registerUnfoldedHydrogen(30, 21);
    EXPECT_FALSE(mol.stereocenters.exists(30));
}

TEST(StereocentersUpkeep, SubmoleculeDropsCentresLeftWithTwoNeighbours)
{
    ToyMolecule super;
    buildStar(super, 6, {6, 6, 6, 8});
    const int p[4] = {1, 2, 3, 4};
    super.stereocenters.add(super, 0, 4, 0, p);

    struct Case
    {
        std::vector<int> atoms;
        bool kept;
    };
    // The pyramid has four neighbours. Leaving out one keeps the centre with a -1, while leaving
    // out two leaves too few to define it.
    const Case cases[] = {{{0, 1, 2, 3, 4}, true}, {{0, 2, 3, 4}, true}, {{0, 3, 4}, false}};
    for (const Case& c : cases)
    {
        ToyMolecule sub;
        std::vector<int> mapping(5, -1);
        // Atoms are added in a first pass so that the mapping is complete before bonds use it. For
        // {0, 2, 3, 4} the mapping becomes {0, -1, 1, 2, 3}, where -1 means the atom was left out.
        for (int atom : c.atoms)
            mapping[atom] = sub.addAtom(super.getAtomNumber(atom));
        for (int atom : c.atoms)
            if (atom != 0)
                sub.addBond(mapping[0], mapping[atom], 1);
        sub.stereocenters.buildOnSubmolecule(sub, super, mapping.data());
        EXPECT_EQ(c.kept, sub.stereocenters.exists(mapping[0])) << c.atoms.size();
    }
}

TEST(StereocentersMatching, PyramidMappingAndAutomorphism)
{
    ToyMolecule query;
    buildStar(query, 6, {6, 8, 7});
    const int q[4] = {1, 2, 3, -1};
    query.stereocenters.add(query, 0, 4, 0, q);

    ToyMolecule target;
    buildStar(target, 6, {6, 8, 7});
    const int t[4] = {2, 1, 3, -1};
    target.stereocenters.add(target, 0, 4, 0, t);

    const int identity[4] = {0, 1, 2, 3};
    int out[4];
    MoleculeStereocenters::getPyramidMapping(query, target, 0, identity, out);
    // Slot i holds the position in the target pyramid of the i-th query neighbour. Query {1, 2, 3,
    // -1} against target {2, 1, 3, -1} gives {1, 0, 2, 3}. That is a single exchange, so the match
    // below fails, while the query matches itself.
    EXPECT_EQ((std::vector<int>{1, 0, 2, 3}), pyramidOf(out));
    EXPECT_FALSE(MoleculeStereocenters::checkSub(query, target, identity, false, nullptr));
    EXPECT_TRUE(MoleculeStereocenters::checkSub(query, query, identity, false, nullptr));

    // Exchanging atoms 1 and 2 turns {1, 2, 3, -1} into {2, 1, 3, -1}, the mirror arrangement, so
    // this mapping does not preserve the centre.
    Array<int> swap;
    for (int v : {0, 2, 1, 3})
        swap.push(v);
    EXPECT_FALSE(MoleculeStereocenters::isAutomorphism(query, swap, nullptr));
}

// ---------------------------------------------------------------- cis-trans

TEST(CisTrans, ApplyMapping)
{
    struct Case
    {
        int parity;
        int substituents[4];
        std::vector<int> mapping;
        bool sort;
        int expected;
    };
    // The mapping is indexed by old atom and gives the new one, or -1 if it is gone. Slots 0-1
    // belong to one end of the bond and 2-3 to the other. Reversing one pair exchanges parities 1
    // and 2, and reversing both cancels out. When only the second atom of a pair survives, sorting
    // moves it to the first slot, which also flips the parity.
    const Case cases[] = {
        {1, {0, 1, 4, 5}, {0, 1, 2, 3, 4, 5}, false, 1},     // identity
        {1, {0, 1, 4, 5}, {1, 0, 2, 3, 4, 5}, false, 2},     // one pair reversed
        {2, {0, 1, 4, 5}, {1, 0, 2, 3, 5, 4}, false, 2},     // both reversed
        {1, {0, -1, 4, 5}, {0, 1, 2, 3, 4, 5}, false, 1},    // single substituent mapped
        {1, {0, 1, 4, 5}, {-1, 0, 2, 3, 4, 5}, true, 2},     // only the second of a pair, sorted
        {1, {0, 1, 4, 5}, {-1, 0, 2, 3, 4, 5}, false, 1},    // the same unsorted
        {1, {0, 1, 4, 5}, {0, 1, 2, 3, -1, -1}, false, 0},   // an end without mapped substituents
        {0, {0, 1, 4, 5}, {0, 1, 2, 3, 4, 5}, false, 0},     // no configuration
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, MoleculeCisTrans::applyMapping(c.parity, c.substituents, c.mapping.data(), c.sort));
}

TEST(CisTrans, RecordsAndRanges)
{
    MoleculeCisTrans records;
    EXPECT_FALSE(records.exists());
    EXPECT_EQ(0, records.getParity(7));
    const int s[4] = {1, -1, 4, 5};
    records.add(3, s, MoleculeCisTrans::TRANS);
    EXPECT_TRUE(records.exists());
    // Bond index 3 is used, but only real configurations count, not the entries below it. Parity
    // of an unused or out-of-range bond reads as 0.
    EXPECT_EQ(1, records.count());
    EXPECT_EQ(2, records.getParity(3));
    EXPECT_EQ(0, records.getParity(2));
    EXPECT_EQ(5, records.getSubstituents(3)[3]);
    records.ignore(5);
    EXPECT_TRUE(records.isIgnored(5));
    records.registerBond(5);
    EXPECT_FALSE(records.isIgnored(5));
    // Unlike getParity(), reading substituents past the end throws. The size is 6 because touching
    // bond 5 extended the storage to indices 0 to 5.
    EXPECT_EQ("array: invalid index 9 (size=6)", errorOf([&] { records.getSubstituents(9); }));
    records.clear();
    EXPECT_FALSE(records.exists());
}

namespace
{
    // F-C=C-F with an extra carbon on the first carbon: atoms 0 F, 1 C, 2 C, 3 F, 4 C.
    void buildDifluoroethene(ToyMolecule& mol)
    {
        mol.addAtom(9);
        mol.addAtom(6);
        mol.addAtom(6);
        mol.addAtom(9);
        mol.addAtom(6);
        // The order of these calls matters: the double bond has to be the second one added,
        // because the tests address it by index 1.
        mol.addBond(0, 1, 1);
        mol.addBond(1, 2, 2); // bond 1
        mol.addBond(2, 3, 1);
        mol.addBond(1, 4, 1);
    }
}

TEST(CisTrans, GeometricStereoBondsAndSorting)
{
    ToyMolecule mol;
    buildDifluoroethene(mol);
    int s[4];
    ASSERT_TRUE(MoleculeCisTrans::isGeomStereoBond(mol, 1, s, false));
    // Slots 0-1 list the substituents of the bond's first atom, carbon 1, and slots 2-3 those of
    // carbon 2. Carbon 2 has just the fluorine, so its second slot is -1.
    EXPECT_EQ((std::vector<int>{0, 4, 3, -1}), pyramidOf(s));
    // Starts as true so that the false below proves sortSubstituents() wrote it; the pairs were
    // already in order.
    bool changed = true;
    EXPECT_TRUE(MoleculeCisTrans::sortSubstituents(mol, 1, s, &changed));
    EXPECT_FALSE(changed);
    EXPECT_FALSE(MoleculeCisTrans::isGeomStereoBond(mol, 0, s, false)) << "a single bond";

    // An end with two explicit plain hydrogens passes the bond test but not the sort.
    ToyMolecule dihydro;
    dihydro.addAtom(6);
    dihydro.addAtom(6);
    dihydro.addBond(0, 1, 2);
    dihydro.addBond(0, dihydro.addAtom(9), 1);
    dihydro.addBond(1, dihydro.addAtom(1), 1);
    dihydro.addBond(1, dihydro.addAtom(1), 1);
    ASSERT_TRUE(MoleculeCisTrans::isGeomStereoBond(dihydro, 0, s, false));
    EXPECT_FALSE(MoleculeCisTrans::sortSubstituents(dihydro, 0, s, nullptr));
}

// The axis runs along x. Sideness is 1 when both points lie on the same side, -1 when they lie on
// opposite sides, and 0 when a point is on the axis and has no side. sameline() tolerates a small
// offset, 0.05 here, and a zero-length axis counts as collinear with the point.
TEST(CisTrans, GeometryTests)
{
    const Vec3f beg(0, 0, 0), end(1, 0, 0);
    EXPECT_EQ(1, MoleculeCisTrans::sameside(beg, end, Vec3f(-0.5f, 1, 0), Vec3f(1.5f, 1, 0)));
    EXPECT_EQ(-1, MoleculeCisTrans::sameside(beg, end, Vec3f(-0.5f, 1, 0), Vec3f(1.5f, -1, 0)));
    EXPECT_EQ(0, MoleculeCisTrans::sameside(beg, end, Vec3f(-1, 0, 0), Vec3f(1.5f, 1, 0)));
    EXPECT_TRUE(MoleculeCisTrans::sameline(beg, end, Vec3f(-1, 0.05f, 0)));
    EXPECT_FALSE(MoleculeCisTrans::sameline(beg, end, Vec3f(-1, 1, 0)));
    EXPECT_TRUE(MoleculeCisTrans::sameline(beg, beg, Vec3f(-1, 1, 0)));
}

TEST(CisTrans, FlipBond)
{
    ToyMolecule mol;
    buildDifluoroethene(mol);
    const int to = mol.addAtom(6); // atom 5, bonded to nothing
    int s[4] = {0, 4, 3, -1};
    mol.cisTrans.add(1, s, MoleculeCisTrans::CIS);

    // The bond 1-4 is about to become 1-5: carbon 1 names 5 in place of 4.
    mol.cisTrans.flipBond(mol, 1, 4, to);
    EXPECT_EQ((std::vector<int>{0, 5, 3, -1}), pyramidOf(mol.cisTrans.getSubstituents(1)));

    // Atoms 0 and 3 are the two fluorines, which share no bond, so there is nothing to flip.
    EXPECT_EQ("cis-trans: bond flipping attempt for nonexisting bond. ",
              errorOf([&] { mol.cisTrans.flipBond(mol, 0, 3, to); }));

    // Moving fluorine 3 onto carbon 1, which already has two substituents on the bond.
    EXPECT_EQ("cis-trans: Cannot flip bond if all substituents are present",
              errorOf([&] { mol.cisTrans.flipBond(mol, 3, 2, 1); }));
}

TEST(CisTrans, UnfoldedHydrogenAndConvertibility)
{
    // C=N-H: atoms 0 F, 1 C, 2 N, 3 H.
    ToyMolecule mol;
    mol.addAtom(9);
    mol.addAtom(6);
    mol.addAtom(7);
    mol.addAtom(1);
    mol.addBond(0, 1, 1);
    mol.addBond(1, 2, 2); // bond 1
    mol.addBond(2, 3, 1);
    int s[4] = {0, -1, 3, -1};
    mol.cisTrans.add(1, s, MoleculeCisTrans::TRANS);
    // Hydrogen 3 is the only substituent on the nitrogen end, so folding it away would leave the
    // configuration without a reference there. Once the parity is 0 there is nothing to lose and
    // the answer changes.
    EXPECT_FALSE(mol.cisTrans.convertableToImplicitHydrogen(mol, 3));
    mol.cisTrans.setParity(1, 0);
    EXPECT_TRUE(mol.cisTrans.convertableToImplicitHydrogen(mol, 3));

    mol.cisTrans.setParity(1, MoleculeCisTrans::TRANS);
    const int h = mol.addAtom(1);
    mol.addBond(1, h, 1);
    // The hydrogen goes into the free slot of the end that holds atom 1. The other end's -1 in
    // slot 3 stays.
    mol.cisTrans.registerUnfoldedHydrogen(mol, 1, h);
    EXPECT_EQ((std::vector<int>{0, h, 3, -1}), pyramidOf(mol.cisTrans.getSubstituents(1)));
}

TEST(CisTrans, RemovalThroughSelfSubmolecule)
{
    ToyMolecule mol;
    buildDifluoroethene(mol);
    int s[4] = {0, 4, 3, -1};
    mol.cisTrans.add(1, s, MoleculeCisTrans::CIS);

    // Removing atom 0 keeps the configuration through carbon 4, now the first substituent.
    std::vector<int> mapping = {-1, 1, 2, 3, 4};
    // Source and target are the same object, so a record has to be read before it is overwritten.
    // The atoms stay in the molecule; the mapping alone says what is gone.
    mol.cisTrans.buildOnSubmolecule(mol, mol, mapping.data());
    EXPECT_EQ(2, mol.cisTrans.getParity(1));
    EXPECT_EQ((std::vector<int>{4, -1, 3, -1}), pyramidOf(mol.cisTrans.getSubstituents(1)));

    // Removing fluorine 3 leaves the end without substituents: no configuration.
    mapping = {0, 1, 2, -1, 4};
    mol.cisTrans.buildOnSubmolecule(mol, mol, mapping.data());
    EXPECT_EQ(0, mol.cisTrans.getParity(1));
}

// ---------------------------------------------------------------- allene stereo

namespace
{
    // Allene C1=C0=C2 with substituents: atoms 0 middle, 1 left, 2 right, 3 and 4 on the
    // left (carbon, carbon), 5 on the right (carbon).
    void buildAllene(ToyMolecule& mol)
    {
        for (int i = 0; i < 6; i++)
            mol.addAtom(6);
        mol.addBond(0, 1, 2);
        mol.addBond(0, 2, 2);
        mol.addBond(1, 3, 1);
        mol.addBond(1, 4, 1);
        mol.addBond(2, 5, 1);
        // Slots 0-1 belong to left atom 1 and slots 2-3 to right atom 2, with -1 marking the place
        // on the right that has no explicit atom. The parity starts at 1.
        const int s[4] = {3, 4, 5, -1};
        mol.alleneStereo.add(0, 1, 2, s, 1);
    }
}

TEST(AlleneStereo, RemovingSubstituents)
{
    struct Case
    {
        int removed;
        bool kept;
        std::vector<int> substituents;
        int parity;
    };
    // Parity is tied to the first substituent of each end. Removing atom 3 moves 4 into that slot,
    // on the opposite side, so 1 becomes 2. Removing atom 4 leaves the first slot alone and the
    // parity stands.
    const Case cases[] = {
        {3, true, {4, -1, 5, -1}, 2}, // first of two heavy substituents: shift, invert
        {4, true, {3, -1, 5, -1}, 1},
        {5, false, {}, 0},            // the only substituent of the right end
        {1, false, {}, 0},            // an end atom
        {0, false, {}, 0},            // the middle atom
    };
    for (const Case& c : cases)
    {
        ToyMolecule mol;
        buildAllene(mol);
        Array<int> atoms;
        atoms.push(c.removed);
        mol.alleneStereo.removeAtoms(mol, atoms);
        // Stops the test on a mismatch, so the details below are not requested for a centre that
        // is gone.
        ASSERT_EQ(c.kept, mol.alleneStereo.isCenter(0)) << c.removed;
        if (!c.kept)
            continue;
        int left, right, s[4], parity;
        mol.alleneStereo.getByAtomIdx(0, left, right, s, parity);
        EXPECT_EQ(c.substituents, pyramidOf(s));
        EXPECT_EQ(c.parity, parity);
    }
}

TEST(AlleneStereo, RecordsAndHydrogens)
{
    ToyMolecule mol;
    buildAllene(mol);
    EXPECT_EQ("red-black tree: insert(): key already present",
              errorOf([&] {
                  const int again[4] = {3, 4, 5, -1};
                  mol.alleneStereo.add(0, 1, 2, again, 1);
              }));
    EXPECT_EQ("red-black tree: remove(): key not found", errorOf([&] { mol.alleneStereo.reset(4); }));
    // The first argument is the end atom that carries the hydrogen, not the middle atom. It fills
    // the free slot on the right end. Index 9 is stored as given, although the molecule has only
    // atoms 0 to 5.
    mol.alleneStereo.registerUnfoldedHydrogen(2, 9);
    int left, right, s[4], parity;
    mol.alleneStereo.getByAtomIdx(0, left, right, s, parity);
    EXPECT_EQ((std::vector<int>{3, 4, 5, 9}), pyramidOf(s));
    mol.alleneStereo.invert(0);
    mol.alleneStereo.getByAtomIdx(0, left, right, s, parity);
    EXPECT_EQ(2, parity);

    Array<int> bonds;
    // Bond 0-2 is one of the two double bonds of the allene; without it the record must disappear.
    bonds.push(mol.findEdgeIndex(0, 2));
    mol.alleneStereo.removeBonds(mol, bonds);
    EXPECT_EQ(0, mol.alleneStereo.size());
}

TEST(AlleneStereo, CheckSubAcceptsReversedEnds)
{
    // A symmetric allene: 3, 4 on the left end 1 and 5, 6 on the right end 2.
    auto build = [](ToyMolecule& mol, int parity) {
        for (int i = 0; i < 7; i++)
            mol.addAtom(6);
        mol.addBond(0, 1, 2);
        mol.addBond(0, 2, 2);
        mol.addBond(1, 3, 1);
        mol.addBond(1, 4, 1);
        mol.addBond(2, 5, 1);
        mol.addBond(2, 6, 1);
        const int s[4] = {3, 4, 5, 6};
        mol.alleneStereo.add(0, 1, 2, s, parity);
    };
    ToyMolecule query;
    build(query, 1);
    ToyMolecule target;
    build(target, 1);

    struct Case
    {
        const char* name;
        int mapping[7];
        bool matches;
    };
    // Exchanging the ends as a whole is harmless: {3, 4, 5, 6} maps to {5, 6, 3, 4}, with the
    // order inside each pair intact. Mapping to {6, 5, 3, 4} reverses one pair and so the parity.
    // Reversing both pairs cancels out.
    const Case cases[] = {
        {"identity", {0, 1, 2, 3, 4, 5, 6}, true},
        {"ends exchanged", {0, 2, 1, 5, 6, 3, 4}, true},
        {"ends exchanged, one pair swapped", {0, 2, 1, 6, 5, 3, 4}, false},
        {"both pairs swapped", {0, 1, 2, 4, 3, 6, 5}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.matches, MoleculeAlleneStereo::checkSub(query, target, c.mapping)) << c.name;

    // Only the target's parity changes, so the identity mapping that matched above must now fail.
    target.alleneStereo.invert(0);
    EXPECT_FALSE(MoleculeAlleneStereo::checkSub(query, target, cases[0].mapping));
    // Query substituent 3 lands on the target's middle atom 0, which is not a substituent there.
    // That is an error, not a plain mismatch.
    const int wrong[7] = {0, 1, 2, 0, 4, 5, 6};
    EXPECT_EQ("allene stereo: checkSub() subst[0] not mapped",
              errorOf([&] { MoleculeAlleneStereo::checkSub(query, target, wrong); }));
}

// Inverting a pyramid exchanges its first two atoms, so {1, 2, 3, -1} becomes {2, 1, 3, -1} in the
// copy while the original stays as it was. The assignment afterwards must replace the pyramid,
// type and group already stored for atom 0.
TEST(StereocentersRecords, CopiesAreIndependent)
{
    ToyMolecule mol;
    const int p[4] = {1, 2, 3, -1};
    mol.stereocenters.add(mol, 0, 4, 0, p);
    MoleculeStereocenters copy(mol.stereocenters);
    copy.invertPyramid(0);
    copy.setType(0, MoleculeStereocenters::ATOM_AND, 2);
    EXPECT_EQ((std::vector<int>{1, 2, 3, -1}), pyramidOf(mol.stereocenters.getPyramid(0)));
    EXPECT_EQ(4, mol.stereocenters.getType(0));
    mol.stereocenters = copy;
    EXPECT_EQ((std::vector<int>{2, 1, 3, -1}), pyramidOf(mol.stereocenters.getPyramid(0)));
    EXPECT_EQ(2, mol.stereocenters.getGroup(0));
}
