/*
 * Checks the containers that hang off a molecule: S-groups with their slot reuse and defaults,
 * R-groups with their occurrence texts, template groups, and attachment groups together with
 * haptic bonds. Most tests work on a container directly and use ToyMolecule where a fragment is
 * needed. Attachment groups and haptic bonds are linked by group index, so the order of calls
 * matters. On removal the groups report which of them went, and the bonds are then told. On a
 * merge the groups go first, because they fill the group mapping that the bonds read.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/array_output.h"
#include "molecule/molecule_attachment_groups.h"
#include "molecule/molecule_haptic_bonds.h"
#include "molecule/molecule_rgroups.h"
#include "molecule/molecule_sgroups.h"
#include "molecule/molecule_tgroups.h"
#include "molecule/sgroup.h"
#include "toy_molecule.h"

using namespace velmor;

namespace
{
    // Gives the message of a thrown Exception, or a fixed text if the action returns, so an error
    // that fails to appear is reported as a string mismatch.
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

    // Reads up to the terminating nul, so a filled field must contain one. An empty array has none
    // and is handled separately.
    std::string text(const Array<char>& a)
    {
        return a.size() == 0 ? std::string() : std::string(a.ptr());
    }

    std::vector<int> values(const Array<int>& a)
    {
        return std::vector<int>(a.ptr(), a.ptr() + a.size());
    }

    Array<int> arrayOf(const std::vector<int>& v)
    {
        Array<int> a;
        for (int x : v)
            a.push(x);
        return a;
    }
}

// ---------------------------------------------------------------- S-groups

TEST(SGroups, FreedSlotIsReusedOnlyByTheSameClass)
{
    MoleculeSGroups groups;
    // The data group gets slot 0 and the generic group slot 1. With slot 0 freed, the superatom
    // still goes to a new slot 2, and only the next data group takes slot 0 back.
    const int data = groups.addSGroup(SGroup::SG_TYPE_DAT);
    groups.addSGroup(SGroup::SG_TYPE_GEN);
    groups.remove(data);
    const int superatom = groups.addSGroup(SGroup::SG_TYPE_SUP);
    EXPECT_EQ(2, superatom) << "a superatom does not take a data group's slot";
    const int again = groups.addSGroup(SGroup::SG_TYPE_DAT);
    EXPECT_EQ(data, again);
    // Plain SGroup class: generic and monomer groups share the free list.
    groups.remove(1);
    EXPECT_EQ(1, groups.addSGroup(SGroup::SG_TYPE_MON));
    // A recycled slot takes the type of the new request, although the object was a generic group
    // before.
    EXPECT_EQ(SGroup::SG_TYPE_MON, groups.getSGroup(1).type);
}

TEST(SGroups, TypeNamesAndClasses)
{
    struct Case
    {
        const char* name;
        int code;
    };
    // Names are compared as a whole and without regard to case: "dat" is 1, but "SRUX" gives -1
    // although it starts with a known name.
    const Case cases[] = {{"GEN", 0}, {"dat", 1}, {"SUP", 2}, {"sru", 3}, {"MUL", 4}, {"Mon", 5}, {"MER", 6},
                          {"COP", 7}, {"CRO", 8}, {"MOD", 9}, {"GRA", 10}, {"COM", 11}, {"MIX", 12}, {"FOR", 13},
                          {"ANY", 14}, {"XYZ", -1}, {"SRUX", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.code, SGroup::getType(c.name)) << c.name;
    EXPECT_STREQ("SRU", SGroup::typeToString(3));
    EXPECT_EQ(nullptr, SGroup::typeToString(99));
    EXPECT_EQ(nullptr, SGroup::typeToString(-1));

    MoleculeSGroups groups;
    EXPECT_NE(nullptr, dynamic_cast<RepeatingUnit*>(&groups.getSGroup(groups.addSGroup("sru"))));
    EXPECT_NE(nullptr, dynamic_cast<CopolymerGroup*>(&groups.getSGroup(groups.addSGroup(7))));
    SGroup& odd = groups.getSGroup(groups.addSGroup(99));
    // Applied to a reference, typeid yields the dynamic class, so this shows a plain SGroup and no
    // subclass. An unknown code is accepted and kept as the type, whereas an unknown name is
    // refused with an error.
    EXPECT_EQ(typeid(SGroup), typeid(odd));
    EXPECT_EQ(99, odd.type);
    EXPECT_EQ("molecule sgroups: Unknown SGroup type = XYZ", errorOf([&] { groups.addSGroup("XYZ"); }));
    EXPECT_TRUE(groups.isPolimer());
}

TEST(SGroups, RecycledGroupsShowTheirDefaults)
{
    MoleculeSGroups groups;
    // The order fixes the indices: 0 is the data group, 1 the superatom, 2 the multiple group. The
    // casts below depend on it.
    const int codes[] = {SGroup::SG_TYPE_DAT, SGroup::SG_TYPE_SUP, SGroup::SG_TYPE_MUL};
    for (int code : codes)
    {
        SGroup& group = groups.getSGroup(groups.addSGroup(code));
        group.parent_index.set(4);
        group.display_option.set(1);
        group.atoms.push(3);
    }
    DataSGroup& data = static_cast<DataSGroup&>(groups.getSGroup(0));
    data.dasp_pos.set(5);
    data.tag.set('x');
    data.display_pos.set(Vec2f(1, 2));
    Superatom& sup = static_cast<Superatom&>(groups.getSGroup(1));
    sup.seqid.set(7);
    sup.attachment_points.add();
    static_cast<MultipleGroup&>(groups.getSGroup(2)).multiplier.set(3);

    // Through free slots, then through the spares kept by clear().
    for (int round = 0; round < 2; round++)
    {
        // Each class has just one free slot in this round, so adding the same types in the same
        // order brings every group back to its old index.
        if (round == 0)
            for (int i = 0; i < 3; i++)
                groups.remove(i);
        else
            groups.clear();
        for (int code : codes)
            groups.addSGroup(code);
        for (int i = 0; i < 3; i++)
        {
            const SGroup& group = groups.getSGroup(i);
            EXPECT_EQ(-1, group.parent_index.get());
            EXPECT_EQ(-1, group.display_option.get());
            EXPECT_EQ(0, group.atoms.size());
            EXPECT_EQ(codes[i], group.type);
        }
        const DataSGroup& d = static_cast<const DataSGroup&>(groups.getSGroup(0));
        // Not every default is zero or -1: this position and the multiplier start at 1, and the
        // tag is a blank. The display position has no default at all, so reading it throws until
        // it is set.
        EXPECT_EQ(1, d.dasp_pos.get());
        EXPECT_EQ(' ', d.tag.get());
        EXPECT_FALSE(d.display_pos.hasValue());
        const Superatom& s = static_cast<const Superatom&>(groups.getSGroup(1));
        EXPECT_EQ(-1, s.seqid.get());
        EXPECT_EQ(0, s.attachment_points.size());
        EXPECT_EQ(1, static_cast<const MultipleGroup&>(groups.getSGroup(2)).multiplier.get());
    }
    EXPECT_EQ("Nullable: \"<Undefined>\" variable was not set",
              errorOf([&] { static_cast<const DataSGroup&>(groups.getSGroup(0)).display_pos.get(); }));
}

TEST(SGroups, LookupCountingAndErrors)
{
    MoleculeSGroups groups;
    groups.addSGroup(SGroup::SG_TYPE_GEN);
    const int data = groups.addSGroup(SGroup::SG_TYPE_DAT);
    groups.addSGroup(SGroup::SG_TYPE_GEN);
    groups.getSGroup(2).id = 8;
    // With a type given, the first argument counts only groups of that type. There is a single
    // data group, so number 1 does not exist, while number 1 among the generic groups is the one
    // at pool index 2.
    EXPECT_EQ("molecule sgroups: Sgroup index 1 or type 1 wrong", errorOf([&] { groups.getSGroup(1, 1); }));
    EXPECT_EQ(&groups.getSGroup(2), &groups.getSGroup(1, SGroup::SG_TYPE_GEN));
    EXPECT_EQ(2, groups.findSGroupById(8));
    EXPECT_EQ(-1, groups.findSGroupById(9));

    groups.remove(data);
    EXPECT_EQ(2, groups.getSGroupCount());
    // The end is a bound on slots and not a count. After the removal two groups are left, but the
    // last sits in slot 2, so the end stays 3 and next steps from 0 over the hole to 2.
    EXPECT_EQ(3, groups.end());
    EXPECT_EQ(2, groups.next(groups.begin()));
    EXPECT_FALSE(groups.hasSGroup(data));
    EXPECT_EQ("molecule sgroups: Sgroup with index 1 is not found", errorOf([&] { groups.getSGroup(1); }));
    EXPECT_EQ("ptr reusable pool: access to unused element 1", errorOf([&] { groups.remove(1); }));

    // Both remaining groups are generic, so clearing that one type empties the container.
    groups.clear(SGroup::SG_TYPE_GEN);
    EXPECT_EQ(0, groups.getSGroupCount());
}

TEST(SGroups, ImplicitHydrogenDataGroup)
{
    DataSGroup group;
    // The first argument is the atom and the second the hydrogen count, which ends up in the data
    // text: atom 5 with 2 hydrogens gives "IMPL_H2".
    group.setMrv_implicit(5, 2);
    EXPECT_EQ((std::vector<int>{5}), values(group.atoms));
    EXPECT_EQ("IMPL_H2", text(group.field_data));
    EXPECT_EQ("MRV_IMPLICIT_H", text(group.field_name));
    EXPECT_TRUE(group.detached);
    EXPECT_TRUE(group.isMrv_implicit());
    // One extra letter is enough to fail, so the field name is compared as a whole and not by its
    // beginning.
    group.field_name.readString("MRV_IMPLICIT_HX", true);
    EXPECT_FALSE(group.isMrv_implicit());
    EXPECT_EQ(&group.cbonds, &group.getBonds());
}

TEST(SGroups, UnfoldedHydrogenJoinsEveryGroupHoldingTheAtom)
{
    MoleculeSGroups groups;
    SGroup& twice = groups.getSGroup(groups.addSGroup(SGroup::SG_TYPE_GEN));
    twice.atoms.push(3);
    twice.atoms.push(3);
    SGroup& other = groups.getSGroup(groups.addSGroup(SGroup::SG_TYPE_SUP));
    other.atoms.push(4);
    // Atom 3 is listed twice in the first group, yet the hydrogen 10 is added once. The second
    // group does not hold atom 3 and stays unchanged.
    groups.registerUnfoldedHydrogen(3, 10);
    EXPECT_EQ((std::vector<int>{3, 3, 10}), values(twice.atoms));
    EXPECT_EQ((std::vector<int>{4}), values(other.atoms));
}

// ---------------------------------------------------------------- R-groups

TEST(RGroups, OccurrenceTextsReadBackAsWritten)
{
    struct Case
    {
        const char* in;
        std::vector<std::pair<int, int>> ranges;
        const char* out;
    };
    // Ranges include both ends, and 65535 serves as the open upper end. "<3" is 0 to 2, and ">2"
    // starts at 3. A lone ">" becomes 0 to 65535 and is written as ">-1", because the written
    // number is one below the lower end. The 70000 is capped at 65535, so that range comes back as
    // ">1".
    const Case cases[] = {
        {"5", {{5, 5}}, "5"},
        {"<3", {{0, 2}}, "<3"},
        {">2", {{3, 65535}}, ">2"},
        {"1-3", {{1, 3}}, "1-3"},
        {"1,3-5,>7", {{1, 1}, {3, 5}, {8, 65535}}, "1,3-5,>7"},
        {"0", {{0, 0}}, "0"},
        {">", {{0, 65535}}, ">-1"},
        {">-1", {{0, 65535}}, ">-1"},
        {"", {}, ""},
        {"1,,2", {{1, 1}, {2, 2}}, "1,2"},
        {"2-70000", {{2, 65535}}, ">1"},
    };
    for (const Case& c : cases)
    {
        RGroup group;
        group.readOccurrence(c.in);
        std::vector<std::pair<int, int>> ranges;
        // One integer holds both ends of a range, and the two static functions take it apart
        // again.
        for (int i = 0; i < group.occurrence.size(); i++)
            ranges.emplace_back(RGroup::occurrenceLow(group.occurrence[i]), RGroup::occurrenceHigh(group.occurrence[i]));
        EXPECT_EQ(c.ranges, ranges) << c.in;
        Array<char> written;
        ArrayOutput output(written);
        group.writeOccurrence(output);
        // The output has no terminating nul, so the length is passed here, and the nul is added
        // before the text is read back.
        EXPECT_EQ(c.out, std::string(written.ptr(), written.size())) << c.in;

        // Whatever was written reads back to the same ranges.
        written.push(0);
        RGroup again;
        again.readOccurrence(written.ptr());
        EXPECT_EQ(values(group.occurrence), values(again.occurrence)) << c.in;
    }
}

TEST(RGroups, OccurrenceSatisfiedAndAppending)
{
    RGroup group;
    EXPECT_TRUE(group.occurrenceSatisfied(0));
    group.readOccurrence("1");
    EXPECT_FALSE(group.occurrenceSatisfied(0));
    EXPECT_TRUE(group.occurrenceSatisfied(1));
    // A second read appends to the first, so the ranges are now 1 to 1 and 5 to 65535. The count 9
    // falls into the second, and 3 into neither.
    group.readOccurrence(">4");
    EXPECT_EQ(2, group.occurrence.size());
    EXPECT_TRUE(group.occurrenceSatisfied(9));
    EXPECT_FALSE(group.occurrenceSatisfied(3));
    group.if_then = 2;
    group.rest_h = 1;
    group.clear();
    EXPECT_EQ(0, group.if_then);
    EXPECT_EQ(0, group.rest_h);
    EXPECT_EQ(0, group.occurrence.size());
}

TEST(RGroups, GrowOnDemandAndCopyOnlyGroupsWithFragments)
{
    MoleculeRGroups list;
    // Numbers start at 1, and asking for group 3 creates the missing groups up to it, so group 1
    // can be read although it was not requested before.
    list.getRGroup(3);
    EXPECT_EQ(3, list.getRGroupCount());
    EXPECT_EQ(0, list.getRGroup(1).fragments.size());

    ToyMolecule model;
    MoleculeRGroups source;
    for (int n : {1, 3})
    {
        RGroup& group = source.getRGroup(n);
        group.if_then = 10 + n;
        // The factory argument decides the class of the fragment: it is made like the model, and
        // the copy checked at the end is still a ToyMolecule.
        BaseMolecule& fragment = group.addFragment(BaseMolecule::poolFactoryLike(model));
        fragment.addAtom(6);
        fragment.addAtom(8);
        fragment.addBond(0, 1, 1);
    }
    // This group exists only because group 3 was requested, and it has no fragment. The copy
    // therefore leaves group 2 of the target with its own 7 instead of this 99.
    source.getRGroup(2).if_then = 99;
    list.getRGroup(2).if_then = 7;
    list.copyRGroupsFromMolecule(source);

    EXPECT_EQ(11, list.getRGroup(1).if_then);
    EXPECT_EQ(7, list.getRGroup(2).if_then) << "a source R-group without fragments is skipped";
    EXPECT_EQ(13, list.getRGroup(3).if_then);
    RGroup& copied = list.getRGroup(3);
    ASSERT_EQ(1, copied.fragments.size());
    BaseMolecule& fragment = copied.fragments.at(copied.fragments.begin());
    // Different addresses show that the fragment was copied and is not shared with the source.
    EXPECT_NE(&fragment, &source.getRGroup(3).fragments.at(0));
    EXPECT_EQ(2, fragment.vertexCount());
    EXPECT_EQ(8, fragment.getAtomNumber(1));
    EXPECT_EQ(typeid(ToyMolecule), typeid(fragment));
}

// ---------------------------------------------------------------- template groups

namespace
{
    void setText(Array<char>& field, const char* value)
    {
        field.readString(value, true);
    }
}

TEST(TGroups, FindByWholeNameOrAlias)
{
    MoleculeTGroups groups;
    setText(groups.getTGroup(groups.addTGroup()).template_name, "Ala");
    const int second = groups.addTGroup();
    setText(groups.getTGroup(second).template_name, "Gly");
    setText(groups.getTGroup(second).alias, "G");
    struct Case
    {
        const char* name;
        int index;
    };
    // Both the start of a name, "A", and a longer word, "Alanine", miss "Ala". The empty text
    // finds nothing even though the first group has no alias, and a null name gives -1 as well.
    const Case cases[] = {{"Ala", 0}, {"A", -1}, {"Alanine", -1}, {"Gly", 1}, {"G", 1}, {"", -1}, {nullptr, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.index, groups.findTGroup(c.name)) << (c.name ? c.name : "null");
}

TEST(TGroups, CopyRemoveAndOrder)
{
    MoleculeTGroups source;
    TGroup& ambiguous = source.getTGroup(source.addTGroup());
    ambiguous.ambiguous = true;
    ambiguous.option_ids.add().readString("A", true);
    ambiguous.option_ids.add().readString("C", true);
    // Ratios run parallel to the option ids, so 0.25 belongs to "A" and -1 to "C". The copy has to
    // keep both lists in the same order.
    ambiguous.option_ratios.push(0.25f);
    ambiguous.option_ratios.push(-1.0f);
    ambiguous.template_id = 4;

    TGroup& withFragment = source.getTGroup(source.addTGroup());
    withFragment.fragment = std::make_unique<ToyMolecule>();
    withFragment.fragment->addAtom(6);

    MoleculeTGroups target;
    target.copyTGroupsFromMolecule(source);
    ASSERT_EQ(2, target.getTGroupCount());
    const TGroup& copy = target.getTGroup(0);
    EXPECT_EQ(2, copy.option_ids.size());
    EXPECT_EQ("C", text(copy.option_ids.at(1)));
    EXPECT_EQ(-1.0f, copy.option_ratios[1]);
    EXPECT_EQ(4, copy.template_id);
    // A missing fragment stays null in the copy. The second group has one, and its copy is a
    // molecule of its own at another address.
    EXPECT_EQ(nullptr, copy.fragment);
    ASSERT_NE(nullptr, target.getTGroup(1).fragment);
    EXPECT_NE(withFragment.fragment.get(), target.getTGroup(1).fragment.get());
    EXPECT_EQ(1, target.getTGroup(1).fragment->vertexCount());

    target.remove(0);
    EXPECT_EQ("ptr reusable pool: access to unused element 0", errorOf([&] { target.getTGroup(0); }));
    // The new group takes the freed slot 0 and starts from its defaults, with no options and a
    // template id of -1, so nothing of the removed template shows.
    EXPECT_EQ(0, target.addTGroup());
    EXPECT_EQ(-1, target.getTGroup(0).template_id);
    EXPECT_EQ(0, target.getTGroup(0).option_ids.size());

    TGroup none1, none2;
    EXPECT_EQ(-1, TGroup::cmp(none1, none2));
    EXPECT_EQ(-1, TGroup::cmp(none2, none1));
    // A template with a fragment sorts after one without.
    EXPECT_EQ(1, TGroup::cmp(withFragment, none1));
}

// ---------------------------------------------------------------- attachment groups and haptic bonds

TEST(AttachmentGroups, AtomsAreDistinctAndRemapAllOrNothing)
{
    AttachmentGroup group;
    // The repeated 4 is dropped and the others keep the order in which they first appear. Adding
    // the 2 again later changes nothing for the same reason.
    group.setAtoms({4, 2, 4, 7});
    EXPECT_EQ((std::vector<int>{4, 2, 7}), group.atoms());
    group.addAtom(2);
    EXPECT_EQ(3u, group.atoms().size());
    group.setAnchorAtom(7);

    // Atom 4 maps to -1, so the whole remapping is refused. The atoms must be exactly as before
    // afterwards, which means that all of them are checked before one is changed.
    Array<int> partial = arrayOf({0, 1, 2, 3, -1, 5, 6, 7});
    EXPECT_FALSE(group.remapAtoms(partial));
    EXPECT_EQ((std::vector<int>{4, 2, 7}), group.atoms());
    // Position 4 holds 3, position 2 holds 1 and position 7 holds 6, so 4, 2, 7 becomes 3, 1, 6.
    Array<int> shift = arrayOf({0, 1, 1, 2, 3, 4, 5, 6});
    EXPECT_TRUE(group.remapAtoms(shift));
    EXPECT_EQ((std::vector<int>{3, 1, 6}), group.atoms());
    group.remapAnchorAtom(shift);
    EXPECT_EQ(6, group.anchorAtom());
    // The anchor is 6 by now and lies beyond the two entries. It is treated as a removed atom and
    // reset to -1.
    Array<int> shortMapping = arrayOf({0, 1});
    group.remapAnchorAtom(shortMapping);
    EXPECT_EQ(-1, group.anchorAtom());
}

TEST(AttachmentGroups, RemovingAnAtomCascadesToHapticBonds)
{
    MoleculeAttachmentGroups groups;
    MoleculeHapticBonds bonds;
    const int ring = groups.addGroup();
    groups.group(ring).setAtoms({1, 2, 3});
    const int other = groups.addGroup();
    groups.group(other).setAtoms({5, 6, 9});
    const int toRing = bonds.add(HapticBond::Endpoint::forAtom(0), HapticBond::Endpoint::forGroup(ring), 1009);
    const int toOther = bonds.add(HapticBond::Endpoint::forAtom(4), HapticBond::Endpoint::forGroup(other), 1010);

    // A bond end that names a group is resolved through the group's atoms: here 9 stands for {5,
    // 6, 9}. That is why the groups have to be passed along.
    EXPECT_EQ(9, bonds.lastAtom(toOther, groups));
    EXPECT_EQ(4, bonds.firstAtom(toOther, groups));
    MoleculeHapticBonds::ConnectivitySets sets;
    bonds.collectConnectivitySets(groups, sets);
    EXPECT_EQ(2u, sets.size());
    EXPECT_TRUE(bonds.referencesAtom(4));

    // Remove atom 2: the ring group goes, and with it the bond to it.
    Array<int> mapping = arrayOf({0, 1, -1, 2, 3, 4, 5, 6, 7, 8});
    // The bonds renumber their atom ends first. The bond to the ring survives this step, because
    // its own atom 0 is still there. It goes only when the loop below passes on the removed group.
    // In the other bond, atom 4 becomes 3.
    bonds.onAtomsRemoved(mapping);
    Array<int> removed;
    groups.onAtomsRemoved(mapping, removed);
    EXPECT_EQ((std::vector<int>{ring}), values(removed));
    for (int i = 0; i < removed.size(); i++)
        bonds.onGroupRemoved(removed[i]);

    EXPECT_FALSE(groups.hasGroup(ring));
    EXPECT_FALSE(bonds.has(toRing));
    ASSERT_TRUE(bonds.has(toOther));
    EXPECT_EQ(3, bonds.at(toOther).begin().index);
    EXPECT_EQ(other, bonds.at(toOther).end().index);
    // The atoms 5, 6 and 9 move down by one because atom 2 is gone. The index of the group does
    // not change, so the bond's reference to it stays valid.
    EXPECT_EQ((std::vector<int>{4, 5, 8}), groups.group(other).atoms());

    EXPECT_EQ("molecule attachment groups: attachment group 7 does not exist", errorOf([&] { groups.group(7); }));
    EXPECT_EQ("molecule haptic bonds: haptic bond 0 does not exist", errorOf([&] { bonds.remove(toRing); }));
}

TEST(AttachmentGroups, HapticBondRemapping)
{
    struct Case
    {
        const char* name;
        HapticBond::Endpoint begin;
        HapticBond::Endpoint end;
        std::vector<int> mapping;
        bool remapped;
        int begin_after;
        int end_after;
    };
    // A failed remapping leaves both ends as they were: the removed atom 1 still reads 1, and the
    // atom 7, outside a mapping of two entries, still reads 7. With two atoms both ends are looked
    // up, so 2 and 3 become 7 and 8.
    const Case cases[] = {
        {"atom and group", HapticBond::Endpoint::forAtom(3), HapticBond::Endpoint::forGroup(0), {0, -1, 1, 2}, true, 2, 0},
        {"atom end removed", HapticBond::Endpoint::forAtom(1), HapticBond::Endpoint::forGroup(0), {0, -1, 1, 2}, false, 1, 0},
        {"atom beyond mapping", HapticBond::Endpoint::forAtom(7), HapticBond::Endpoint::forAtom(0), {0, 1}, false, 7, 0},
        {"two atoms", HapticBond::Endpoint::forAtom(2), HapticBond::Endpoint::forAtom(3), {5, 6, 7, 8}, true, 7, 8},
    };
    for (const Case& c : cases)
    {
        MoleculeHapticBonds bonds;
        const int index = bonds.add(c.begin, c.end, 1009);
        Array<int> mapping = arrayOf(c.mapping);
        EXPECT_EQ(c.remapped, bonds.at(index).remapAtoms(mapping)) << c.name;
        EXPECT_EQ(c.begin_after, bonds.at(index).begin().index) << c.name;
        EXPECT_EQ(c.end_after, bonds.at(index).end().index) << c.name;
    }
}

TEST(AttachmentGroups, MergingPartOfAGroupCopiesNeitherGroupNorBonds)
{
    MoleculeAttachmentGroups sourceGroups;
    MoleculeHapticBonds sourceBonds;
    const int whole = sourceGroups.addGroup();
    sourceGroups.group(whole).setAtoms({0, 1});
    const int split = sourceGroups.addGroup();
    // Atom 3 has no counterpart in the target, so this group is not copied although atom 2 has
    // one. The bond that refers to it is not copied either.
    sourceGroups.group(split).setAtoms({2, 3});
    sourceGroups.group(split).setAnchorAtom(2);
    sourceGroups.addGroup(); // empty: not copied
    sourceBonds.add(HapticBond::Endpoint::forAtom(4), HapticBond::Endpoint::forGroup(whole), 1009);
    sourceBonds.add(HapticBond::Endpoint::forAtom(4), HapticBond::Endpoint::forGroup(split), 1009);

    MoleculeAttachmentGroups groups;
    MoleculeHapticBonds bonds;
    // The target already has a group at index 0, so the copied one gets index 1. The group mapping
    // shows the shift.
    groups.addGroup();
    Array<int> atomMapping = arrayOf({10, 11, 12, -1, 14});
    Array<int> groupMapping;
    groups.mergeWithSubmolecule(sourceGroups, atomMapping, groupMapping);
    EXPECT_EQ((std::vector<int>{1, -1, -1}), values(groupMapping));
    EXPECT_EQ((std::vector<int>{10, 11}), groups.group(1).atoms());
    EXPECT_EQ(2, groups.groupCount());

    // Needs the group mapping filled just above. The bond to source group 0 now refers to group 1,
    // and its atom 4 becomes 14.
    bonds.mergeWithSubmolecule(sourceBonds, atomMapping, groupMapping);
    ASSERT_EQ(1, bonds.count());
    const HapticBond& bond = bonds.at(bonds.begin());
    EXPECT_EQ(14, bond.begin().index);
    EXPECT_TRUE(bond.referencesGroup(1));
    EXPECT_EQ(1009, bond.type());

    // A bond to a group that no longer exists adds no connectivity set.
    MoleculeHapticBonds dangling;
    dangling.add(HapticBond::Endpoint::forAtom(4), HapticBond::Endpoint::forGroup(5), 1010);
    MoleculeHapticBonds::ConnectivitySets sets;
    dangling.collectConnectivitySets(groups, sets);
    EXPECT_TRUE(sets.empty());
}

TEST(TGroups, BaseStructureSkipsLeavingGroups)
{
    TGroup group;
    // Without a fragment there is nothing to derive, and the result is null.
    EXPECT_EQ(nullptr, group.getBaseStructure());
    group.fragment = std::make_unique<ToyMolecule>();
    BaseMolecule& fragment = *group.fragment;
    for (int element : {7, 6, 6, 8, 1, 8})
        fragment.addAtom(element);
    // Links the six atoms into a chain with five bonds, so the number of bonds left shows where it
    // was cut.
    for (int i = 0; i + 1 < 6; i++)
        fragment.addBond(i, i + 1, 1);
    struct Part
    {
        const char* className;
        std::vector<int> atoms;
    };
    // Atoms 4 and 5 belong to leaving groups, written once in capitals and once in small letters.
    // Taking them away leaves the atoms 0 to 3 and the three bonds between them.
    const Part parts[] = {{"LGRP", {4}}, {"AA", {0, 1, 2, 3}}, {"lgrp", {5}}};
    for (const Part& part : parts)
    {
        Superatom& sup = static_cast<Superatom&>(fragment.sgroups.getSGroup(fragment.sgroups.addSGroup(2)));
        sup.class_name.readString(part.className, true);
        for (int atom : part.atoms)
            sup.atoms.push(atom);
    }
    std::unique_ptr<BaseMolecule> base = group.getBaseStructure();
    ASSERT_NE(nullptr, base);
    EXPECT_EQ(4, base->vertexCount());
    EXPECT_EQ(3, base->edgeCount());

    // Ties on every count: the class of the second template decides.
    TGroup other;
    other.fragment = group.fragment->neu();
    other.fragment->clone(*group.fragment, nullptr, nullptr);
    other.template_class.readString("AA", true);
    EXPECT_EQ(1, TGroup::cmp(group, other));
    EXPECT_EQ(-1, TGroup::cmp(other, group));
    // The class alone made the result 1. With an alias on the second template the sign turns
    // round, so the alias is compared before the class.
    other.alias.readString("Ala", true);
    EXPECT_LT(TGroup::cmp(group, other), 0) << "the shorter alias first";
}
