// S-group geometry after layout: data-field positions follow their atoms, multiple groups
// and repeating units get brackets from the atoms' new coordinates.
#include <gtest/gtest.h>

#include <vector>

#include "base/buffer_scanner.h"
#include "formats/smiles_loader.h"
#include "layout/molecule_layout.h"
#include "molecule/molecule.h"
#include "molecule/sgroup.h"

using namespace velmor;

namespace
{
    void load(const char* smiles, Molecule& mol)
    {
        BufferScanner scanner(smiles);
        SmilesLoader loader(scanner);
        loader.loadMolecule(mol);
    }

    // Gives atom i the position at[i], so the list follows the order of atoms in the SMILES. Atoms
    // beyond the end of the list keep their coordinates.
    void place(Molecule& mol, const std::vector<Vec2f>& at)
    {
        for (size_t i = 0; i < at.size(); i++)
            mol.setAtomXyz(static_cast<int>(i), at[i].x, at[i].y, 0);
    }

    // The returned reference is to the group stored in the molecule. Callers cast it to the
    // subclass without a check, so the type passed here has to match that cast.
    SGroup& addGroup(Molecule& mol, int type, const std::vector<int>& atoms)
    {
        SGroup& g = mol.sgroups.getSGroup(mol.sgroups.addSGroup(type));
        for (int a : atoms)
            g.atoms.push(a);
        return g;
    }

    struct Bracket
    {
        Vec2f a, b;
    };

    // The order of the brackets and of the two ends within each one counts, so a bracket drawn
    // from the other end fails. The size assertion leaves only this helper, not the calling test.
    void expectBrackets(const SGroup& g, const std::vector<Bracket>& expected, const char* what)
    {
        ASSERT_EQ(g.brackets.size(), static_cast<int>(expected.size())) << what;
        for (size_t i = 0; i < expected.size(); i++)
        {
            const int k = static_cast<int>(i);
            EXPECT_NEAR(g.brackets[k][0].x, expected[i].a.x, 1e-5) << what << " bracket " << i;
            EXPECT_NEAR(g.brackets[k][0].y, expected[i].a.y, 1e-5) << what << " bracket " << i;
            EXPECT_NEAR(g.brackets[k][1].x, expected[i].b.x, 1e-5) << what << " bracket " << i;
            EXPECT_NEAR(g.brackets[k][1].y, expected[i].b.y, 1e-5) << what << " bracket " << i;
        }
    }

    // The list must not be empty, since the sum is divided by its size.
    Vec2f meanOf(Molecule& mol, const std::vector<int>& atoms)
    {
        Vec2f sum;
        for (int a : atoms)
            sum += Vec2f(mol.getAtomXyz(a).x, mol.getAtomXyz(a).y);
        return sum * (1.0f / static_cast<float>(atoms.size()));
    }
}

TEST(SGroupPlacement, DataFieldsWithAbsolutePositionsFollowTheirAtoms)
{
    struct Case
    {
        const char* what;
        bool relative;
        bool hasPosition;
        bool moves;
    };
    const Case cases[] = {
        {"absolute", false, true, true},
        {"relative", true, true, false},
        {"no position", false, false, false},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        load("CCCO", mol);
        // A drawing far from any the layout makes: every atom moves.
        place(mol, {Vec2f(10, 10), Vec2f(10, 12), Vec2f(12, 12), Vec2f(12, 14)});
        DataSGroup& data = static_cast<DataSGroup&>(addGroup(mol, SGroup::SG_TYPE_DAT, {2, 3}));
        data.relative = c.relative;
        if (c.hasPosition)
            data.display_pos.set(Vec2f(5, 5));
        const Vec2f before = meanOf(mol, {2, 3});
        MoleculeLayout layout(mol, false);
        layout.make();
        const Vec2f after = meanOf(mol, {2, 3});
        // Makes sure that the atoms really moved. Otherwise a field that follows them and one that
        // stays put would end at the same place, and the checks below would prove nothing.
        ASSERT_GT(Vec2f::dist(before, after), 1.0f) << c.what;
        if (!c.hasPosition)
        {
            EXPECT_FALSE(data.display_pos.hasValue()) << c.what;
            continue;
        }
        // The field shifts by the movement of its atoms' mean. Atoms 2 and 3 start at (12, 12) and
        // (12, 14), mean (12, 13), so an absolute field at (5, 5) ends at the new mean minus (7,
        // 8).
        const Vec2f expected = c.moves ? Vec2f(5, 5) + after - before : Vec2f(5, 5);
        EXPECT_NEAR(data.display_pos.get().x, expected.x, 1e-4) << c.what;
        EXPECT_NEAR(data.display_pos.get().y, expected.y, 1e-4) << c.what;
    }
}

TEST(SGroupPlacement, ReadMoleculesGetBracketsFromTheirCoordinates)
{
    struct Case
    {
        const char* what;
        const char* smiles;
        std::vector<Vec2f> at;
        int type;
        std::vector<int> atoms;
        std::vector<Bracket> brackets;
    };
    const float third = 1.0f / 3.0f;
    // The margins are fixed lengths that do not scale with the drawing: the multiple group's bonds
    // are about 1.41 long, yet its box grows by 0.5. Brackets across a chain stand 0.3 beyond the
    // outermost atoms instead, so atoms at x 1 and 2 give 0.7 and 2.3.
    const Case cases[] = {
        // A box from x 0..3 and y 0..1, widened by half a bond.
        {"multiple group", "CCCC", {Vec2f(0, 0), Vec2f(1, 1), Vec2f(2, 0), Vec2f(3, 1)}, SGroup::SG_TYPE_MUL,
         {0, 1, 2, 3}, {{Vec2f(-0.5f, -0.5f), Vec2f(-0.5f, 1.5f)}, {Vec2f(3.5f, 1.5f), Vec2f(3.5f, -0.5f)}}},
        // One crossing bond along +x from the inner atom at the origin.
        {"unit with one crossing bond", "CCCC", {Vec2f(-2, 0), Vec2f(-1, 0), Vec2f(0, 0), Vec2f(1, 0)},
         SGroup::SG_TYPE_SRU, {0, 1, 2},
         {{Vec2f(0.3f, 0.5f), Vec2f(0.3f, -0.5f)}, {Vec2f(-2.3f, -0.5f), Vec2f(-2.3f, 0.5f)}}},
        // A chain unit: two brackets across the chain axis beyond the outermost atoms.
        {"chain unit", "CCCC", {Vec2f(0, 0), Vec2f(1, 0), Vec2f(2, 0), Vec2f(3, 0)}, SGroup::SG_TYPE_SRU, {1, 2},
         {{Vec2f(0.7f, -0.5f), Vec2f(0.7f, 0.5f)}, {Vec2f(2.3f, 0.5f), Vec2f(2.3f, -0.5f)}}},
        // Two crossing bonds at a right angle: a short bracket across each, a third of the way out.
        {"bent unit", "C(C)C", {Vec2f(0, 0), Vec2f(1, 0), Vec2f(0, 1)}, SGroup::SG_TYPE_SRU, {0},
         {{Vec2f(third, 0.5f), Vec2f(third, -0.5f)}, {Vec2f(-0.5f, third), Vec2f(0.5f, third)}}},
        // No crossing bond: brackets around the atoms' box.
        {"closed unit", "CC", {Vec2f(0, 0), Vec2f(1, 0)}, SGroup::SG_TYPE_SRU, {0, 1},
         {{Vec2f(-0.5f, -0.5f), Vec2f(-0.5f, 0.5f)}, {Vec2f(1.5f, 0.5f), Vec2f(1.5f, -0.5f)}}},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        load(c.smiles, mol);
        place(mol, c.at);
        SGroup& g = addGroup(mol, c.type, c.atoms);
        if (c.type == SGroup::SG_TYPE_MUL)
        {
            // Two parent atoms with a multiplier of 2 account for the four atoms of the group.
            MultipleGroup& m = static_cast<MultipleGroup&>(g);
            m.parent_atoms.push(0);
            m.parent_atoms.push(1);
            m.multiplier.set(2);
        }
        // Stale brackets are replaced, not added to.
        Vec2f(&stale)[2] = g.brackets.push();
        // The point (9, 9) lies outside all the expected brackets. If this entry survived, the
        // group would hold one bracket too many and the size check would fail.
        stale[0] = stale[1] = Vec2f(9, 9);
        MoleculeLayout layout(mol, false);
        // Only the groups are updated; make is not called, so the atoms stay where place put them
        // and the brackets can be given as fixed numbers.
        layout.updateSGroups();
        expectBrackets(g, c.brackets, c.what);
    }
}

TEST(SGroupPlacement, MultipleGroupBracketsEncloseOneUnitAfterLayout)
{
    // Atoms 4..9 are three repetitions of the unit 4-5; after make all repetitions lie on it.
    Molecule mol;
    // Atoms 0 to 2 form a separate chain, and atom 3 is bonded to the group but lies outside it,
    // so the brackets must not take in the whole molecule.
    load("CCC.CCCCCCC", mol);
    MultipleGroup& g = static_cast<MultipleGroup&>(addGroup(mol, SGroup::SG_TYPE_MUL, {4, 5, 6, 7, 8, 9}));
    g.parent_atoms.push(4);
    g.parent_atoms.push(5);
    g.multiplier.set(3);
    MoleculeLayout layout(mol, false);
    layout.make();
    const Vec2f p4(mol.getAtomXyz(4).x, mol.getAtomXyz(4).y);
    const Vec2f p5(mol.getAtomXyz(5).x, mol.getAtomXyz(5).y);
    // Computed from the kept unit's final positions, because the layout chooses where that unit
    // goes. The two brackets run in opposite directions, left one upwards and right one downwards.
    const float left = std::min(p4.x, p5.x) - 0.5f, right = std::max(p4.x, p5.x) + 0.5f;
    const float bottom = std::min(p4.y, p5.y) - 0.5f, top = std::max(p4.y, p5.y) + 0.5f;
    expectBrackets(g, {{Vec2f(left, bottom), Vec2f(left, top)}, {Vec2f(right, top), Vec2f(right, bottom)}},
                   "multiple group");
}

TEST(SGroupPlacement, DataFieldOnRepeatedAtomsKeepsItsPlaceWhenNothingWasLaidOut)
{
    struct Case
    {
        const char* what;
        std::vector<int> atoms;
    };
    const Case cases[] = {
        // Atoms of removed repetitions: the graph holds them on the kept unit.
        {"on repetitions", {8, 9}},
        {"on the kept unit", {4, 5}},
        {"outside the group", {0, 1}},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        load("CCCCCCCCCC", mol);
        std::vector<Vec2f> at;
        for (int i = 0; i < 10; i++)
            at.push_back(Vec2f(static_cast<float>(i), 0));
        // Unlike after make, the repetitions lie apart here. Atoms 8 and 9 have their mean at x =
        // 8.5 and the kept unit at 4.5; taking that difference for a movement would drag the field
        // 4 to the left, to (1, 5).
        place(mol, at);
        MultipleGroup& g = static_cast<MultipleGroup&>(addGroup(mol, SGroup::SG_TYPE_MUL, {4, 5, 6, 7, 8, 9}));
        g.parent_atoms.push(4);
        g.parent_atoms.push(5);
        g.multiplier.set(3);
        DataSGroup& data = static_cast<DataSGroup&>(addGroup(mol, SGroup::SG_TYPE_DAT, c.atoms));
        // Relative fields stay put in any case, so only an absolute one can show a false shift.
        data.relative = false;
        data.display_pos.set(Vec2f(5, 5));
        MoleculeLayout layout(mol, false);
        layout.updateSGroups();
        // Compared exactly, because with no atom moved there is no shift to add and no rounding to
        // allow for.
        EXPECT_EQ(data.display_pos.get(), Vec2f(5, 5)) << c.what;
    }
}
