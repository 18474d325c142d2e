/*
 * Checks the tables in which a molecule keeps its attachment data: attachment points by order,
 * neighbours of R-sites, allowed R-groups, haptic bonds with their attachment groups, and the
 * named points of template atoms. The tests fill these tables through the molecule's setters,
 * often with atom numbers for which no atom was added, and read them back through the getters.
 * Lookups that find nothing mostly answer -1 or 0, while invalid requests throw, and the exact
 * message is compared. Several tests reuse the state left by earlier steps, so the order of their
 * statements matters.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base_molecule_test_support.h"

using namespace velmor;

namespace
{
    // An empty result means that nothing was thrown, which can't equal one of the expected
    // messages.
    std::string messageOf(const std::function<void()>& action)
    {
        try
        {
            action();
        }
        catch (const Exception& e)
        {
            return e.message();
        }
        return "";
    }

    // Copies into a std::vector so that a whole list can be compared in one expectation and
    // printed when it differs.
    std::vector<int> toVector(const Array<int>& array)
    {
        return std::vector<int>(array.ptr(), array.ptr() + array.size());
    }
}

TEST(AttachmentPointsTest, OrdersGrowToTheRequestedOrder)
{
    TestMolecule mol;
    // Orders count from 1 and positions within an order from 0. Asking for order 3 on an empty
    // molecule also creates orders 1 and 2 without atoms, so the count is 3.
    mol.addAttachmentPoint(3, 7);
    EXPECT_EQ(3, mol.attachmentPointCount());
    EXPECT_EQ(-1, mol.getAttachmentPoint(1, 0));
    EXPECT_EQ(7, mol.getAttachmentPoint(3, 0));
    EXPECT_EQ(-1, mol.getAttachmentPoint(3, 1));
    EXPECT_EQ(-1, mol.getAttachmentPoint(9, 0));

    // Orders below 1 throw both when adding and when reading, whereas an order above the highest
    // one, such as 9 above, just reads as -1.
    for (int order : {0, -2})
    {
        EXPECT_EQ("molecule: attachment point order " + std::to_string(order) + " no allowed (should start from 1)",
                  messageOf([&] { mol.addAttachmentPoint(order, 7); }));
        EXPECT_EQ("molecule: attachment point order " + std::to_string(order) + " no allowed (should start from 1)",
                  messageOf([&] { mol.getAttachmentPoint(order, 0); }));
    }
}

TEST(AttachmentPointsTest, RemovingAnAtomMovesTheLastAtomIntoItsPlace)
{
    TestMolecule mol;
    for (int atom : {5, 6, 7})
        mol.addAttachmentPoint(1, atom);
    mol.addAttachmentPoint(2, 4);
    mol.removeAttachmentPointsFromAtom(5);
    mol.removeAttachmentPointsFromAtom(4);
    // Index 0 holds order 1. Taking 5 out of {5, 6, 7} moves 7 into its slot, so the order of the
    // remaining atoms is not kept.
    EXPECT_EQ((std::vector<int>{7, 6}), toVector(mol.attachmentPointOrders[0]));
    // Order 2 has lost its one atom but still exists, so the count stays 2 until everything is
    // removed.
    EXPECT_EQ(2, mol.attachmentPointCount());
    mol.removeAttachmentPoints();
    EXPECT_EQ(0, mol.attachmentPointCount());
}

TEST(AttachmentPointsTest, RSiteOrdersArePaddedWithGaps)
{
    TestMolecule mol;
    // Neighbour 9 goes to order 2 of R-site 4. These orders count from 0, unlike those of
    // attachment points, so slots 0 and 1 are filled with -1.
    mol.setRSiteAttachmentOrder(4, 9, 2);
    EXPECT_EQ((std::vector<int>{-1, -1, 9}), toVector(mol.rsiteAttachmentOrders[4]));
    EXPECT_EQ(-1, mol.getRSiteAttachmentPointByOrder(4, 0));
    EXPECT_EQ(9, mol.getRSiteAttachmentPointByOrder(4, 2));
    // An order past the end, a site without entries and a negative site index all read as -1.
    EXPECT_EQ(-1, mol.getRSiteAttachmentPointByOrder(4, 5));
    EXPECT_EQ(-1, mol.getRSiteAttachmentPointByOrder(8, 0));
    EXPECT_EQ(-1, mol.getRSiteAttachmentPointByOrder(-1, 0));
}

TEST(AttachmentPointsTest, AllowedRGroupsFromTheBits)
{
    struct Case
    {
        unsigned bits;
        std::vector<int> allowed;
        // R-group numbers start at 1, which leaves 0 free as a marker.
        int single;        // 0: the call fails
        const char* error; // the failure text
    };
    // Bit k stands for R-group k + 1: 0b1011 has bits 0, 1 and 3 set and allows 1, 2 and 4. The
    // last case sets bit 31, the highest one of 32, for R-group 32.
    const Case cases[] = {
        {0b100u, {3}, 3, nullptr},
        {0b110u, {2, 3}, 0, "molecule: getSingleAllowedRGroup(): multiple r-groups defined on atom #0"},
        {0u, {}, 0, "molecule: getSingleAllowedRGroup(): no r-groups defined on atom #0"},
        {0b1011u, {1, 2, 4}, 0, "molecule: getSingleAllowedRGroup(): multiple r-groups defined on atom #0"},
        {0x80000000u, {32}, 32, nullptr},
    };
    for (const Case& c : cases)
    {
        TestMolecule mol;
        mol.addRSite(c.bits);
        Array<int> allowed;
        mol.getAllowedRGroups(0, allowed);
        EXPECT_EQ(c.allowed, toVector(allowed)) << c.bits;
        if (c.single != 0)
            EXPECT_EQ(c.single, mol.getSingleAllowedRGroup(0));
        else
            EXPECT_EQ(c.error, messageOf([&] { mol.getSingleAllowedRGroup(0); }));
    }
}

TEST(AttachmentPointsTest, HapticBondErrors)
{
    // Atoms 0-2 carbons, 3 a template atom, 4 iron; group 0 = {1, 2}, group 1 empty,
    // group 2 holds the template atom, group 3 holds atom 9 (not in the molecule).
    TestMolecule mol;
    // Atoms are given as element and coordinates, bonds as two atoms and an order. The template
    // atom and the iron added next become atoms 3 and 4.
    buildTestMolecule(mol, {{6, 0, 0, 0}, {6, 1, 0, 0}, {6, 2, 0, 0}}, {{1, 2, 1}});
    mol.addTemplateAtom("A");
    mol.addAtom(26);
    const int ring = mol.attachmentGroups.addGroup();
    mol.attachmentGroups.group(ring).setAtoms({1, 2});
    const int empty = mol.attachmentGroups.addGroup();
    const int withTemplate = mol.attachmentGroups.addGroup();
    mol.attachmentGroups.group(withTemplate).setAtoms({0, 3});
    const int withMissing = mol.attachmentGroups.addGroup();
    // Filling the group directly accepts an atom that does not exist; it is addHapticBond that
    // finds it later.
    mol.attachmentGroups.group(withMissing).setAtoms({9});

    using E = HapticBond::Endpoint;
    struct Case
    {
        E first;
        E second;
        int type;
        const char* error;
    };
    // Some cases also fix the order of the checks. Two groups are refused for being two groups
    // even though the second one is empty, so that check comes before the one for empty groups.
    const Case cases[] = {
        {E::forAtom(4), E::forGroup(ring), 1011, "molecule: unknown haptic bond type 1011"},
        {E::forGroup(ring), E::forGroup(empty), 1009, "molecule: a haptic bond between two attachment groups is not allowed"},
        {E::forAtom(7), E::forGroup(ring), 1009, "molecule: haptic bond refers to a non-existent atom 7"},
        {E::forAtom(3), E::forAtom(4), 1010, "molecule: a haptic bond cannot reach template atom 3"},
        {E::forAtom(4), E::forGroup(11), 1009, "molecule: haptic bond refers to a non-existent attachment group 11"},
        {E::forAtom(4), E::forGroup(empty), 1009, "molecule: haptic bond refers to an empty attachment group 1"},
        {E::forAtom(4), E::forGroup(withTemplate), 1009, "molecule: attachment group 2 holds template atom 3"},
        {E::forAtom(4), E::forGroup(withMissing), 1009, "molecule: attachment group 3 holds a non-existent atom 9"},
        {E::forAtom(4), E::forAtom(4), 1010, "molecule: a haptic bond needs two different atoms"},
        {E::forGroup(ring), E::forAtom(2), 1009,
         "molecule: atom 2 is a member of the attachment group it would be bonded to"},
    };
    for (const Case& c : cases)
    {
        // A refused bond must leave no trace: neither a stored bond nor a new edit revision. The
        // checks therefore have to be finished before anything is changed.
        const int revision = mol.getEditRevision();
        EXPECT_EQ(c.error, messageOf([&] { mol.addHapticBond(c.first, c.second, c.type); }));
        EXPECT_EQ(0, mol.hapticBonds.count());
        EXPECT_EQ(revision, mol.getEditRevision());
    }
}

TEST(AttachmentPointsTest, HapticBondJoinsComponents)
{
    TestMolecule mol;
    buildTestMolecule(mol, {{6, 0, 0, 0}, {26, 1, 0, 0}}, {});
    EXPECT_EQ(2, mol.countComponents());
    const int bond = mol.addHapticBond(HapticBond::Endpoint::forAtom(0), HapticBond::Endpoint::forAtom(1),
                                       BaseMolecule::HAPTIC_ATTACH_ANY);
    // The haptic bond is no edge of the graph, so the component count has to be given these extra
    // neighbours to see atoms 0 and 1 as joined.
    Graph::VertexGroups groups;
    mol.collectExternalNeighbors(groups);
    EXPECT_EQ(1, mol.countComponents(groups));
    EXPECT_TRUE(mol.hasBondsOutsideTheGraph(0));
    mol.removeHapticBond(bond);
    EXPECT_FALSE(mol.hasBondsOutsideTheGraph(0));
}

TEST(AttachmentPointsTest, AttachmentGroupAtomsAndCentre)
{
    TestMolecule mol;
    buildTestMolecule(mol, {{6, 0, 0, 0}, {6, 2, 4, 6}, {26, 9, 9, 9}}, {});
    const int group = mol.attachmentGroups.addGroup();
    mol.setAttachmentGroupAtoms(group, {0, 1});
    // The centre is the mean of the member positions: (0, 0, 0) and (2, 4, 6) give (1, 2, 3).
    EXPECT_EQ(Vec3f(1, 2, 3), mol.attachmentGroupCentre(group));

    mol.addHapticBond(HapticBond::Endpoint::forAtom(2), HapticBond::Endpoint::forGroup(group),
                      BaseMolecule::HAPTIC_ATTACH_ALL);
    // Atom 2 may not join a group it is bonded to. addHapticBond refuses the same situation from
    // the other side, when a member is to be bonded to its own group.
    EXPECT_EQ("molecule: atom 2 is bonded to the attachment group it would join",
              messageOf([&] { mol.setAttachmentGroupAtoms(group, {0, 2}); }));
    EXPECT_EQ(2u, mol.attachmentGroups.group(group).atoms().size());

    // The haptic bond to the group goes with it, since it would otherwise refer to a group that is
    // gone.
    mol.removeAttachmentGroup(group);
    EXPECT_EQ(0, mol.hapticBonds.count());
}

TEST(AttachmentPointsTest, TemplateAttachmentPoints)
{
    TestMolecule mol;
    // Template atom 5 gets a point that leads to atom 2 under the identifier Al. Positions follow
    // the order of creation, so Al is point 0 and Br point 1.
    mol.setTemplateAtomAttachmentOrder(5, 2, "Al");
    mol.setTemplateAtomAttachmentOrder(5, 3, "Br");
    EXPECT_EQ(2, mol.getTemplateAtomAttachmentPointsCount(5));
    EXPECT_EQ(0, mol.getTemplateAtomAttachmentPointsCount(3));
    EXPECT_EQ(0, mol.getTemplateAtomAttachmentPointsCount(40));
    EXPECT_EQ(2, mol.getTemplateAtomAttachmentPoint(5, 0));
    EXPECT_EQ(-1, mol.getTemplateAtomAttachmentPoint(5, 2));
    EXPECT_EQ(-1, mol.getTemplateAtomAttachmentPoint(3, 0));

    Array<char> id;
    mol.getTemplateAtomAttachmentPointId(5, 1, id);
    // The terminating NUL is part of the stored identifier, so two letters make size 3, and
    // lookups compare that NUL too.
    EXPECT_EQ(3, id.size());
    EXPECT_STREQ("Br", id.ptr());
    EXPECT_EQ(3, mol.getTemplateAtomAttachmentPointById(5, id));
    // Unlike the destination lookup above, which answers -1 for a missing point, asking for its
    // identifier throws. The buffer still holds Br afterwards, and the steps below use it.
    EXPECT_EQ("molecule: attachment point order 2 is out of range",
              messageOf([&] { mol.getTemplateAtomAttachmentPointId(5, 2, id); }));
    EXPECT_EQ("molecule: attachment point order 0 is out of range",
              messageOf([&] { mol.getTemplateAtomAttachmentPointId(3, 0, id); }));

    Array<char> shortId; // without the NUL: a different identifier
    shortId.copy("Br", 2);
    EXPECT_EQ(-1, mol.getTemplateAtomAttachmentPointById(5, shortId));

    // Re-targeting an existing point keeps the revision; a new identifier adds a point.
    const int revision = mol.getEditRevision();
    mol.setTemplateAtomAttachmentDestination(5, 8, id);
    EXPECT_EQ(8, mol.getTemplateAtomAttachmentPoint(5, 1));
    EXPECT_EQ(revision, mol.getEditRevision());
    Array<char> cx;
    // The second argument appends the NUL, so the identifier has the same form as the stored ones.
    cx.readString("Cx", true);
    mol.setTemplateAtomAttachmentDestination(5, 9, cx);
    EXPECT_EQ(3, mol.getTemplateAtomAttachmentPointsCount(5));
    EXPECT_EQ(9, mol.getTemplateAtomAttachmentPointById(5, cx));

    // Replaces destination 2 by 4 in point 0. The repeated call returns false because no point of
    // atom 5 leads to atom 2 any more.
    EXPECT_TRUE(mol.updateTemplateAtomAttachmentDestination(5, 2, 4));
    EXPECT_EQ(4, mol.getTemplateAtomAttachmentPoint(5, 0));
    EXPECT_FALSE(mol.updateTemplateAtomAttachmentDestination(5, 2, 4));

    // templateAttachmentIndex[5] lists where the points of atom 5 are stored. Looking up its
    // second entry must lead back to position 1, and a storage index the atom doesn't own gives no
    // value.
    auto found = mol.getTemplateAtomAttachmentPointIdxs(5, mol.templateAttachmentIndex[5].at(1));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(1, found->first);
    EXPECT_FALSE(mol.getTemplateAtomAttachmentPointIdxs(5, 77).has_value());

    // Needs both the current destination, 4 since the update above, and the identifier to pick the
    // point; the first stored point is Al, which then leads to atom 6.
    mol._flipTemplateAtomAttachmentPoint(5, 4, mol.templateAttachmentPoints.at(0).id, 6);
    EXPECT_EQ(6, mol.getTemplateAtomAttachmentPoint(5, 0));
}
