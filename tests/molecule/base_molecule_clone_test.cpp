/*
 * Checks which atoms, bonds and attached data arrive when a molecule is cloned, cut down to a
 * submolecule or merged into another, and under which index. A test builds a small source, runs a
 * copy call, and reads the target through two lists: the atom list leads from new index to old,
 * the mapping from old to new, with -1 for an atom that was not copied. Sources with a removed
 * atom and vertex lists out of order make old and new indices differ, so a reference left
 * untranslated shows up as a wrong value. Atom merging and the vertex sets of S-groups are tested
 * here too.
 */
#include <gtest/gtest.h>

#include <vector>

#include "base_molecule_test_support.h"
#include "graph/filter.h"

using namespace velmor;

namespace
{
    // Copies the content so that EXPECT_EQ compares length and values in one step and prints both
    // sides on failure. An empty array gives an empty range and so an empty vector.
    std::vector<int> toVector(const Array<int>& array)
    {
        return std::vector<int>(array.ptr(), array.ptr() + array.size());
    }

    // Walks with vertexNext instead of counting up to the number of atoms, because removed atoms
    // leave gaps. With slots 0 and 2 in use the result is {0, 2}, where a plain count would give 0
    // and 1.
    std::vector<int> atomsOf(const BaseMolecule& mol)
    {
        std::vector<int> atoms;
        for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
            atoms.push_back(i);
        return atoms;
    }

    // Atoms 0 and 2 (slot 1 free), bonded, with coordinates, mapping numbers and an alias.
    void buildWithHole(TestMolecule& mol)
    {
        // The bond joins 0 and 2 directly, so it outlives atom 1. Atom i sits at (i+1, i+1, 0),
        // which lets a test recognise an atom by its position after renumbering.
        buildTestMolecule(mol, {{6, 1, 1, 0}, {7, 2, 2, 0}, {8, 3, 3, 0}}, {{0, 2, 2}});
        mol.getAAMArray()[0] = 5;
        mol.getAAMArray()[2] = 7;
        mol.setAlias(2, "OMe");
        // Comes last because the lines above address the atoms by their indices in the full list;
        // the hole it leaves is what separates a compacting copy from an index-keeping one.
        mol.removeAtom(1);
    }
}

TEST(BaseMoleculeCloneTest, CloneCompactsAtomIndices)
{
    TestMolecule source;
    buildWithHole(source);
    // A value other than the -1 of a new molecule, so that the final check proves the flag stays
    // behind while the name travels.
    source.setChiralFlag(1);
    source.name.readString("named", true);

    TestMolecule copy;
    Array<int> atomList;
    Array<int> mapping;
    copy.clone(source, &atomList, &mapping);

    EXPECT_EQ((std::vector<int>{0, 1}), atomsOf(copy));
    // The two lists are inverse to each other: source atom 2 becomes atom 1, so atomList[1] is 2
    // and mapping[2] is 1. The free slot 1 has an entry in the mapping as well, and it reads -1.
    EXPECT_EQ((std::vector<int>{0, 2}), toVector(atomList));
    EXPECT_EQ((std::vector<int>{0, -1, 1}), toVector(mapping));
    EXPECT_EQ(Vec3f(3, 3, 0), copy.getAtomXyz(1));
    EXPECT_EQ(7, copy.getAAMArray()[1]);
    EXPECT_STREQ("OMe", copy.getAlias(1));
    EXPECT_EQ(8, copy.getAtomNumber(1));
    EXPECT_EQ(2, copy.getBondOrder(copy.findEdgeIndex(0, 1)));
    EXPECT_STREQ("named", copy.name.ptr());
    EXPECT_EQ(-1, copy.getChiralFlag());
}

TEST(BaseMoleculeCloneTest, CloneKeepIndicesKeepsHoles)
{
    TestMolecule source;
    buildWithHole(source);

    TestMolecule copy;
    // Indices stay as they are, so alias and mapping number are read at 2 below, not at 1 as after
    // clone().
    copy.clone_KeepIndices(source);
    EXPECT_EQ((std::vector<int>{0, 2}), atomsOf(copy));
    EXPECT_FALSE(copy.hasVertex(1));
    EXPECT_STREQ("OMe", copy.getAlias(2));
    EXPECT_EQ(7, copy.getAAMArray()[2]);

    // One atom in the target is enough for Graph::Error, so the call needs an empty molecule to
    // start from.
    TestMolecule nonEmpty;
    nonEmpty.addAtom(6);
    EXPECT_THROW(nonEmpty.clone_KeepIndices(source), Graph::Error);
}

TEST(BaseMoleculeCloneTest, SubmoleculeFollowsTheVertexList)
{
    TestMolecule source;
    buildTestMolecule(source, {{6, 0, 0, 0}, {7, 1, 0, 0}, {8, 2, 0, 0}}, {{0, 2, 1}});

    TestMolecule sub;
    Array<int> vertices;
    // The order of this list sets the new numbering: 2 is pushed first and becomes atom 0, and
    // atom 0 becomes atom 1. Atom 1 is not listed, which gives the mapping {1, -1, 0}.
    vertices.push(2);
    vertices.push(0);
    Array<int> mapping;
    sub.makeSubmolecule(source, vertices, &mapping);
    EXPECT_EQ(8, sub.getAtomNumber(0));
    EXPECT_EQ(6, sub.getAtomNumber(1));
    EXPECT_EQ(1, sub.edgeCount());
    EXPECT_NE(-1, sub.findEdgeIndex(0, 1));
    EXPECT_EQ((std::vector<int>{1, -1, 0}), toVector(mapping));
}

TEST(BaseMoleculeCloneTest, FilterSubmoleculeFillsBothLists)
{
    TestMolecule source;
    buildTestMolecule(source, {{6, 0, 0, 0}, {7, 1, 0, 0}, {8, 2, 0, 0}}, {{0, 1, 1}, {1, 2, 1}});
    // The marks are indexed by source atom, and EQ with 1 lets atoms 0 and 2 through. Both bonds
    // end at atom 1, so neither can be copied and the edge count is 0.
    const int marks[] = {1, 0, 1};
    Filter filter(marks, Filter::EQ, 1);

    TestMolecule sub;
    Array<int> vertices;
    Array<int> mapping;
    sub.makeSubmolecule(source, filter, &vertices, &mapping);
    EXPECT_EQ((std::vector<int>{0, 2}), toVector(vertices));
    EXPECT_EQ((std::vector<int>{0, -1, 1}), toVector(mapping));
    EXPECT_EQ(0, sub.edgeCount());
}

TEST(BaseMoleculeCloneTest, EdgeSubmoleculeCopiesOnlyListedBonds)
{
    TestMolecule triangle;
    buildTestMolecule(triangle, {{6, 0, 0, 0}, {6, 1, 0, 0}, {6, 0, 1, 0}}, {{0, 1, 1}, {1, 2, 1}, {2, 0, 1}});
    Array<int> vertices;
    for (int i = 0; i < 3; i++)
        vertices.push(i);
    // Every atom of the triangle is listed, so picking bonds by their end atoms would bring over
    // three. The count of 1 shows that this list alone decides.
    Array<int> edges;
    edges.push(triangle.findEdgeIndex(0, 1));

    TestMolecule sub;
    sub.makeEdgeSubmolecule(triangle, vertices, edges, nullptr);
    EXPECT_EQ(3, sub.vertexCount());
    EXPECT_EQ(1, sub.edgeCount());
    EXPECT_NE(-1, sub.findEdgeIndex(0, 1));
}

TEST(BaseMoleculeCloneTest, SkipFlagsLeaveTheirDataOut)
{
    // The source carries one item of every kind a skip flag governs.
    TestMolecule source;
    // Neither atom sits at the origin, since a zeroed position could not be told from a copied one
    // there.
    buildTestMolecule(source, {{6, 1, 1, 0}, {6, 2, 1, 0}}, {{0, 1, 1}});
    source.haveXyz = true;
    source.addAttachmentPoint(1, 0);
    // The argument is a bit mask in which bit 0 stands for R1, the same group that receives a
    // fragment below.
    const int rsite = source.addRSite(1u);
    source.addBond(0, rsite, 1);
    // The stored atom index has to be translated on copying; the check in the loop asks for order
    // 0 and expects mapping[0].
    source.setRSiteAttachmentOrder(rsite, 0, 0);
    source.rgroups.getRGroup(1).fragments.add_t(BaseMolecule::poolFactoryLike(source));
    source.tgroups.addTGroup();
    const int templ = source.addTemplateAtom("A");
    source.addBond(1, templ, 1);
    source.setTemplateAtomAttachmentOrder(templ, 1, "Al");
    // The group must exist and hold its atoms before the haptic bond is made, as the bond names it
    // as one endpoint.
    const int group = source.attachmentGroups.addGroup();
    source.attachmentGroups.group(group).addAtom(0);
    source.attachmentGroups.group(group).addAtom(1);
    const int metal = source.addAtom(26);
    source.addHapticBond(HapticBond::Endpoint::forAtom(metal), HapticBond::Endpoint::forGroup(group),
                         BaseMolecule::HAPTIC_ATTACH_ALL);

    struct Case
    {
        int flags;
        bool xyz, attachmentPoints, rgroups, tgroups, templatePoints, attachmentGroups, hapticBonds;
    };
    // The first row is the control with nothing left out. The single-flag rows expect the other
    // kinds to arrive, so a flag that drops too much fails like one that drops too little. The
    // last row, 1023, sets the ten lowest bits at once.
    const Case cases[] = {
        {0, true, true, true, true, true, true, true},
        {BaseMolecule::OMIT_XYZ, false, true, true, true, true, true, true},
        {BaseMolecule::OMIT_ATTACHMENT_POINTS, true, false, true, true, true, true, true},
        {BaseMolecule::OMIT_RGROUPS, true, true, false, true, true, true, true},
        {BaseMolecule::OMIT_TGROUPS, true, true, true, false, true, true, true},
        {BaseMolecule::OMIT_TEMPLATE_ATTACHMENT_POINTS, true, true, true, true, false, true, true},
        // Without groups no haptic bond to a group can survive either.
        {BaseMolecule::OMIT_ATTACHMENT_GROUPS, true, true, true, true, true, false, false},
        {BaseMolecule::OMIT_HAPTIC_BONDS, true, true, true, true, true, true, false},
        {1023, false, false, false, false, false, false, false},
    };
    for (const Case& c : cases)
    {
        TestMolecule copy;
        Array<int> mapping;
        // The mapping is requested so that the checks find the R-site and the template atom by
        // their new indices instead of assuming that the numbering is unchanged.
        copy.clone(source, nullptr, &mapping, c.flags);
        // Adds the flag value to any failure message below; without it the rows could not be told
        // apart.
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(c.xyz, copy.getAtomXyz(mapping[1]) == Vec3f(2, 1, 0));
        EXPECT_EQ(c.attachmentPoints, copy.attachmentPointCount() == 1);
        // The && stops at the count when no R-group was copied, so the site's attachment is looked
        // up only if there is a group.
        EXPECT_EQ(c.rgroups, copy.rgroups.getRGroupCount() == 1 &&
                                 copy.getRSiteAttachmentPointByOrder(mapping[rsite], 0) == mapping[0]);
        EXPECT_EQ(c.tgroups, copy.tgroups.getTGroupCount() == 1);
        EXPECT_EQ(c.templatePoints, copy.getTemplateAtomAttachmentPointsCount(mapping[templ]) == 1);
        EXPECT_EQ(c.attachmentGroups, copy.attachmentGroups.groupCount() == 1);
        EXPECT_EQ(c.hapticBonds, copy.hapticBonds.count() == 1);
    }
}

// The flag acts on the whole target, not only on the atoms being added: the atom at (4, 4, 0)
// loses its position too. A merge that must keep the target's layout cannot use it.
TEST(BaseMoleculeCloneTest, OmitXyzZeroesTheTargetsOwnAtomsToo)
{
    TestMolecule target;
    buildTestMolecule(target, {{6, 4, 4, 0}}, {});
    TestMolecule source;
    buildTestMolecule(source, {{7, 1, 2, 0}}, {});
    target.mergeWithMolecule(source, nullptr, BaseMolecule::OMIT_XYZ);
    EXPECT_EQ(Vec3f(0, 0, 0), target.getAtomXyz(0));
    EXPECT_EQ(Vec3f(0, 0, 0), target.getAtomXyz(1));
}

TEST(BaseMoleculeCloneTest, MergeCombinesTheCoordinateFlags)
{
    struct Case
    {
        bool targetHasAtoms;
        bool targetFlag;
        bool sourceFlag;
        bool expected;
    };
    // The expected value is the OR of both flags in each row, also for the target without atoms in
    // the third.
    const Case cases[] = {
        {true, false, true, true},
        {true, true, false, true},
        {false, false, true, true},
        {true, false, false, false},
    };
    for (const Case& c : cases)
    {
        TestMolecule target;
        if (c.targetHasAtoms)
            target.addAtom(6);
        target.haveXyz = c.targetFlag;
        TestMolecule source;
        source.addAtom(8);
        source.haveXyz = c.sourceFlag;
        target.mergeWithMolecule(source, nullptr);
        EXPECT_EQ(c.expected, target.haveXyz);
    }
}

TEST(BaseMoleculeCloneTest, AttachmentPointOrdersFollowTheMapping)
{
    TestMolecule source;
    for (int i = 0; i < 6; i++)
        source.addAtom(6);
    // Order 1 sits on atom 3, which is left out, and order 2 on atom 5, which becomes atom 0.
    source.addAttachmentPoint(1, 3);
    source.addAttachmentPoint(2, 5);

    TestMolecule sub;
    Array<int> vertices;
    vertices.push(5);
    sub.makeSubmolecule(source, vertices, nullptr);
    // The count stays 2 though one point has lost its atom, because order 2 keeps its number. Code
    // that loops over the orders has to expect -1 for a gap like order 1.
    EXPECT_EQ(2, sub.attachmentPointCount());
    EXPECT_EQ(-1, sub.getAttachmentPoint(1, 0));
    EXPECT_EQ(0, sub.getAttachmentPoint(2, 0));
}

TEST(BaseMoleculeCloneTest, SGroupsWithoutCopiedContentAreDropped)
{
    TestMolecule source;
    buildTestMolecule(source, {{6, 0, 0, 0}, {6, 1, 0, 0}, {6, 2, 0, 0}}, {});
    const int outside = source.sgroups.addSGroup(SGroup::SG_TYPE_GEN);
    // Atom 0 is not in the vertex list, so nothing of this group's content is copied and the group
    // goes. The other group holds atom 2 and stays.
    source.sgroups.getSGroup(outside).atoms.push(0);
    const int inside = source.sgroups.addSGroup(SGroup::SG_TYPE_DAT);
    source.sgroups.getSGroup(inside).atoms.push(2);
    static_cast<DataSGroup&>(source.sgroups.getSGroup(inside)).field_name.readString("NAME", true);

    TestMolecule sub;
    Array<int> vertices;
    vertices.push(2);
    sub.makeSubmolecule(source, vertices, nullptr);
    ASSERT_EQ(1, sub.sgroups.getSGroupCount());
    const SGroup& copied = sub.sgroups.getSGroup(sub.sgroups.begin());
    // Type and field name are compared as well as the atoms, since a copy made as a plain group
    // would lose the data of its own kind. The atom reads 0, the new index of source atom 2.
    EXPECT_EQ(SGroup::SG_TYPE_DAT, copied.type);
    EXPECT_EQ(0, copied.atoms[0]);
    EXPECT_STREQ("NAME", static_cast<const DataSGroup&>(copied).field_name.ptr());
}

TEST(BaseMoleculeCloneTest, CopiedSGroupsFollowTheirParents)
{
    // Groups 0 (dropped), 1 (parent, copied), 2 (child of 1), 3 (child of the dropped 0).
    TestMolecule source;
    buildTestMolecule(source, {{6, 0, 0, 0}, {6, 1, 0, 0}, {6, 2, 0, 0}, {6, 3, 0, 0}}, {});
    for (int atom = 0; atom < 4; atom++)
    {
        // In a new molecule the groups are numbered 0 to 3 in step with the atoms, which the
        // literal indices in the parent links below rely on.
        const int s = source.sgroups.addSGroup(SGroup::SG_TYPE_GEN);
        source.sgroups.getSGroup(s).atoms.push(atom);
    }
    source.sgroups.getSGroup(2).parent_index.set(1);
    source.sgroups.getSGroup(3).parent_index.set(0);

    struct Case
    {
        bool targetHasGroup; // a group already in the target shifts the new indices
    };
    for (const Case c : {Case{false}, Case{true}})
    {
        TestMolecule target;
        if (c.targetHasGroup)
        {
            target.addAtom(6);
            target.sgroups.getSGroup(target.sgroups.addSGroup(SGroup::SG_TYPE_GEN)).atoms.push(0);
        }
        Array<int> vertices;
        for (int atom = 1; atom < 4; atom++)
            vertices.push(atom);
        Array<int> mapping;
        // Atom 0 is not listed, so group 0 is dropped. With a group already in the target the
        // copies land at 1, 2 and 3, and the link from 2 to 1 must be rewritten for that shift,
        // not just copied.
        target.mergeWithSubmolecule(source, vertices, nullptr, &mapping);

        const int offset = c.targetHasGroup ? 1 : 0;
        ASSERT_EQ(3 + offset, target.sgroups.getSGroupCount());
        // The copies of source groups 1, 2, 3 sit at offset + 0, 1, 2.
        EXPECT_EQ(offset + 0, target.sgroups.getSGroup(offset + 1).parent_index.get());
        // The child of the dropped group is kept but becomes a root; its old parent index 0 would
        // otherwise point at an unrelated group.
        EXPECT_EQ(-1, target.sgroups.getSGroup(offset + 2).parent_index.get());
        if (c.targetHasGroup)
        {
            const Nullable<int>& own = target.sgroups.getSGroup(0).parent_index;
            EXPECT_TRUE(!own.hasValue() || own.get() == -1);
        }
    }
}

TEST(BaseMoleculeCloneTest, CipLabelsMapAndTheTargetsOwnLabelWins)
{
    TestMolecule source;
    buildTestMolecule(source, {{6, 0, 0, 0}, {6, 1, 0, 0}}, {});
    source.setAtomCIP(0, CIPDesc::R);
    source.setAtomCIP(1, CIPDesc::S);

    TestMolecule target;
    target.addAtom(6);
    // Differs from both source labels, so the result tells whose label was kept.
    target.setAtomCIP(0, CIPDesc::s);
    Array<int> vertices;
    vertices.push(1);
    vertices.push(0);
    target.removeAtom(0); // the freed slot 0 is taken by source atom 1
    target.mergeWithSubmolecule(source, vertices, nullptr, nullptr);
    // The label outlives its atom: source atom 1 moves into slot 0 with S, but the s stored there
    // wins. Source atom 0 becomes atom 1, where no label is in the way, and brings its R.
    EXPECT_EQ(CIPDesc::s, target.getAtomCIP(0));
    EXPECT_EQ(CIPDesc::R, target.getAtomCIP(1));
}

TEST(BaseMoleculeCloneTest, MergeAtomsMovesTheTerminalBond)
{
    TestMolecule mol;
    // a = 0, b = 1 (terminal, bonded to c = 2)
    buildTestMolecule(mol, {{6, 0, 0, 0}, {6, 1, 0, 0}, {6, 2, 0, 0}}, {{1, 2, 1}});
    // The result is the index of the atom that stays. Atom 1 disappears and its bond to 2 now
    // starts at 0.
    EXPECT_EQ(0, mol.mergeAtoms(0, 1));
    EXPECT_FALSE(mol.hasVertex(1));
    EXPECT_NE(-1, mol.findEdgeIndex(0, 2));

    TestMolecule bonded;
    buildTestMolecule(bonded, {{6, 0, 0, 0}, {6, 1, 0, 0}}, {{0, 1, 1}});
    // Atoms bonded to each other are not merged: the call returns -1 and leaves both in place, so
    // the result has to be checked.
    EXPECT_EQ(-1, bonded.mergeAtoms(0, 1));
    EXPECT_EQ(2, bonded.vertexCount());
}

TEST(BaseMoleculeCloneTest, ExternalNeighborsHoldOneSetPerSGroup)
{
    TestMolecule mol;
    buildTestMolecule(mol, {{6, 0, 0, 0}, {6, 1, 0, 0}, {6, 2, 0, 0}}, {});
    mol.sgroups.getSGroup(mol.sgroups.addSGroup(SGroup::SG_TYPE_GEN)).atoms.push(0);
    const int second = mol.sgroups.addSGroup(SGroup::SG_TYPE_SUP);
    mol.sgroups.getSGroup(second).atoms.push(1);
    mol.sgroups.getSGroup(second).atoms.push(2);

    Graph::VertexGroups groups;
    mol.collectExternalNeighbors(groups);
    ASSERT_EQ(2u, groups.size());
    // The last set belongs to the group with atoms 1 and 2. The molecule has no bonds, so no
    // neighbour can add to these two.
    EXPECT_EQ(2u, groups.back().size());
}

TEST(BaseMoleculeCloneTest, CloneCopiesTemplateOccurrences)
{
    TestMolecule source;
    const int templ = source.addTemplateAtom("Ala");
    source.setTemplateAtomClass(templ, "AminoAcid");
    source.setTemplateAtomSeqid(templ, 4);

    TestMolecule copy;
    copy.clone(source, nullptr, nullptr);
    EXPECT_STREQ("Ala", copy.getTemplateAtom(0));
    EXPECT_STREQ("AminoAcid", copy.getTemplateAtomClass(0));
    EXPECT_EQ(4, copy.getTemplateAtomSeqid(0));
}
