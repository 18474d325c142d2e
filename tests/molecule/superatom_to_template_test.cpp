/*
 * Checks the conversion of a superatom, a labelled group of ordinary atoms, into one template atom
 * backed by a TGroup that holds the cut-out fragment. The tests build a molecule from SMILES, mark
 * a group with addSuperatom, run _transformSGroupToTGroup and read the outcome back through
 * pointsOf, the bonds and the TGroup. Success returns the new atom's index; a refusal returns -1
 * and has to leave counter and molecule as they were. Atom numbers in the tables follow the SMILES
 * from 0.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "mini_smiles.h"
#include "molecule/molecule.h"
#include "molecule/molecule_tgroups.h"
#include "molecule/sgroup.h"
#include "record_text.h"

using namespace velmor;
using velmor::test::setText;
using velmor::test::text;

namespace
{
    // Exposes the conversion under test.
    class TestMolecule : public Molecule
    {
    public:
        using BaseMolecule::_collectSuparatomAttachmentPoints;
        using BaseMolecule::_transformSGroupToTGroup;
    };

    // A point as a test states it: atom lies inside the group, leaving is the atom it gives up, or
    // -1 for none.
    struct Point
    {
        int atom;
        int leaving;
        const char* id;
    };

    // Returns the new group's index in mol.sgroups. A null cls leaves class_name untouched.
    // Crossing bonds are worked out from the molecule, so its bonds must exist before the call: in
    // CNC(C)C(=O)NC the group 1 to 5 gets bonds 0-1 and 4-6.
    int addSuperatom(BaseMolecule& mol, const std::vector<int>& atoms, const char* label, const char* cls,
                     const std::vector<Point>& points = {})
    {
        const int index = mol.sgroups.addSGroup(SGroup::SG_TYPE_SUP);
        Superatom& sup = static_cast<Superatom&>(mol.sgroups.getSGroup(index));
        for (int a : atoms)
            sup.atoms.push(a);
        setText(sup.label, label);
        if (cls != nullptr)
            setText(sup.class_name, cls);
        for (const Point& p : points)
        {
            Superatom::_AttachmentPoint& ap = sup.attachment_points.at(sup.attachment_points.add());
            ap.atom = p.atom;
            ap.leaving_atom = p.leaving;
            setText(ap.id, p.id);
        }
        // Crossing bonds, so that a group without points is not refused for lacking them.
        for (int a : atoms)
        {
            const Vertex& v = mol.getVertex(a);
            // A crossing bond has its far end missing from atoms. It is met from its inner end
            // alone, so it is pushed once as long as atoms holds no duplicates.
            for (int k = v.neiBegin(); k != v.neiEnd(); k = v.neiNext(k))
            {
                bool inside = false;
                for (int b : atoms)
                    inside = inside || b == v.neiVertex(k);
                if (!inside)
                    sup.bonds.push(v.neiEdge(k));
            }
        }
        return index;
    }

    // Point id -> the atom the template atom reaches through it.
    std::map<std::string, int> pointsOf(BaseMolecule& mol, int atom)
    {
        // Keyed by id, so comparing with an expected table does not depend on the order in which
        // points are stored.
        std::map<std::string, int> out;
        for (int k = 0; k < mol.getTemplateAtomAttachmentPointsCount(atom); k++)
        {
            Array<char> id;
            mol.getTemplateAtomAttachmentPointId(atom, k, id);
            out[text(id)] = mol.getTemplateAtomAttachmentPoint(atom, k);
        }
        return out;
    }
}

TEST(SuperatomToTemplate, NamesPointsFromTheAminoAcidBackbone)
{
    struct Case
    {
        const char* smiles;
        std::vector<int> group;
        std::map<std::string, int> expected;
    } cases[] = {
        // Bonds from the backbone nitrogen and the carbonyl carbon.
        {"CNC(C)C(=O)NC", {1, 2, 3, 4, 5}, {{"Al", 0}, {"Br", 6}}},
        // The alpha carbon is part of the backbone match too.
        {"NC(C)C(=O)O", {0, 1, 3, 4, 5}, {{"Br", 2}}},
        // A side-chain atom is a cross-link.
        {"NC(CC)C(=O)O", {0, 1, 2, 4, 5, 6}, {{"Cx", 3}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.smiles);
        TestMolecule mol;
        test::readMiniSmiles(c.smiles, mol);
        // No points are passed, so their names have to come from the structure. In the first row
        // bond 0-1 ends on the nitrogen and gives Al, while 4-6 ends on the carbonyl carbon and
        // gives Br.
        const int sg = addSuperatom(mol, c.group, "Ala", "AA");
        int counter = 0;
        const int atom = mol._transformSGroupToTGroup(sg, counter);
        ASSERT_GE(atom, 0);
        EXPECT_TRUE(mol.isTemplateAtom(atom));
        EXPECT_EQ(pointsOf(mol, atom), c.expected);
        // Point record and bond are separate: a neighbour must be joined to the template atom as
        // well as listed.
        for (const auto& entry : c.expected)
            EXPECT_NE(mol.findEdgeIndex(atom, entry.second), -1) << entry.first;
        TGroup& tg = mol.tgroups.getTGroup(mol.getTemplateAtomTemplateIndex(atom));
        EXPECT_EQ(tg.fragment->vertexCount(), static_cast<int>(c.group.size()));
        EXPECT_EQ(text(tg.template_name), "Ala");
        EXPECT_EQ(text(tg.template_class), "AA");
    }
}

TEST(SuperatomToTemplate, RefusesAndLeavesTheMoleculeUnchanged)
{
    struct Case
    {
        const char* name;
        const char* label;
        const char* cls;
        bool wedge;
        bool bonds;
    } cases[] = {
        {"wedge on a crossing bond", "Ala", "AA", true, true},
        {"no points and no crossing bonds", "Ala", "AA", false, false},
        {"empty label", "", "AA", false, true},
        {"leaving-group class", "OH", "LGRP", false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestMolecule mol;
        test::readMiniSmiles("CNC(C)C(=O)NC", mol);
        const int sg = addSuperatom(mol, {1, 2, 3, 4, 5}, c.label, c.cls);
        Superatom& sup = static_cast<Superatom&>(mol.sgroups.getSGroup(sg));
        // Clears the superatom's own list while bonds 0-1 and 4-6 stay in the molecule, so the
        // refusal rests on what the group records.
        if (!c.bonds)
            sup.bonds.clear();
        if (c.wedge)
            mol.setBondDirection(mol.findEdgeIndex(0, 1), 1);
        // Starts away from zero so that a reset would show as well as an increment.
        int counter = 5;
        EXPECT_EQ(mol._transformSGroupToTGroup(sg, counter), -1);
        EXPECT_EQ(counter, 5);
        EXPECT_EQ(mol.vertexCount(), 8);
        EXPECT_EQ(mol.tgroups.getTGroupCount(), 0);
        EXPECT_EQ(sup.attachment_points.size(), 0);
    }
}

TEST(SuperatomToTemplate, TakesLeavingGroupsIntoTheFragment)
{
    struct Case
    {
        const char* name;
        bool leavingGroup;
        int expectedAtoms;    // left in the molecule, the template atom included
        int expectedFragment; // atoms of the template's fragment
    } cases[] = {
        {"leaving atom in an LGRP superatom", true, 2, 6},
        {"leaving atom in no LGRP superatom stays", false, 3, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TestMolecule mol;
        // 0 C outside, 1 N, 2 CA, 3 CB, 4 C, 5 =O, 6 OH that the "Br" bond replaces
        test::readMiniSmiles("CNC(C)C(=O)O", mol);
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
            mol.setAtomXyz(v, static_cast<float>(v), 2.0f * v, 0);
        // Both points name a leaving atom, but one moves into the fragment when an LGRP superatom
        // holds it. Atom 0 is in none, so Al reaches it in both rows. With atom 6 in one, 6 of the
        // 7 atoms go and atom 0 stays beside the template atom; otherwise 5 go, and 0 and 6 stay.
        const int sg = addSuperatom(mol, {1, 2, 3, 4, 5}, "Ala", "AA", {{1, 0, "Al"}, {4, 6, "Br"}});
        if (c.leavingGroup)
            addSuperatom(mol, {6}, "OH", "LGRP");
        int counter = 3;
        const int atom = mol._transformSGroupToTGroup(sg, counter);
        ASSERT_GE(atom, 0);
        EXPECT_EQ(counter, 4);
        EXPECT_EQ(mol.vertexCount(), c.expectedAtoms);
        TGroup& tg = mol.tgroups.getTGroup(mol.getTemplateAtomTemplateIndex(atom));
        EXPECT_EQ(tg.template_id, 4);
        ASSERT_NE(tg.fragment, nullptr);
        EXPECT_EQ(tg.fragment->vertexCount(), c.expectedFragment);
        EXPECT_EQ(tg.fragment->sgroups.getSGroupCount(SGroup::SG_TYPE_SUP), c.leavingGroup ? 2 : 1);
        // The template atom sits at the mean of the monomer's atoms (x 1..5, y 2..10) and
        // the fragment's monomer atoms are drawn around the origin.
        EXPECT_FLOAT_EQ(mol.getAtomXyz(atom).x, 3.0f);
        EXPECT_FLOAT_EQ(mol.getAtomXyz(atom).y, 6.0f);
        float sx = 0, sy = 0;
        // Vertices 0 to 4 are the monomer's atoms; a leaving atom is not summed. It does not weigh
        // in the centre either: with atom 6 the mean x would be 3.5, not 3.
        for (int v = 0; v < 5; v++)
        {
            sx += tg.fragment->getAtomXyz(v).x;
            sy += tg.fragment->getAtomXyz(v).y;
        }
        EXPECT_NEAR(sx, 0.0f, 1e-4);
        EXPECT_NEAR(sy, 0.0f, 1e-4);
        // Once its leaving atom is in the fragment, Br has no neighbour and so no record on the
        // template atom.
        std::map<std::string, int> expected{{"Al", 0}};
        if (!c.leavingGroup)
            expected["Br"] = 6;
        EXPECT_EQ(pointsOf(mol, atom), expected);
    }
}

TEST(SuperatomToTemplate, EmptyClassBecomesChem)
{
    TestMolecule mol;
    test::readMiniSmiles("CCOC", mol);
    // The null class has to become CHEM on both the template atom and its TGroup. The cut bonds
    // 0-1 and 2-3 still yield two points.
    const int sg = addSuperatom(mol, {1, 2}, "EtO", nullptr);
    int counter = 0;
    const int atom = mol._transformSGroupToTGroup(sg, counter);
    ASSERT_GE(atom, 0);
    EXPECT_STREQ(mol.getTemplateAtomClass(atom), "CHEM");
    EXPECT_EQ(text(mol.tgroups.getTGroup(0).template_class), "CHEM");
    EXPECT_EQ(mol.getTemplateAtomAttachmentPointsCount(atom), 2);
    EXPECT_NE(mol.findEdgeIndex(atom, 0), -1);
    EXPECT_NE(mol.findEdgeIndex(atom, 3), -1);
}

TEST(SuperatomToTemplate, TwoPointsOfOneAtomReachTwoNeighbours)
{
    TestMolecule mol;
    test::readMiniSmiles("CCC", mol);
    // Both points sit on atom 1 and name no leaving atom, so nothing in them tells their
    // neighbours apart. Giving neighbour 0 to both would lose the link to 2.
    const int sg = addSuperatom(mol, {1}, "L", "CHEM", {{1, -1, "Al"}, {1, -1, "Br"}});
    int counter = 0;
    const int atom = mol._transformSGroupToTGroup(sg, counter);
    ASSERT_GE(atom, 0);
    EXPECT_EQ(pointsOf(mol, atom), (std::map<std::string, int>{{"Al", 0}, {"Br", 2}}));
    EXPECT_NE(mol.findEdgeIndex(atom, 0), -1);
    EXPECT_NE(mol.findEdgeIndex(atom, 2), -1);
}

TEST(SuperatomToTemplate, CollectsPointsOfAGroupWithoutThem)
{
    TestMolecule mol;
    test::readMiniSmiles("CNC(C)C(=O)NC", mol);
    const int sg = addSuperatom(mol, {1, 2, 3, 4, 5}, "Ala", "AA");
    Superatom& sup = static_cast<Superatom&>(mol.sgroups.getSGroup(sg));
    std::unordered_map<int, std::string> points;
    // The collecting step writes its findings twice: into the map, keyed by the group's inner
    // atom, and onto the superatom. The keys are therefore 1 and 4, where pointsOf would give the
    // outer atoms 0 and 6.
    mol._collectSuparatomAttachmentPoints(sup, points);
    // Checked before the lookups, since operator[] adds a missing key and would change the size.
    EXPECT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1], "Al");
    EXPECT_EQ(points[4], "Br");
    EXPECT_EQ(sup.attachment_points.size(), 2);
}
