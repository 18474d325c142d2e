/*
 * Checks how a molecule's S-groups are searched, ordered below their parents, arranged as a tree
 * and kept in step when atoms, bonds or groups are removed or merged. Small helpers fill and read
 * arrays, so that results compare as plain vectors and errors as message texts. The search and
 * ordering tests expect pool indices, which count from 0 because the groups go into an empty
 * container in a fixed order. The removal tests call single protected steps on one group with a
 * mapping in which -1 marks what goes, and compare the edit revision before and after.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "base/tree.h"
#include "molecule/molecule_sgroups.h"
#include "molecule/sgroup.h"
#include "toy_molecule.h"

using namespace velmor;

namespace
{
    // Opens the protected S-group upkeep of BaseMolecule to the tests.
    class UpkeepMolecule : public ToyMolecule
    {
    public:
        using BaseMolecule::_checkSgroupHierarchy;
        using BaseMolecule::_mergeSGroupWithSubmolecule;
        using BaseMolecule::_removeAtomsFromMultipleGroup;
        using BaseMolecule::_removeAtomsFromSGroup;
        using BaseMolecule::_removeAtomsFromSuperatom;
        using BaseMolecule::_removeBondsFromSGroup;
        using BaseMolecule::_removeBondsFromSuperatom;
    };

    // Turns the outcome of an action into a text, so that a test compares one string whether or
    // not something was thrown. If the action returns normally the fixed text below comes back,
    // and a missing error then shows up as a mismatch. An exception of another class passes
    // through to the test framework.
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

    // Copies the elements into a vector, which gtest can compare and print. For an empty array
    // both iterators are the same pointer, so the result is an empty vector.
    std::vector<int> values(const Array<int>& a)
    {
        return std::vector<int>(a.ptr(), a.ptr() + a.size());
    }

    // Replaces the content: without the clear, a second call on the same array would append to the
    // first list.
    void assign(Array<int>& a, const std::vector<int>& v)
    {
        a.clear();
        for (int x : v)
            a.push(x);
    }

    void setText(Array<char>& field, const char* text)
    {
        field.readString(text, true);
    }

    // A chain of n carbons, bond i joining atoms i and i + 1.
    void buildChain(ToyMolecule& mol, int n)
    {
        for (int i = 0; i < n; i++)
            mol.addAtom(6);
        for (int i = 0; i + 1 < n; i++)
            mol.addBond(i, i + 1, 1);
    }

    // Removal mapping over count entries: -1 for the listed indices, the index otherwise.
    Array<int> removal(int count, const std::vector<int>& removed)
    {
        // Starts as the identity and then overwrites the removed entries: removal(5, {2}) gives 0,
        // 1, -1, 3, 4. The surviving indices are not closed up, so the tests expect the old
        // numbers in the groups afterwards. Each removed index must be below count, because it is
        // used directly as a position.
        Array<int> mapping;
        for (int i = 0; i < count; i++)
            mapping.push(i);
        for (int r : removed)
            mapping[r] = -1;
        return mapping;
    }

    // Writes a node as its label and, if it has children, their texts in parentheses, calling
    // itself for each child. A root -1 with the leaves 0 and 1 becomes "-1(0,1)", so one string
    // compare covers both labels and shape.
    std::string treeText(const Tree& node)
    {
        std::string text = std::to_string(node.label());
        if (node.childCount() == 0)
            return text;
        text += "(";
        for (int i = 0; i < node.childCount(); i++)
            text += (i > 0 ? "," : "") + treeText(node.child(i));
        return text + ")";
    }

    // Groups for the search conditions:
    //   0 SUP class "AA", label "Ala", contracted, parentheses, atoms 0 1
    //   1 DAT name "MyName", data "Some Data", detached, absolute, tag 'x', atoms 3 5, cbonds 2, bonds 7
    //   2 DAT name "other", attached, relative, atoms 5
    //   3 GEN id 7, atoms 3 4 5
    //   4 SRU id 3, label "n", atoms 1 2
    //   5 SUP class "LGRP", expanded, parent id 7
    void buildSearchGroups(MoleculeSGroups& groups)
    {
        // The cast relies on addSGroup creating the class that belongs to the type: a Superatom
        // for SUP, a DataSGroup for DAT. The index it returns is the one the expected lists use,
        // so the order of the blocks in this function must stay as it is.
        Superatom& aa = static_cast<Superatom&>(groups.getSGroup(groups.addSGroup(SGroup::SG_TYPE_SUP)));
        setText(aa.class_name, "AA");
        setText(aa.label, "Ala");
        aa.display_option.set(1);
        aa.bracket_style.set(1);
        assign(aa.atoms, {0, 1});

        DataSGroup& named = static_cast<DataSGroup&>(groups.getSGroup(groups.addSGroup(SGroup::SG_TYPE_DAT)));
        setText(named.field_name, "MyName");
        setText(named.field_data, "Some Data");
        setText(named.field_type, "T");
        setText(named.field_info, "desc");
        setText(named.query_type, "QC");
        setText(named.query_op, "=");
        named.detached = true;
        named.tag.set('x');
        assign(named.atoms, {3, 5});
        // The two bond lists differ, 2 here and 7 in bonds, so that a search by bond shows which
        // of them is read for a data group.
        assign(named.cbonds, {2});
        assign(named.bonds, {7});

        DataSGroup& other = static_cast<DataSGroup&>(groups.getSGroup(groups.addSGroup(SGroup::SG_TYPE_DAT)));
        setText(other.field_name, "other");
        // Only the relative flag is set. The group keeps its default for detached and tag, and
        // that is why the searches for "attached" and for a blank tag find it.
        other.relative = true;
        assign(other.atoms, {5});

        SGroup& generic = groups.getSGroup(groups.addSGroup(SGroup::SG_TYPE_GEN));
        // This id is the link target of the last group: a search for parent 7 yields group 5, and
        // a search for child 5 yields this group, index 3.
        generic.id = 7;
        assign(generic.atoms, {3, 4, 5});

        SGroup& unit = groups.getSGroup(groups.addSGroup(SGroup::SG_TYPE_SRU));
        unit.id = 3;
        setText(unit.label, "n");
        assign(unit.atoms, {1, 2});

        Superatom& leaving = static_cast<Superatom&>(groups.getSGroup(groups.addSGroup(SGroup::SG_TYPE_SUP)));
        setText(leaving.class_name, "LGRP");
        // Zero is an explicit value here. The other groups except the first keep the default, so a
        // search for display option 0 finds this group alone.
        leaving.display_option.set(0);
        // The parent is named by id only, so finding it means looking for the group whose id is 7,
        // not the group at pool index 7.
        leaving.parent_id.set(7);
    }
}

// ---------------------------------------------------------------- search

TEST(SGroupSearch, FindsGroupsByCondition)
{
    struct Case
    {
        const char* property;
        const char* value;
        std::vector<int> expected;
    };
    // Text conditions match a part of the field without regard to case: "AL" finds the label
    // "Ala", and "E" finds both "MyName" and "other". A tag has to match as a whole, so "xy" finds
    // nothing although group 1 has the tag 'x'. A list of atoms must be contained completely and
    // in any order: 5 and 3 are both in {3, 5} and {3, 4, 5}, while 3 and 9 are together in no
    // group. An empty list excludes no group.
    const Case cases[] = {
        {"sg_type", "sup", {0, 5}},
        {"SG_TYPE", "XYZ", {3}}, // a name of no type reads as the generic type
        {"SG_TYPE", nullptr, {3}},
        {"SG_CLASS", "aa", {0}},
        {"SG_CLASS", "name", {}}, // data groups have no class
        {"SG_LABEL", "AL", {0}},
        {"SG_LABEL", "n", {4}},
        {"SG_DISPLAY_OPTION", "1", {0}},
        {"SG_DISPLAY_OPTION", "0", {5}},
        {"SG_BRACKET_STYLE", "1", {0}},
        {"SG_BRACKET_STYLE", "0", {1, 2, 3, 4, 5}},
        {"SG_DATA", "data", {1}},
        {"SG_DATA_NAME", "name", {1}},
        {"SG_DATA_NAME", "E", {1, 2}},
        {"SG_DATA_TYPE", "t", {1}},
        {"SG_DATA_DESCRIPTION", "DESC", {1}},
        {"SG_DATA_DISPLAY", "DETACHED", {1}},
        {"SG_DATA_DISPLAY", "attached", {2}},
        {"SG_DATA_DISPLAY", "sideways", {}},
        {"SG_DATA_LOCATION", "relative", {2}},
        {"SG_DATA_LOCATION", "Absolute", {1}},
        {"SG_DATA_TAG", "x", {1}},
        {"SG_DATA_TAG", "xy", {}},
        {"SG_DATA_TAG", " ", {2}}, // the blank tag of a data group without one
        {"SG_QUERY_CODE", "qc", {1}},
        {"SG_QUERY_OPER", "=", {1}},
        {"SG_PARENT", "7", {5}},
        {"SG_CHILD", "5", {3}},  // the parent (id 7) of group 5
        {"SG_CHILD", "0", {}},   // group 0 has no parent
        {"SG_CHILD", "42", {}},  // no such group
        {"SG_ATOMS", "5,3", {1, 3}},
        {"SG_ATOMS", "3 5", {1, 3}},
        {"SG_ATOMS", "1", {0, 4}},
        {"SG_ATOMS", "", {0, 1, 2, 3, 4, 5}},
        {"SG_ATOMS", "3,9", {}},
        {"SG_BONDS", "2", {1}}, // a data group's cbonds
        {"SG_BONDS", "7", {}},  // not its crossing bonds
    };
    MoleculeSGroups groups;
    buildSearchGroups(groups);
    for (const Case& c : cases)
    {
        Array<int> result;
        result.push(99); // the named form empties the result first
        groups.findSGroups(c.property, c.value, result);
        // Streaming a null character pointer is undefined behaviour, so the case with a null value
        // prints a substitute.
        EXPECT_EQ(c.expected, values(result)) << c.property << " " << (c.value != nullptr ? c.value : "(null)");
    }
}

// The forms that take a property code leave the earlier content in place. After the 99, the type
// search adds 0 and 5, the label search adds 4 and the atom search adds 3. The result follows the
// order of the calls and is not sorted, and a caller that wants a fresh list has to clear it.
TEST(SGroupSearch, CodedFormsAppend)
{
    MoleculeSGroups groups;
    buildSearchGroups(groups);
    Array<int> result;
    result.push(99);
    groups.findSGroups(MoleculeSGroups::SG_TYPE, SGroup::SG_TYPE_SUP, result);
    groups.findSGroups(MoleculeSGroups::SG_LABEL, "n", result);
    Array<int> atoms;
    assign(atoms, {4});
    groups.findSGroups(MoleculeSGroups::SG_ATOMS, atoms, result);
    EXPECT_EQ((std::vector<int>{99, 0, 5, 4, 3}), values(result));
}

// Each action runs against the full set of search groups and the whole message is compared. The
// number at the end of the property messages is the property code: 1 for the type, 2 for the class
// and 3 for the label.
TEST(SGroupSearch, Errors)
{
    struct Case
    {
        const char* name;
        std::function<void(MoleculeSGroups&, Array<int>&)> action;
        std::string expected;
    };
    const Case cases[] = {
        {"unknown property", [](MoleculeSGroups& g, Array<int>& r) { g.findSGroups("SG_COLOUR", "red", r); },
         "molecule sgroups: unsupported condition property: SG_COLOUR"},
        {"integer property with a text", [](MoleculeSGroups& g, Array<int>& r) { g.findSGroups("SG_PARENT", "abc", r); },
         "scanner: readInt(): error parsing "},
        {"list with an empty entry", [](MoleculeSGroups& g, Array<int>& r) { g.findSGroups("SG_ATOMS", "1,,2", r); },
         "scanner: readInt(): error parsing "},
        {"text property in the integer form",
         [](MoleculeSGroups& g, Array<int>& r) { g.findSGroups(MoleculeSGroups::SG_CLASS, 1, r); },
         "molecule sgroups: Unknown or incomaptible value Sgroup property: 2"},
        {"integer property in the text form",
         [](MoleculeSGroups& g, Array<int>& r) { g.findSGroups(MoleculeSGroups::SG_TYPE, "x", r); },
         "molecule sgroups: Unknown or incomaptible value Sgroup property: 1"},
        {"text property in the list form",
         [](MoleculeSGroups& g, Array<int>& r) {
             // Stays empty, because the expected error depends on the property code and not on the
             // list.
             Array<int> list;
             g.findSGroups(MoleculeSGroups::SG_LABEL, list, r);
         },
         "molecule sgroups: Unknown or incomaptible value Sgroup property: 3"},
        {"child of a group whose parent id is unset",
         [](MoleculeSGroups& g, Array<int>& r) {
             // A default Nullable holds no value, which differs from a stored parent id of 0:
             // reading it throws, while 0 simply means that there is no parent.
             g.getSGroup(0).parent_id = Nullable<int>();
             g.findSGroups("SG_CHILD", "0", r);
         },
         "Nullable: \"<Undefined>\" variable was not set"},
    };
    for (const Case& c : cases)
    {
        // Built anew for every case, because one of the actions changes the parent id of group 0.
        MoleculeSGroups groups;
        buildSearchGroups(groups);
        Array<int> result;
        EXPECT_EQ(c.expected, errorOf([&] { c.action(groups, result); })) << c.name;
    }
}

TEST(SGroupSearch, ParsesConditions)
{
    // The outputs start at -1, so the 0 expected for value after the first call shows that
    // parseCondition writes it even when the condition is a list.
    int code = -1, kind = -1, value = -1;
    Array<int> list;
    // Blanks and commas both separate entries, and a leading blank is skipped: " 1, 2 3" gives 1,
    // 2, 3.
    MoleculeSGroups::parseCondition("sg_atoms", " 1, 2 3", code, kind, value, list);
    EXPECT_EQ(MoleculeSGroups::SG_ATOMS, code);
    EXPECT_EQ(MoleculeSGroups::PROPERTY_INT_ARRAY, kind);
    EXPECT_EQ(0, value);
    EXPECT_EQ((std::vector<int>{1, 2, 3}), values(list));

    MoleculeSGroups::parseCondition("SG_TYPE", "mul", code, kind, value, list);
    EXPECT_EQ(MoleculeSGroups::SG_TYPE, code);
    EXPECT_EQ(MoleculeSGroups::PROPERTY_INT, kind);
    EXPECT_EQ(SGroup::SG_TYPE_MUL, value);

    // The data property keeps its condition as text even if it looks like a number. The kind is
    // the string one, and value goes back to 0 from the type code that the previous call stored.
    MoleculeSGroups::parseCondition("SG_DATA", "-5", code, kind, value, list);
    EXPECT_EQ(MoleculeSGroups::PROPERTY_STRING, kind);
    EXPECT_EQ(0, value);

    // The same text under an integer property is parsed, sign included, and gives -5.
    MoleculeSGroups::parseCondition("SG_PARENT", "-5", code, kind, value, list);
    EXPECT_EQ(-5, value);
}

// ---------------------------------------------------------------- hierarchy and ordering

namespace
{
    // The links of one group as a literal. Index and id can both be given and may disagree, which
    // lets a case show which of them decides.
    struct GroupLinks
    {
        int id;
        int parentIndex; // -1: none
        int parentId;    // 0: none
    };

    // A comparable copy of one SGroupInfo, with the group's pool index in place of the reference.
    // Numbers count from 1 in output order, so a parentNumber of 0 stands for no parent.
    struct Ordered
    {
        int index;
        int number;
        int parentNumber;
        bool operator==(const Ordered& o) const
        {
            return index == o.index && number == o.number && parentNumber == o.parentNumber;
        }
    };

    // Lets gtest print a mismatch in readable form, as in {2 #3 ^2} for pool index 2, number 3,
    // parent number 2. It has to stay in the namespace of Ordered to be found by
    // argument-dependent lookup.
    std::ostream& operator<<(std::ostream& out, const Ordered& o)
    {
        return out << "{" << o.index << " #" << o.number << " ^" << o.parentNumber << "}";
    }

    // In an empty container the k-th entry gets pool index k, which the parent indices in the
    // tables rely on. A link may name a group that is added later, since it is only stored here.
    void addGroups(MoleculeSGroups& groups, const std::vector<GroupLinks>& links)
    {
        for (const GroupLinks& link : links)
        {
            SGroup& group = groups.getSGroup(groups.addSGroup(SGroup::SG_TYPE_GEN));
            group.id = link.id;
            group.parent_index.set(link.parentIndex);
            group.parent_id.set(link.parentId);
        }
    }

    // An info holds a reference and no index, so the index is found by comparing addresses over
    // the whole pool. That costs a full pass for each entry, which is fine for the small tables
    // that use it.
    std::vector<Ordered> ordered(MoleculeSGroups& groups)
    {
        std::vector<Ordered> result;
        for (const SGroupInfo& info : groups.getOrderedSGroups())
        {
            int index = -1;
            for (int i = groups.begin(); i != groups.end(); i = groups.next(i))
                if (&groups.getSGroup(i) == &info.sgroup)
                    index = i;
            result.push_back({index, info.number, info.parent_number});
        }
        return result;
    }
}

TEST(SGroupOrdering, ParentsComeFirst)
{
    struct Case
    {
        const char* name;
        std::vector<GroupLinks> groups;
        std::vector<Ordered> expected;
    };
    // In the second case group 0 names index 3 as its parent. Groups 1, 2 and 3 therefore take the
    // numbers 1 to 3, and group 0 follows as number 4 with parent number 3. In the case with both
    // links, id 5 would lead to group 0, but index 1 decides and the parent number is 2. For the
    // ambiguous id, 2 read as a 1-based position would be pool index 1; that reading is not used,
    // and the group ends up without a parent.
    const Case cases[] = {
        {"no parents keep index order", {{0, -1, 0}, {0, -1, 0}}, {{0, 1, 0}, {1, 2, 0}}},
        {"child before its parent by index", {{0, 3, 0}, {0, -1, 0}, {0, -1, 0}, {0, -1, 0}},
         {{1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {0, 4, 3}}},
        {"parent by id", {{5, -1, 0}, {6, -1, 5}}, {{0, 1, 0}, {1, 2, 1}}},
        {"parent index wins over parent id", {{5, -1, 0}, {6, -1, 0}, {0, 1, 5}}, {{0, 1, 0}, {1, 2, 0}, {2, 3, 2}}},
        // Ids 1, 2, 2: id 2 is ambiguous, and the group at pool index 1 has an id of its own.
        {"ambiguous parent id", {{1, -1, 0}, {2, -1, 0}, {2, -1, 0}, {0, -1, 2}},
         {{0, 1, 0}, {1, 2, 0}, {2, 3, 0}, {3, 4, 0}}},
        // Without ids a parent id is read as a 1-based pool index.
        {"parent id as pool index", {{0, -1, 0}, {0, -1, 1}}, {{0, 1, 0}, {1, 2, 1}}},
        {"grandchildren last", {{0, 1, 0}, {0, 2, 0}, {0, -1, 0}}, {{2, 1, 0}, {1, 2, 1}, {0, 3, 2}}},
    };
    for (const Case& c : cases)
    {
        MoleculeSGroups groups;
        addGroups(groups, c.groups);
        EXPECT_EQ(c.expected, ordered(groups)) << c.name;
    }
}

TEST(SGroupOrdering, CycleIsRefused)
{
    struct Case
    {
        const char* name;
        std::vector<GroupLinks> groups;
    };
    // The ids in the third case lead from 1 to 3 to 2 and back to 1. In the last case group 0 is
    // not on the loop itself, but its parent chain runs into the one between groups 1 and 2, so no
    // order with parents first exists for it either.
    const Case cases[] = {
        {"two groups naming each other by index", {{0, 1, 0}, {0, 0, 0}}},
        {"a group that is its own parent", {{0, -1, 0}, {0, 1, 0}}},
        {"a loop through ids", {{1, -1, 3}, {2, -1, 1}, {3, -1, 2}}},
        {"a loop above a child", {{0, 1, 0}, {0, 2, 0}, {0, 1, 0}}},
    };
    for (const Case& c : cases)
    {
        MoleculeSGroups groups;
        addGroups(groups, c.groups);
        EXPECT_EQ("molecule sgroups: SGroup parent hierarchy contains a cycle",
                  errorOf([&] { groups.getOrderedSGroups(); }))
            << c.name;
    }
}

TEST(SGroupOrdering, DeepChainNeedsNoRecursion)
{
    // Group i is the child of group i + 1: the order is the pool order reversed.
    const int n = 20000;
    std::vector<GroupLinks> links;
    // Each group except the last names its successor, so the only group without a parent is the
    // one at index n - 1.
    for (int i = 0; i < n; i++)
        links.push_back({0, i + 1 < n ? i + 1 : -1, 0});
    MoleculeSGroups groups;
    addGroups(groups, links);
    const std::vector<SGroupInfo> list = groups.getOrderedSGroups();
    // Stops the test on a wrong size, because front and back of an empty vector are undefined.
    ASSERT_EQ(static_cast<size_t>(n), list.size());
    EXPECT_EQ(&groups.getSGroup(n - 1), &list.front().sgroup);
    EXPECT_EQ(&groups.getSGroup(0), &list.back().sgroup);
    // Group 0 comes out last as number 20000, and its parent, group 1, is the entry before it with
    // number 19999.
    EXPECT_EQ(n - 1, list.back().parent_number);

    Array<int> atoms;
    // Only the topmost group holds an atom, so getting the 7 from group 0 means that the walk went
    // through all 19999 ancestors.
    groups.getSGroup(n - 1).atoms.push(7);
    EXPECT_TRUE(groups.getParentAtoms(0, atoms));
    EXPECT_EQ((std::vector<int>{7}), values(atoms));
}

// Collects the atoms of all ancestors of group 0, the outermost first and without the atoms of
// group 0 itself. With a parent at index 1 and a grandparent at index 2 the result is 20, 10.
// Without a parent the call returns false and the list stays empty.
TEST(SGroupHierarchy, ParentAtomsOutermostFirst)
{
    struct Case
    {
        const char* name;
        std::vector<GroupLinks> groups; // the query is group 0; group k holds atom 10 * k
        bool found;
        std::vector<int> atoms;
    };
    const Case cases[] = {
        {"no parent", {{0, -1, 0}}, false, {}},
        {"parent and grandparent", {{0, 1, 0}, {0, 2, 0}, {0, -1, 0}}, true, {20, 10}},
        // parent index 5 names no group: the parent id 2 is looked up instead.
        {"parent found by id", {{0, 5, 2}, {1, -1, 0}, {2, -1, 0}}, true, {20}},
        // A parent id of 0 means no parent, even though groups with id 0 exist.
        {"stale parent index and no parent id", {{0, 5, 0}, {0, -1, 0}}, false, {}},
        {"parent id of no group", {{0, 5, 9}, {0, -1, 0}}, false, {}},
    };
    for (const Case& c : cases)
    {
        MoleculeSGroups groups;
        addGroups(groups, c.groups);
        for (int k = 0; k < static_cast<int>(c.groups.size()); k++)
            groups.getSGroup(k).atoms.push(10 * k);
        Array<int> atoms;
        EXPECT_EQ(c.found, groups.getParentAtoms(0, atoms)) << c.name;
        EXPECT_EQ(c.atoms, values(atoms)) << c.name;
    }

    // Group 0 leads into a loop between groups 1 and 2, which is reported as an error instead of
    // being followed endlessly.
    MoleculeSGroups looped;
    addGroups(looped, {{0, 1, 0}, {0, 2, 0}, {0, 1, 0}});
    Array<int> atoms;
    EXPECT_EQ("molecule sgroups: SGroup parent hierarchy contains a cycle",
              errorOf([&] { looped.getParentAtoms(0, atoms); }));
}

TEST(SGroupHierarchy, Tree)
{
    struct Case
    {
        const char* name;
        int rootLabel;
        std::vector<GroupLinks> groups;
        std::string expected;
    };
    // In the second case group 1 belongs to group 2, and group 2 belongs to group 0. Label 2 shows
    // up twice: as a leaf under 0, and directly under the root, where it carries the 1. With a
    // root labelled 100, the groups hang below a node labelled -1 that is added under it.
    const Case cases[] = {
        {"roots under the root labelled -1", -1, {{0, -1, 0}, {0, -1, 0}}, "-1(0,1)"},
        {"a parent later in index order gets a second node", -1, {{0, -1, 0}, {0, 2, 0}, {0, 0, 0}}, "-1(0(2),2(1))"},
        {"another root label", 100, {{0, -1, 0}, {0, 0, 0}}, "100(-1(0(1)))"},
    };
    for (const Case& c : cases)
    {
        MoleculeSGroups groups;
        addGroups(groups, c.groups);
        Tree tree(c.rootLabel);
        groups.buildTree(tree);
        EXPECT_EQ(c.expected, treeText(tree)) << c.name;
    }
}

// ---------------------------------------------------------------- upkeep on removal and merge

TEST(SGroupUpkeep, RemovingAtomsFromGroups)
{
    // Chain 0-1-2-3-4, bonds 0..3; atom 2 goes (bonds 1 and 2 touch it).
    UpkeepMolecule mol;
    buildChain(mol, 5);
    Array<int> mapping = removal(5, {2});

    // This reference and the two below are still used after more groups were added, which relies
    // on the pool not moving its groups when it grows.
    SGroup& generic = mol.sgroups.getSGroup(mol.sgroups.addSGroup(SGroup::SG_TYPE_GEN));
    assign(generic.atoms, {1, 2, 3});
    // Both bonds end at atom 2, so the list becomes empty although the atoms 1 and 3 remain in the
    // group.
    assign(generic.bonds, {1, 2});
    DataSGroup& data = static_cast<DataSGroup&>(mol.sgroups.getSGroup(mol.sgroups.addSGroup(SGroup::SG_TYPE_DAT)));
    assign(data.atoms, {2, 4});
    assign(data.cbonds, {0, 2});
    assign(data.bonds, {3, 1});
    MultipleGroup& multiple = static_cast<MultipleGroup&>(mol.sgroups.getSGroup(mol.sgroups.addSGroup(SGroup::SG_TYPE_MUL)));
    assign(multiple.atoms, {0, 1, 2, 3});
    // Filtering keeps the order of the survivors: 2, 0, 1 without 2 gives 0, 1. The multiplier is
    // not recalculated and stays 2.
    assign(multiple.parent_atoms, {2, 0, 1});
    multiple.multiplier.set(2);

    int revision = mol.getEditRevision();
    mol._removeAtomsFromSGroup(generic, mapping);
    EXPECT_GT(mol.getEditRevision(), revision);
    EXPECT_EQ((std::vector<int>{1, 3}), values(generic.atoms));
    EXPECT_EQ((std::vector<int>{}), values(generic.bonds));

    // Both bond lists of a data group lose the bonds at the removed atom.
    mol._removeAtomsFromSGroup(data, mapping);
    EXPECT_EQ((std::vector<int>{4}), values(data.atoms));
    EXPECT_EQ((std::vector<int>{0}), values(data.cbonds));
    EXPECT_EQ((std::vector<int>{3}), values(data.bonds));

    // Read again, because the calls above have already raised the revision and an old value would
    // make the next check meaningless.
    revision = mol.getEditRevision();
    mol._removeAtomsFromMultipleGroup(multiple, mapping);
    EXPECT_GT(mol.getEditRevision(), revision);
    EXPECT_EQ((std::vector<int>{0, 1}), values(multiple.parent_atoms));
    EXPECT_EQ(2, multiple.multiplier.get());
}

TEST(SGroupUpkeep, RemovingAtomsFromSuperatom)
{
    UpkeepMolecule mol;
    buildChain(mol, 5);
    Superatom& group = static_cast<Superatom&>(mol.sgroups.getSGroup(mol.sgroups.addSGroup(SGroup::SG_TYPE_SUP)));
    assign(group.atoms, {1, 2, 3});
    // Three points cover three outcomes. This one loses its own atom 3 and is deleted. The second
    // keeps atom 1 but loses its leaving atom 4, which becomes -1. The third touches neither
    // removed atom and stays as it is.
    const int lost = group.attachment_points.add();
    group.attachment_points.at(lost).atom = 3;
    group.attachment_points.at(lost).leaving_atom = 4;
    const int kept = group.attachment_points.add();
    group.attachment_points.at(kept).atom = 1;
    group.attachment_points.at(kept).leaving_atom = 4;
    const int untouched = group.attachment_points.add();
    group.attachment_points.at(untouched).atom = 2;
    group.attachment_points.at(untouched).leaving_atom = 0;
    group.bond_vectors.push(Superatom::_BondVector{0, Vec2f(1, 0)});
    group.bond_vectors.push(Superatom::_BondVector{3, Vec2f(0, 1)});

    // Atom 3 (an attachment atom) and atom 4 (a leaving atom) go; bonds 2 and 3 touch them.
    Array<int> mapping = removal(5, {3, 4});
    // The general step for atoms and bonds runs first, and the superatom step follows. The
    // revision is taken between them, so the check below measures the second step alone.
    mol._removeAtomsFromSGroup(group, mapping);
    const int revision = mol.getEditRevision();
    mol._removeAtomsFromSuperatom(group, mapping);
    EXPECT_GT(mol.getEditRevision(), revision);

    EXPECT_FALSE(group.attachment_points.hasElement(lost));
    ASSERT_TRUE(group.attachment_points.hasElement(kept));
    EXPECT_EQ(1, group.attachment_points.at(kept).atom);
    EXPECT_EQ(-1, group.attachment_points.at(kept).leaving_atom);
    EXPECT_EQ(0, group.attachment_points.at(untouched).leaving_atom);
    // Bond 0 joins atoms 0 and 1 and keeps its vector. Bond 3 joins the removed atoms 3 and 4, so
    // its vector goes.
    ASSERT_EQ(1, group.bond_vectors.size());
    EXPECT_EQ(0, group.bond_vectors[0].bond);
}

TEST(SGroupUpkeep, RemovingBonds)
{
    UpkeepMolecule mol;
    buildChain(mol, 5);
    // This mapping runs over bonds: a chain of five atoms has four of them, and the result is 0,
    // -1, -1, 3.
    Array<int> mapping = removal(4, {1, 2});

    SGroup& generic = mol.sgroups.getSGroup(mol.sgroups.addSGroup(SGroup::SG_TYPE_GEN));
    assign(generic.atoms, {1, 2});
    assign(generic.bonds, {2, 1});
    DataSGroup& data = static_cast<DataSGroup&>(mol.sgroups.getSGroup(mol.sgroups.addSGroup(SGroup::SG_TYPE_DAT)));
    assign(data.cbonds, {0, 1});
    assign(data.bonds, {2, 3});
    Superatom& superatom = static_cast<Superatom&>(mol.sgroups.getSGroup(mol.sgroups.addSGroup(SGroup::SG_TYPE_SUP)));
    superatom.bond_vectors.push(Superatom::_BondVector{1, Vec2f(1, 0)});
    superatom.bond_vectors.push(Superatom::_BondVector{3, Vec2f(0, 1)});

    int revision = mol.getEditRevision();
    mol._removeBondsFromSGroup(generic, mapping);
    EXPECT_GT(mol.getEditRevision(), revision);
    EXPECT_EQ((std::vector<int>{}), values(generic.bonds));
    // Removing bonds does not touch the atoms, even when no bond is left in the group.
    EXPECT_EQ((std::vector<int>{1, 2}), values(generic.atoms));

    mol._removeBondsFromSGroup(data, mapping);
    EXPECT_EQ((std::vector<int>{0}), values(data.cbonds));
    EXPECT_EQ((std::vector<int>{3}), values(data.bonds));

    revision = mol.getEditRevision();
    mol._removeBondsFromSuperatom(superatom, mapping);
    EXPECT_GT(mol.getEditRevision(), revision);
    ASSERT_EQ(1, superatom.bond_vectors.size());
    EXPECT_EQ(3, superatom.bond_vectors[0].bond);

    // Through the molecule: a group whose bonds all went stays.
    UpkeepMolecule whole;
    buildChain(whole, 3);
    SGroup& group = whole.sgroups.getSGroup(whole.sgroups.addSGroup(SGroup::SG_TYPE_GEN));
    assign(group.atoms, {0, 1, 2});
    assign(group.bonds, {0, 1});
    Array<int> bonds;
    assign(bonds, {0, 1});
    whole.removeBonds(bonds);
    ASSERT_EQ(1, whole.sgroups.getSGroupCount());
    EXPECT_EQ(0, whole.sgroups.getSGroup(0).bonds.size());
}

TEST(SGroupUpkeep, RemovedGroupHandsItsChildrenToItsParent)
{
    UpkeepMolecule mol;
    buildChain(mol, 2);
    // Pool index 1 holds the group with id 4, whose parent has id 1. When it goes, its children
    // with ids 5 and 6 are moved to parent 1, while the group with id 7 keeps its parent 5. Read
    // in pool order, the remaining parent ids are 0, 1, 1, 5.
    const std::vector<GroupLinks> links = {{1, -1, 0}, {4, -1, 1}, {5, -1, 4}, {6, -1, 4}, {7, -1, 5}};
    addGroups(mol.sgroups, links);
    mol.removeSGroup(1);
    std::vector<int> parents;
    for (int i = mol.sgroups.begin(); i != mol.sgroups.end(); i = mol.sgroups.next(i))
        parents.push_back(mol.sgroups.getSGroup(i).parent_id.get());
    EXPECT_EQ((std::vector<int>{0, 1, 1, 5}), parents);
}

// The pool reuses a freed slot only for a group of the same class, also when the molecule
// removes the group.
TEST(SGroupUpkeep, ReuseOfFreedSlots)
{
    UpkeepMolecule mol;
    buildChain(mol, 2);
    const int data = mol.sgroups.addSGroup(SGroup::SG_TYPE_DAT);
    mol.removeSGroup(data);
    const int superatom = mol.sgroups.addSGroup(SGroup::SG_TYPE_SUP);
    // Slot 0 is free but belonged to a data group, so the superatom gets a new slot. The data
    // group added afterwards takes slot 0, and the end of the pool stays at 2.
    EXPECT_EQ(1, superatom);
    const int again = mol.sgroups.addSGroup("dat");
    EXPECT_EQ(data, again);
    EXPECT_EQ(2, mol.sgroups.getSGroupCount());
    EXPECT_EQ(2, mol.sgroups.end());
}

TEST(SGroupUpkeep, MergingOneGroup)
{
    // Source chain 0-1-2-3 (bonds 0, 1, 2); atoms 0 and 1 and bond 0 are copied.
    UpkeepMolecule source;
    buildChain(source, 4);
    UpkeepMolecule target;
    buildChain(target, 2);
    Array<int> mapping, bondMapping;
    // Position is the source index and content the target index. Source atoms 2 and 3 have no
    // counterpart, and the bond mapping has three entries because a chain of four atoms has three
    // bonds.
    assign(mapping, {0, 1, -1, -1});
    assign(bondMapping, {0, -1, -1});

    struct Case
    {
        const char* name;
        int type;
        std::vector<int> atoms;
        std::vector<int> bonds;
        bool unresolved;
        bool merged;
        std::vector<int> copiedAtoms;
        std::vector<int> copiedBonds;
    };
    // In the first case the atoms 0, 2, 1 lose the unmapped 2 and keep their order. The data group
    // has no mapped atom but is kept for its bond 0. An unresolved superatom is kept with neither,
    // whereas the generic group with nothing mapped makes the call return false.
    const Case cases[] = {
        {"mapped atoms and bonds", SGroup::SG_TYPE_GEN, {0, 2, 1}, {1, 0}, false, true, {0, 1}, {0}},
        {"nothing mapped", SGroup::SG_TYPE_GEN, {2, 3}, {2}, false, false, {}, {}},
        {"data group bonds are its cbonds", SGroup::SG_TYPE_DAT, {3}, {0}, false, true, {}, {0}},
        {"unresolved superatom", SGroup::SG_TYPE_SUP, {3}, {}, true, true, {}, {}},
    };
    for (const Case& c : cases)
    {
        SGroup& from = source.sgroups.getSGroup(source.sgroups.addSGroup(c.type));
        assign(from.atoms, c.atoms);
        // Goes through getBonds so that one table serves both layouts: a data group hands out its
        // cbonds, a generic group its bonds.
        assign(from.getBonds(), c.bonds);
        from.parent_id.set(3);
        // Left without a value to show that the merge carries over the unset state instead of
        // reading it, which would throw.
        from.subtype = Nullable<int>();
        if (c.unresolved)
            static_cast<Superatom&>(from).unresolved = true;
        SGroup& to = target.sgroups.getSGroup(target.sgroups.addSGroup(c.type));

        const int revision = target.getEditRevision();
        EXPECT_EQ(c.merged, target._mergeSGroupWithSubmolecule(to, from, source, mapping, bondMapping)) << c.name;
        // The revision has to change exactly when the merge reports success, so a refused group
        // leaves it alone. The parent id below is copied in either case.
        EXPECT_EQ(c.merged, target.getEditRevision() != revision) << c.name;
        EXPECT_EQ(c.copiedAtoms, values(to.atoms)) << c.name;
        EXPECT_EQ(c.copiedBonds, values(to.getBonds())) << c.name;
        EXPECT_EQ(3, to.parent_id.get()) << c.name;
        EXPECT_FALSE(to.subtype.hasValue()) << c.name;
        if (c.unresolved)
        {
            EXPECT_TRUE(static_cast<Superatom&>(to).unresolved) << c.name;
        }
    }

    // Through the molecule's merge the unresolved superatom arrives with its flag.
    UpkeepMolecule merged;
    buildChain(merged, 2);
    merged.mergeSGroupsWithSubmolecule(source, mapping, bondMapping);
    int unresolved = 0;
    for (int i = merged.sgroups.begin(); i != merged.sgroups.end(); i = merged.sgroups.next(i))
    {
        const SGroup& group = merged.sgroups.getSGroup(i);
        // The type check comes first because the cast is valid only for a superatom.
        if (group.type == SGroup::SG_TYPE_SUP && static_cast<const Superatom&>(group).unresolved)
            unresolved++;
    }
    EXPECT_EQ(1, unresolved);
    // The loop left four groups in the source. The one with atoms 2 and 3 has nothing mapped, so
    // three arrive.
    EXPECT_EQ(3, merged.sgroups.getSGroupCount()) << "the group with nothing mapped is dropped";

    // A bond kept while one of its atoms is dropped.
    Array<int> badBonds;
    // Source bond 1 joins atoms 1 and 2 and is mapped here, but atom 2 still maps to -1. The merge
    // reports this contradiction as an error.
    assign(badBonds, {0, 0, -1});
    SGroup& from = source.sgroups.getSGroup(source.sgroups.addSGroup(SGroup::SG_TYPE_GEN));
    assign(from.bonds, {1});
    SGroup& to = target.sgroups.getSGroup(target.sgroups.addSGroup(SGroup::SG_TYPE_GEN));
    EXPECT_EQ("molecule: internal: edge is not mapped",
              errorOf([&] { target._mergeSGroupWithSubmolecule(to, from, source, mapping, badBonds); }));
}
