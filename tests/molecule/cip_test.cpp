#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/cancellation_handler.h"
#include "molecule/molecule.h"
#include "molecule/molecule_cip_calculator.h"
#include "molecule/sgroup.h"

#include "../base/always_cancelled.h"

using namespace velmor;

namespace
{
    // Pyramid convention: with slot 3 pointing away from the viewer, slots 0, 1 and 2 run
    // clockwise. A pyramid listing the ligands in CIP priority order is therefore R.
    struct Centre
    {
        int atom;
        std::array<int, 4> pyramid;
        int type;
    };

    struct StereoBond
    {
        int bond;
        std::array<int, 4> substituents;
        int parity;
    };

    struct Label
    {
        int index;
        CIPDesc desc;
    };

    struct Structure
    {
        std::vector<int> atoms;                // element numbers
        std::vector<std::array<int, 3>> bonds; // begin, end, order
        std::vector<std::pair<int, int>> isotopes;
        std::vector<std::pair<int, int>> directions; // bond, stored direction
        std::vector<Centre> centres;
        std::vector<StereoBond> stereoBonds;
    };

    void build(Molecule& mol, const Structure& s)
    {
        for (int element : s.atoms)
            mol.addAtom(element);
        for (const auto& b : s.bonds)
            mol.addBond(b[0], b[1], b[2]);
        for (const auto& iso : s.isotopes)
            mol.setAtomIsotope(iso.first, iso.second);
        for (const auto& d : s.directions)
            mol.setBondDirection(d.first, d.second);
        for (const Centre& c : s.centres)
            mol.stereocenters.add(mol, c.atom, c.type, 1, c.pyramid.data());
        for (const StereoBond& b : s.stereoBonds)
            mol.cisTrans.add(b.bond, b.substituents.data(), b.parity);
    }

    std::string describe(const std::vector<Label>& labels)
    {
        std::string text;
        for (const Label& l : labels)
            text += std::to_string(l.index) + ":" + std::to_string(static_cast<int>(l.desc)) + " ";
        return text;
    }

    std::vector<Label> atomLabels(BaseMolecule& mol)
    {
        std::vector<Label> out;
        for (int i = mol.atomCipLabels.begin(); i != mol.atomCipLabels.end(); i = mol.atomCipLabels.next(i))
            out.push_back({mol.atomCipLabels.key(i), mol.atomCipLabels.value(i)});
        return out;
    }

    std::vector<Label> bondLabels(BaseMolecule& mol)
    {
        std::vector<Label> out;
        for (int i = mol.bondCipLabels.begin(); i != mol.bondCipLabels.end(); i = mol.bondCipLabels.next(i))
            out.push_back({mol.bondCipLabels.key(i), mol.bondCipLabels.value(i)});
        return out;
    }

    const int ABS = MoleculeStereocenters::ATOM_ABS;
    const int CIS = MoleculeCisTrans::CIS;
    const int TRANS = MoleculeCisTrans::TRANS;

    // Alanine: 0 C-alpha, 1 N, 2 carboxyl C, 3 =O, 4 OH, 5 methyl.
    Structure alanine(std::array<int, 4> pyramid, int type = ABS)
    {
        return {{6, 7, 6, 8, 8, 6},
                {{0, 1, 1}, {0, 2, 1}, {2, 3, 2}, {2, 4, 1}, {0, 5, 1}},
                {},
                {},
                {{0, pyramid, type}},
                {}};
    }

    // Pentane-2,3,4-triol: 0 C1, 1 C2, 2 C3, 3 C4, 4 C5, 5 O2, 6 O3, 7 O4.
    Structure pentanetriol(std::array<int, 4> c2, std::array<int, 4> c3, std::array<int, 4> c4)
    {
        return {{6, 6, 6, 6, 6, 8, 8, 8},
                {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {1, 5, 1}, {2, 6, 1}, {3, 7, 1}},
                {},
                {},
                {{1, c2, ABS}, {2, c3, ABS}, {3, c4, ABS}},
                {}};
    }

    // Appends a plain hydrogen bonded to atom.
    Structure withHydrogenOn(Structure s, int atom)
    {
        const int hydrogen = static_cast<int>(s.atoms.size());
        s.atoms.push_back(1);
        s.bonds.push_back({atom, hydrogen, 1});
        return s;
    }

    // 4-Methylcyclohexan-1-ol: ring 0..5 (C1..C6), 6 O on C1, 7 methyl on C4; the ring runs
    // counter-clockwise seen from above. Wedges from C1 to O and from C4 to the methyl.
    Structure methylcyclohexanol(std::array<int, 4> c1, std::array<int, 4> c4, bool wedges = true)
    {
        Structure s{{6, 6, 6, 6, 6, 6, 8, 6},
                    {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {4, 5, 1}, {5, 0, 1}, {0, 6, 1}, {3, 7, 1}},
                    {},
                    {},
                    {{0, c1, ABS}, {3, c4, ABS}},
                    {}};
        if (wedges)
            s.directions = {{6, 1}, {7, 1}};
        return s;
    }

    Structure ring(int size, bool withStereoBond)
    {
        Structure s;
        for (int i = 0; i < size; i++)
        {
            s.atoms.push_back(6);
            s.bonds.push_back({i, (i + 1) % size, i == 0 ? 2 : 1});
        }
        if (withStereoBond)
            s.stereoBonds.push_back({0, {size - 1, -1, 2, -1}, CIS});
        return s;
    }

    using test_support::AlwaysCancelled;
}

TEST(CipDescriptorsTest, LabelsTextbookStereoElements)
{
    struct Case
    {
        const char* name;
        Structure structure;
        std::vector<Label> atoms;
        std::vector<Label> bonds;
    };

    const Case cases[] = {
        // N > COOH > CH3 > H.
        {"alanine in priority order is R", alanine({1, 2, 5, -1}), {{0, CIPDesc::R}}, {}},
        {"alanine rotated keeps R", alanine({5, 1, 2, -1}), {{0, CIPDesc::R}}, {}},
        {"L-alanine is S", alanine({1, 5, 2, -1}), {{0, CIPDesc::S}}, {}},
        {"and-group centre labelled like abs",
         alanine({1, 2, 5, -1}, MoleculeStereocenters::ATOM_AND),
         {{0, CIPDesc::R}},
         {}},
        {"or-group centre labelled like abs",
         alanine({1, 5, 2, -1}, MoleculeStereocenters::ATOM_OR),
         {{0, CIPDesc::S}},
         {}},
        {"any-type centre gets nothing", alanine({1, 2, 5, -1}, MoleculeStereocenters::ATOM_ANY), {}, {}},
        // 2-Butanol (0 C1, 1 C2, 2 C3, 3 C4, 4 O): ethyl (C,H,H) above methyl (H,H,H).
        {"2-butanol",
         {{6, 6, 6, 6, 8}, {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {1, 4, 1}}, {}, {}, {{1, {4, 2, 0, -1}, ABS}}, {}},
         {{1, CIPDesc::R}},
         {}},
        // Glyceraldehyde (0 CHO, 1 =O, 2 C2, 3 OH, 4 CH2OH, 5 O): formyl (O,O,H) above (O,H,H).
        {"glyceraldehyde",
         {{6, 8, 6, 8, 6, 8},
          {{0, 1, 2}, {0, 2, 1}, {2, 3, 1}, {2, 4, 1}, {4, 5, 1}},
          {},
          {},
          {{2, {3, 0, 4, -1}, ABS}},
          {}},
         {{2, CIPDesc::R}},
         {}},
        // Bromo(deuterio)fluoromethane: 0 C, 1 Br, 2 F, 3 D; D above the implicit H by mass.
        {"CHDBrF",
         {{6, 35, 9, 1}, {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}}, {{3, 2}}, {}, {{0, {1, 2, 3, -1}, ABS}}, {}},
         {{0, CIPDesc::R}},
         {}},
        // The same with the plain hydrogen explicit (4) and written first in the pyramid.
        {"CHDBrF with explicit hydrogen",
         {{6, 35, 9, 1, 1}, {{0, 1, 1}, {0, 2, 1}, {0, 3, 1}, {0, 4, 1}}, {{3, 2}}, {}, {{0, {4, 1, 2, 3}, ABS}}, {}},
         {{0, CIPDesc::S}},
         {}},
        // 1-Deuteriopropan-2-ol (0 CH2D, 1 C2, 2 CH3, 3 O, 4 D): CH2D above CH3 only by mass.
        {"CH2D above CH3",
         {{6, 6, 6, 8, 1}, {{0, 1, 1}, {1, 2, 1}, {1, 3, 1}, {0, 4, 1}}, {{4, 2}}, {}, {{1, {3, 0, 2, -1}, ABS}}, {}},
         {{1, CIPDesc::R}},
         {}},
        {"CH2D above CH3, mirrored",
         {{6, 6, 6, 8, 1}, {{0, 1, 1}, {1, 2, 1}, {1, 3, 1}, {0, 4, 1}}, {{4, 2}}, {}, {{1, {3, 2, 0, -1}, ABS}}, {}},
         {{1, CIPDesc::S}},
         {}},
        // Without the isotope the two methyls tie: no descriptor.
        {"propan-2-ol tie",
         {{6, 6, 6, 8}, {{0, 1, 1}, {1, 2, 1}, {1, 3, 1}}, {}, {}, {{1, {3, 0, 2, -1}, ABS}}, {}},
         {},
         {}},
        // Pseudo-asymmetric C3 of meso-type pentane-2,3,4-triol: R branch above S branch.
        {"(2R,4S)-pentanetriol, C3 r",
         pentanetriol({5, 2, 0, -1}, {6, 1, 3, -1}, {7, 4, 2, -1}),
         {{1, CIPDesc::R}, {2, CIPDesc::r}, {3, CIPDesc::S}},
         {}},
        {"(2R,4S)-pentanetriol, C3 s",
         pentanetriol({5, 2, 0, -1}, {6, 3, 1, -1}, {7, 4, 2, -1}),
         {{1, CIPDesc::R}, {2, CIPDesc::s}, {3, CIPDesc::S}},
         {}},
        // Two R branches: C3 stays tied and gets no entry.
        {"(2R,4R)-pentanetriol, C3 undetermined",
         pentanetriol({5, 2, 0, -1}, {6, 1, 3, -1}, {7, 2, 4, -1}),
         {{1, CIPDesc::R}, {3, CIPDesc::R}},
         {}},
        // The same with C3's hydrogen explicit (8): the symmetry that swaps the two R branches
        // leaves the hydrogen out, so C3 is still found meaningless and gets no entry.
        {"(2R,4R)-pentanetriol with explicit hydrogen, C3 undetermined",
         withHydrogenOn(pentanetriol({5, 2, 0, -1}, {6, 1, 3, 8}, {7, 2, 4, -1}), 2),
         {{1, CIPDesc::R}, {3, CIPDesc::R}},
         {}},
        // 3-Methylcyclohexan-1-ol (ring 0..5, 6 O on C1, 7 methyl on C3): the ring branches
        // differ in the third sphere.
        {"3-methylcyclohexanol",
         {{6, 6, 6, 6, 6, 6, 8, 6},
          {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {4, 5, 1}, {5, 0, 1}, {0, 6, 1}, {2, 7, 1}},
          {},
          {},
          {{0, {6, 1, 5, -1}, ABS}, {2, {1, 3, 7, -1}, ABS}},
          {}},
         {{0, CIPDesc::R}, {2, CIPDesc::R}},
         {}},
        // Ring centres whose branches tie by constitution: the digraph decides.
        {"trans-4-methylcyclohexanol is (1r,4r)",
         methylcyclohexanol({6, 5, 1, -1}, {7, 4, 2, -1}),
         {{0, CIPDesc::r}, {3, CIPDesc::r}},
         {}},
        {"trans-4-methylcyclohexanol drawn mirrored is (1r,4r)",
         methylcyclohexanol({6, 1, 5, -1}, {7, 2, 4, -1}),
         {{0, CIPDesc::r}, {3, CIPDesc::r}},
         {}},
        {"cis-4-methylcyclohexanol is (1s,4s)",
         methylcyclohexanol({6, 5, 1, -1}, {7, 2, 4, -1}),
         {{0, CIPDesc::s}, {3, CIPDesc::s}},
         {}},
        // Without wedges the digraph has no centre at its root.
        {"4-methylcyclohexanol without wedges", methylcyclohexanol({6, 5, 1, -1}, {7, 4, 2, -1}, false), {}, {}},
        // 1-Methylcyclohexan-1-ol: the two ring branches stay equal in the digraph too.
        {"1-methylcyclohexanol is no stereocentre",
         {{6, 6, 6, 6, 6, 6, 8, 6},
          {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}, {3, 4, 1}, {4, 5, 1}, {5, 0, 1}, {0, 6, 1}, {0, 7, 1}},
          {},
          {{6, 1}},
          {{0, {6, 1, 5, 7}, ABS}},
          {}},
         {},
         {}},
        // 2-Butene: 0 C1, 1 C2, 2 C3, 3 C4, double bond 1.
        {"(Z)-2-butene",
         {{6, 6, 6, 6}, {{0, 1, 1}, {1, 2, 2}, {2, 3, 1}}, {}, {}, {}, {{1, {0, -1, 3, -1}, CIS}}},
         {},
         {{1, CIPDesc::Z}}},
        {"(E)-2-butene",
         {{6, 6, 6, 6}, {{0, 1, 1}, {1, 2, 2}, {2, 3, 1}}, {}, {}, {}, {{1, {0, -1, 3, -1}, TRANS}}},
         {},
         {{1, CIPDesc::E}}},
        // 2-Chlorobut-2-ene (0 C1, 1 C2, 2 Cl, 3 C3, 4 C4): methyls cis means Cl and CH3 trans.
        {"(E)-2-chlorobut-2-ene",
         {{6, 6, 17, 6, 6}, {{0, 1, 1}, {1, 2, 1}, {1, 3, 2}, {3, 4, 1}}, {}, {}, {}, {{2, {0, 2, 4, -1}, CIS}}},
         {},
         {{2, CIPDesc::E}}},
        // 2-Methylbut-2-ene: two methyls on one end.
        {"equal substituents give nothing",
         {{6, 6, 6, 6, 6}, {{0, 1, 1}, {2, 1, 1}, {1, 3, 2}, {3, 4, 1}}, {}, {}, {}, {{2, {0, 2, 4, -1}, CIS}}},
         {},
         {}},
        {"cyclohexene gets nothing", ring(6, true), {}, {}},
        {"cyclooctene is Z", ring(8, true), {}, {{0, CIPDesc::Z}}},
        {"no stereo elements", ring(8, false), {}, {}},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Molecule mol;
        build(mol, c.structure);
        MoleculeCIPCalculator calculator;
        const bool stored = calculator.addCIPStereoDescriptors(mol);

        EXPECT_EQ(!c.atoms.empty() || !c.bonds.empty(), stored);
        EXPECT_EQ(describe(c.atoms), describe(atomLabels(mol)));
        EXPECT_EQ(describe(c.bonds), describe(bondLabels(mol)));
    }
}

TEST(CipDescriptorsTest, IsotopeElsewhereKeepsPseudoAsymmetricLowerCase)
{
    // 13C at both chain ends keeps the molecule's symmetry; the isotope makes the ranking go
    // through the mass comparison first, which must not hide that rule 5 decided.
    Structure s = pentanetriol({5, 2, 0, -1}, {6, 1, 3, -1}, {7, 4, 2, -1});
    s.isotopes = {{0, 13}, {4, 13}};
    Molecule mol;
    build(mol, s);
    MoleculeCIPCalculator calculator;
    ASSERT_TRUE(calculator.addCIPStereoDescriptors(mol));
    EXPECT_EQ(CIPDesc::R, mol.getAtomCIP(1));
    EXPECT_EQ(CIPDesc::r, mol.getAtomCIP(2));
    EXPECT_EQ(CIPDesc::S, mol.getAtomCIP(3));
}

TEST(CipDescriptorsTest, StoredDescriptorsAreNotRecomputed)
{
    Molecule mol;
    build(mol, alanine({1, 2, 5, -1}));
    mol.setAtomCIP(0, CIPDesc::S);

    MoleculeCIPCalculator calculator;
    EXPECT_FALSE(calculator.addCIPStereoDescriptors(mol));
    EXPECT_EQ(CIPDesc::S, mol.getAtomCIP(0));

    mol.clearCIP();
    EXPECT_TRUE(calculator.addCIPStereoDescriptors(mol));
    EXPECT_EQ(CIPDesc::R, mol.getAtomCIP(0));
    // Computing stores labels without setting the CIP flag or the shown marks.
    EXPECT_FALSE(mol.haveCipLabels);
    EXPECT_FALSE(mol.getShowAtomCIP(0));
}

TEST(CipDescriptorsTest, MoleculeKeepsTheCalculatorResultInItsFlag)
{
    Molecule mol;
    build(mol, alanine({1, 2, 5, -1}));
    mol.addCIP();
    EXPECT_TRUE(mol.haveCipLabels);
    EXPECT_EQ(CIPDesc::R, mol.getAtomCIP(0));

    // A labelled molecule is not labelled again: the calculator reports nothing new.
    mol.addCIP();
    EXPECT_FALSE(mol.haveCipLabels);
    EXPECT_EQ(CIPDesc::R, mol.getAtomCIP(0));
}

TEST(CipDescriptorsTest, RecomputingReplacesEarlierResults)
{
    Molecule mol;
    build(mol, alanine({1, 2, 5, -1}));
    MoleculeCIPCalculator calculator;
    ASSERT_TRUE(calculator.addCIPStereoDescriptors(mol));
    mol.stereocenters.invertPyramid(0);
    ASSERT_TRUE(calculator.addCIPStereoDescriptors(mol));
    EXPECT_EQ("0:4 ", describe(atomLabels(mol)));
}

TEST(CipDescriptorsTest, CancellationStopsAndLeavesTheMoleculeAlone)
{
    Molecule mol;
    build(mol, methylcyclohexanol({6, 5, 1, -1}, {7, 4, 2, -1}));
    mol.atomCipLabels.insert(5, CIPDesc::R);

    MoleculeCIPCalculator calculator;
    {
        ScopedCancellationHandler guard(std::make_shared<AlwaysCancelled>("request cancelled"));
        try
        {
            calculator.addCIPStereoDescriptors(mol);
            FAIL() << "no timeout";
        }
        catch (const MoleculeCIPCalculator::TimeoutException& e)
        {
            EXPECT_STREQ("CIP calculator timeout: request cancelled", e.message());
        }
    }
    EXPECT_EQ("5:5 ", describe(atomLabels(mol)));
}

TEST(CipDescriptorsTest, BranchesDifferingBeyondFiveHundredSpheresTie)
{
    // A centre (0, with OH 1) between two carbon chains of 700 atoms; the second chain
    // carries a chlorine on its carbon number `chlorineAt`. The comparison walks at most 500
    // atoms deep, so a difference farther out counts as a tie and the recursion stays bounded.
    struct Case
    {
        int chlorineAt;
        std::vector<Label> atoms;
    };
    const int length = 700;
    const Case cases[] = {{450, {{0, CIPDesc::S}}}, {length, {}}};

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.chlorineAt);
        Structure s;
        s.atoms = {6, 8};
        s.bonds = {{0, 1, 1}};
        for (int side = 0; side < 2; side++)
        {
            int previous = 0;
            for (int i = 1; i <= length; i++)
            {
                const int atom = static_cast<int>(s.atoms.size());
                s.atoms.push_back(6);
                s.bonds.push_back({previous, atom, 1});
                previous = atom;
                if (side == 1 && i == c.chlorineAt)
                {
                    s.atoms.push_back(17);
                    s.bonds.push_back({atom, atom + 1, 1});
                }
            }
        }
        // OH, first chain, second chain: the chlorinated chain ranks second, so this is S.
        s.centres = {{0, {1, 2, 2 + length, -1}, ABS}};

        Molecule mol;
        build(mol, s);
        MoleculeCIPCalculator calculator;
        calculator.addCIPStereoDescriptors(mol);
        EXPECT_EQ(describe(c.atoms), describe(atomLabels(mol)));
    }
}

TEST(CipSGroupsTest, AddsOneGroupPerDescriptor)
{
    Molecule mol;
    build(mol, ring(8, false));
    mol.setAtomCIP(2, CIPDesc::R);
    mol.setBondCIP(5, CIPDesc::E);

    MoleculeCIPCalculator calculator;
    calculator.addCIPSgroups(mol);
    ASSERT_EQ(2, mol.sgroups.getSGroupCount());

    struct Expected
    {
        std::vector<int> atoms;
        const char* data;
    };
    const Expected expected[] = {{{2}, "(R)"}, {{mol.getEdge(5).beg, mol.getEdge(5).end}, "(E)"}};
    int k = 0;
    for (int i = mol.sgroups.begin(); i != mol.sgroups.end(); i = mol.sgroups.next(i), k++)
    {
        SCOPED_TRACE(k);
        SGroup& group = mol.sgroups.getSGroup(i);
        ASSERT_EQ(SGroup::SG_TYPE_DAT, group.type);
        const DataSGroup& data = static_cast<const DataSGroup&>(group);
        ASSERT_EQ(static_cast<int>(expected[k].atoms.size()), data.atoms.size());
        for (int a = 0; a < data.atoms.size(); a++)
            EXPECT_EQ(expected[k].atoms[a], data.atoms[a]);
        EXPECT_STREQ("VELMOR_CIP_DESC", data.field_name.ptr());
        EXPECT_STREQ(expected[k].data, data.field_data.ptr());
        ASSERT_TRUE(data.display_pos.hasValue());
        EXPECT_EQ(0.0f, data.display_pos.get().x);
        EXPECT_EQ(0.0f, data.display_pos.get().y);
        EXPECT_TRUE(data.detached);
        EXPECT_TRUE(data.relative);
    }
    // The stored descriptors stay.
    EXPECT_EQ(CIPDesc::R, mol.getAtomCIP(2));
    EXPECT_EQ(CIPDesc::E, mol.getBondCIP(5));
}

TEST(CipSGroupsTest, ConvertsGroupsBackToDescriptors)
{
    struct Group
    {
        const char* name;
        const char* data;
        std::vector<int> atoms;
    };
    struct Case
    {
        const char* title;
        std::vector<Group> groups;
        std::vector<Label> atoms;
        std::vector<Label> bonds;
        int groupsLeft;
    };
    // The molecule is cyclooctane: bond k joins atoms k and k + 1.
    const Case cases[] = {
        {"atom label", {{"VELMOR_CIP_DESC", "(S)", {3}}}, {{3, CIPDesc::S}}, {}, 0},
        {"one label on three atoms",
         {{"VELMOR_CIP_DESC", "(R)", {1, 4, 6}}},
         {{1, CIPDesc::R}, {4, CIPDesc::R}, {6, CIPDesc::R}},
         {},
         0},
        {"pseudo-asymmetric labels",
         {{"VELMOR_CIP_DESC", "(r)", {0}}, {"VELMOR_CIP_DESC", "(s)", {7}}},
         {{0, CIPDesc::r}, {7, CIPDesc::s}},
         {},
         0},
        {"bond label by its atoms", {{"VELMOR_CIP_DESC", "(Z)", {3, 2}}}, {}, {{2, CIPDesc::Z}}, 0},
        {"two bonds, odd atom ignored",
         {{"VELMOR_CIP_DESC", "(E)", {0, 1, 4, 5, 6}}},
         {},
         {{0, CIPDesc::E}, {4, CIPDesc::E}},
         0},
        {"unbonded pair sets nothing", {{"VELMOR_CIP_DESC", "(E)", {0, 4}}}, {}, {}, 0},
        {"unknown label removed", {{"VELMOR_CIP_DESC", "R", {2}}}, {}, {}, 0},
        {"labels are case-sensitive", {{"VELMOR_CIP_DESC", "(e)", {0, 1}}}, {}, {}, 0},
        {"longer name stays", {{"VELMOR_CIP_DESCX", "(R)", {2}}}, {}, {}, 1},
        {"other data stays",
         {{"MRV_IMPLICIT_H", "IMPL_H1", {2}}, {"VELMOR_CIP_DESC", "(R)", {5}}},
         {{5, CIPDesc::R}},
         {},
         1},
        {"twice-labelled atom keeps the first",
         {{"VELMOR_CIP_DESC", "(R)", {2}}, {"VELMOR_CIP_DESC", "(S)", {2}}},
         {{2, CIPDesc::R}},
         {},
         0},
        {"missing atom ignored", {{"VELMOR_CIP_DESC", "(R)", {42}}}, {}, {}, 0},
    };

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        Molecule mol;
        build(mol, ring(8, false));
        mol.setAtomCIP(7, CIPDesc::R); // replaced by the conversion
        for (const Group& g : c.groups)
        {
            DataSGroup& group =
                static_cast<DataSGroup&>(mol.sgroups.getSGroup(mol.sgroups.addSGroup(SGroup::SG_TYPE_DAT)));
            group.field_name.readString(g.name, true);
            group.field_data.readString(g.data, true);
            for (int atom : g.atoms)
                group.atoms.push(atom);
        }

        MoleculeCIPCalculator calculator;
        calculator.convertSGroupsToCIP(mol);
        EXPECT_EQ(describe(c.atoms), describe(atomLabels(mol)));
        EXPECT_EQ(describe(c.bonds), describe(bondLabels(mol)));
        EXPECT_EQ(c.groupsLeft, mol.sgroups.getSGroupCount());
        EXPECT_EQ(!c.atoms.empty() || !c.bonds.empty(), mol.haveCipLabels);
    }
}

TEST(CipSGroupsTest, RoundTripThroughGroups)
{
    Molecule mol;
    build(mol, pentanetriol({5, 2, 0, -1}, {6, 1, 3, -1}, {7, 4, 2, -1}));
    MoleculeCIPCalculator calculator;
    ASSERT_TRUE(calculator.addCIPStereoDescriptors(mol));
    const std::string computed = describe(atomLabels(mol));

    calculator.addCIPSgroups(mol);
    EXPECT_EQ(3, mol.sgroups.getSGroupCount());
    mol.atomCipLabels.clear();

    calculator.convertSGroupsToCIP(mol);
    EXPECT_EQ(computed, describe(atomLabels(mol)));
    EXPECT_EQ(0, mol.sgroups.getSGroupCount());
    EXPECT_TRUE(mol.getShowAtomCIP(2));

    // Read descriptors are kept by a later computation.
    EXPECT_FALSE(calculator.addCIPStereoDescriptors(mol));
    EXPECT_EQ(computed, describe(atomLabels(mol)));

    // The groups are gone, so a second conversion leaves nothing.
    calculator.convertSGroupsToCIP(mol);
    EXPECT_EQ("", describe(atomLabels(mol)));
    EXPECT_FALSE(mol.haveCipLabels);
}

TEST(CipSGroupsTest, RemovesOnlyDescriptorGroups)
{
    Molecule mol;
    build(mol, ring(8, false));
    mol.setAtomCIP(1, CIPDesc::S);
    mol.setBondCIP(3, CIPDesc::Z);
    MoleculeCIPCalculator calculator;
    calculator.addCIPSgroups(mol);
    calculator.addCIPSgroups(mol); // a second call adds a second set
    DataSGroup& other = static_cast<DataSGroup&>(mol.sgroups.getSGroup(mol.sgroups.addSGroup(SGroup::SG_TYPE_DAT)));
    other.field_name.readString("VELMOR_CIP", true);
    mol.sgroups.addSGroup(SGroup::SG_TYPE_SUP);
    ASSERT_EQ(6, mol.sgroups.getSGroupCount());

    calculator.removeCIPSgroups(mol);
    EXPECT_EQ(2, mol.sgroups.getSGroupCount());
    EXPECT_EQ(CIPDesc::S, mol.getAtomCIP(1));
    EXPECT_EQ(CIPDesc::Z, mol.getBondCIP(3));
}
