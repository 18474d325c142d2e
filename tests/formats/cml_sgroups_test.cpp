// S-groups and R-group definitions in CML: what the reader makes of each attribute and
// nesting, and the writer's S-groups and R-groups read back.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cml_test_support.h"
#include "formats_test_support.h"
#include "molecule/sgroup.h"

using namespace velmor;
using namespace cml_test_support;

namespace
{
    // The ids a1 to a3 are what the atomRefs and patoms of the cases refer to; a9 is left out, so
    // a case can name an atom that is not there. There are no bonds.
    const std::string threeAtoms = "<atomArray><atom id=\"a1\" elementType=\"C\"/><atom id=\"a2\" elementType=\"C\"/>"
                                   "<atom id=\"a3\" elementType=\"O\"/></atomArray>";

    // The groups go behind the atom array and inside the same molecule element, so the atoms they
    // name have already been given.
    std::string withGroups(const std::string& groups)
    {
        return document(threeAtoms + groups);
    }

    // The groups in index order.
    SGroup& group(Molecule& mol, int n)
    {
        // n is a position, while the pool hands out indices, so the group is reached by stepping
        // from begin(). Nothing stops the walk at the end: n must be below the group count, which
        // is why cases with several groups assert the count first.
        int index = mol.sgroups.begin();
        for (int k = 0; k < n; k++)
            index = mol.sgroups.next(index);
        return mol.sgroups.getSGroup(index);
    }

    // The cast is unchecked, so this is valid only where the first group was read from a
    // DataSgroup role.
    DataSGroup& data(Molecule& mol)
    {
        return static_cast<DataSGroup&>(group(mol, 0));
    }

    // An array of size 0 holds no terminating zero, so it must not be read as a C string. An
    // absent attribute and an empty one therefore look the same to the checks.
    std::string text(const Array<char>& value)
    {
        return value.size() == 0 ? "" : value.ptr();
    }
}

// Each case loads its document into a new molecule and hands that to its own check, so indices and
// counts start afresh every time.
TEST(CmlSGroupsTest, ReadsTheGroupAttributes)
{
    const struct Case
    {
        const char* behaviour;
        std::string input;
        std::function<void(Molecule&)> check;
    } cases[] = {
        {"a data group with a name and no data",
         withGroups("<molecule role=\"DataSgroup\" atomRefs=\"a1\" fieldName=\"MP\"/>"),
         [](Molecule& m) {
             EXPECT_EQ(text(data(m).field_name), "MP");
             // Data that was not given reads as empty text and raises no error.
             EXPECT_EQ(text(data(m).field_data), "");
             EXPECT_EQ(data(m).atoms.size(), 1);
         }},
        {"a data group with data and no name",
         withGroups("<molecule role=\"DataSgroup\" fieldData=\"42\" fieldType=\"T\" queryType=\"mq\" queryOp=\"=\"/>"),
         [](Molecule& m) {
             EXPECT_EQ(text(data(m).field_data), "42");
             EXPECT_EQ(text(data(m).field_type), "T");
             EXPECT_EQ(text(data(m).query_type), "mq");
             EXPECT_EQ(text(data(m).query_op), "=");
         }},
        {"attached data", withGroups("<molecule role=\"DataSgroup\" dataDetached=\"false\"/>"),
         [](Molecule& m) { EXPECT_FALSE(data(m).detached); }},
        {"an unknown detached word keeps it detached", withGroups("<molecule role=\"DataSgroup\" dataDetached=\"maybe\"/>"),
         [](Molecule& m) { EXPECT_TRUE(data(m).detached); }},
        {"placement, units, displayed characters and the first tag character",
         withGroups("<molecule role=\"DataSgroup\" placement=\"Relative\" unitsDisplayed=\"yes\" displayedChars=\"5\" "
                    "tag=\"XYZ\" x=\"1.5\"/>"),
         [](Molecule& m) {
             EXPECT_TRUE(data(m).relative);
             EXPECT_TRUE(data(m).display_units);
             EXPECT_EQ(data(m).displayed_chars.get(), 5);
             // The attribute holds three characters, "XYZ", but the field holds one, so the rest
             // is dropped.
             EXPECT_EQ(data(m).tag.get(), 'X');
             // Asserted, not expected, because the next lines call get() on the position.
             ASSERT_TRUE(data(m).display_pos.hasValue());
             EXPECT_FLOAT_EQ(data(m).display_pos.get().x, 1.5f);
             // The input gives x alone. That is enough for a position to exist, and the missing y
             // counts as 0.
             EXPECT_FLOAT_EQ(data(m).display_pos.get().y, 0);
         }},
        {"four points are two brackets",
         withGroups("<molecule role=\"GenericSgroup\"><MBracket type=\"ROUND\"><MPoint x=\"1\" y=\"2\"/><MPoint x=\"3\" "
                    "y=\"4\"/><MPoint x=\"5\" y=\"6\"/><MPoint x=\"7\" y=\"8\"/></MBracket></molecule>"),
         [](Molecule& m) {
             SGroup& g = group(m, 0);
             // Points are taken in pairs: (1,2) and (3,4) make the first bracket, (5,6) and (7,8)
             // the second. So brackets[1][1] is the fourth point, with y 8. The size is asserted
             // because that index needs two brackets.
             ASSERT_EQ(g.brackets.size(), 2);
             EXPECT_FLOAT_EQ(g.brackets[1][1].y, 8);
             EXPECT_EQ(g.bracket_style.get(), 1);
         }},
        // A new group's style is square already, so a missing type leaves it so.
        {"a bracket without type keeps the default style",
         withGroups("<molecule role=\"GenericSgroup\"><MBracket><MPoint x=\"1\" y=\"2\"/><MPoint x=\"3\" y=\"4\"/>"
                    "</MBracket></molecule>"),
         [](Molecule& m) {
             EXPECT_EQ(group(m, 0).brackets.size(), 1);
             EXPECT_EQ(group(m, 0).bracket_style.get(), 0);
         }},
        {"a repeating unit with an unknown connection has none",
         withGroups("<molecule role=\"SruSgroup\" title=\"n\" connect=\"eu\"/>"),
         [](Molecule& m) {
             // The unchecked cast relies on the SruSgroup role in the input.
             RepeatingUnit& unit = static_cast<RepeatingUnit&>(group(m, 0));
             EXPECT_EQ(text(unit.label), "n");
             // The unknown word "eu" is no error; the connectivity stays unset, which differs from
             // holding some default value.
             EXPECT_FALSE(unit.connectivity.hasValue());
         }},
        {"a superatom's title is its name", withGroups("<molecule role=\"SuperatomSgroup\" title=\"Et\" atomRefs=\"a1 a2\"/>"),
         [](Molecule& m) {
             EXPECT_EQ(group(m, 0).type, SGroup::SG_TYPE_SUP);
             EXPECT_EQ(text(group(m, 0).label), "Et");
         }},
        {"a multiple group's multiplier and parent atoms",
         withGroups("<molecule role=\"MultipleSgroup\" title=\"3\" atomRefs=\"a1 a2\" patoms=\"a1\"/>"),
         [](Molecule& m) {
             MultipleGroup& multiple = static_cast<MultipleGroup&>(group(m, 0));
             // For this role the title is read as a number, where a superatom or a repeating unit
             // takes it as its label. A title that is no number is refused, as RefusesBadGroups
             // shows.
             EXPECT_EQ(multiple.multiplier.get(), 3);
             // The parent atoms come from patoms alone: one atom here, although atomRefs lists
             // two.
             EXPECT_EQ(multiple.parent_atoms.size(), 1);
         }},
        {"a copolymer is read with its nested unit",
         withGroups("<molecule role=\"CopolymerSgroup\" atomRefs=\"a1 a2\"><molecule role=\"SruSgroup\" atomRefs=\"a1\"/>"
                    "</molecule>"),
         [](Molecule& m) {
             ASSERT_EQ(m.sgroups.getSGroupCount(), 2);
             EXPECT_EQ(group(m, 0).type, SGroup::SG_TYPE_COP);
             // The outer group comes before its nested unit in index order, and parent_index holds
             // the pool index of the parent, hence the comparison with begin().
             EXPECT_EQ(group(m, 1).parent_index.get(), m.sgroups.begin());
         }},
        {"an unknown role is passed over with what it holds",
         withGroups("<molecule role=\"FancySgroup\"><molecule role=\"SruSgroup\"/></molecule>"),
         [](Molecule& m) { EXPECT_EQ(m.sgroups.getSGroupCount(), 0); }},
        {"two levels of nesting record each parent",
         withGroups("<molecule role=\"GenericSgroup\"><!-- c --><molecule role=\"GenericSgroup\">"
                    "<molecule role=\"DataSgroup\"/></molecule></molecule>"),
         [](Molecule& m) {
             ASSERT_EQ(m.sgroups.getSGroupCount(), 3);
             // A group at the top level has -1 for its parent.
             EXPECT_EQ(group(m, 0).parent_index.get(), -1);
             EXPECT_EQ(group(m, 1).parent_index.get(), m.sgroups.begin());
             // The innermost group points at the middle one, not at the outermost. The XML comment
             // between the elements must not disturb the nesting.
             EXPECT_EQ(group(m, 2).parent_index.get(), m.sgroups.next(m.sgroups.begin()));
         }},
        {"an R-group of two fragments",
         "<cml><molecule/><Rgroup rgroupID=\"2\" restH=\"on\" thenR=\"1\" rlogicRange=\"1-3\"><molecule>" + threeAtoms +
             "</molecule><molecule/></Rgroup></cml>",
         [](Molecule& m) {
             // Only number 2 is defined, yet the count is 2: it runs up to the highest number,
             // with 1 included. getRGroup() below takes the R-group number itself.
             ASSERT_EQ(m.rgroups.getRGroupCount(), 2);
             RGroup& rgroup = m.rgroups.getRGroup(2);
             // The empty molecule element counts as a fragment too.
             EXPECT_EQ(rgroup.fragments.size(), 2);
             EXPECT_EQ(rgroup.rest_h, 1);
             EXPECT_EQ(rgroup.if_then, 1);
             // The range "1-3" admits 2 occurrences and rules out 4.
             EXPECT_TRUE(rgroup.occurrenceSatisfied(2));
             EXPECT_FALSE(rgroup.occurrenceSatisfied(4));
             EXPECT_EQ(rgroup.fragments.at(rgroup.fragments.begin()).vertexCount(), 3);
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.behaviour);
        Molecule mol;
        // A failed load ends the whole test here, since the check would otherwise reach for groups
        // that were never read.
        ASSERT_EQ(errorOf([&] { loadCml(c.input, mol); }), "no error");
        c.check(mol);
    }
}

// Atom lists are split at blanks, so a leading blank yields an empty id first; that is why the
// expected message has two spaces in a row.
TEST(CmlSGroupsTest, RefusesBadGroups)
{
    const struct Case
    {
        const char* behaviour;
        std::string input;
        const char* error; // a trailing "*" matches any rest
    } cases[] = {
        {"a group without role", withGroups("<molecule atomRefs=\"a1\"/>"), "CML loader: Sgroup without type"},
        {"a leading blank in the atom list", withGroups("<molecule role=\"GenericSgroup\" atomRefs=\" a1\"/>"),
         "CML loader: atom id  cannot be found"},
        {"an unknown parent atom", withGroups("<molecule role=\"MultipleSgroup\" patoms=\"a9\"/>"),
         "CML loader: atom id a9 cannot be found"},
        {"a multiplier that is no number", withGroups("<molecule role=\"MultipleSgroup\" title=\"x\"/>"), "scanner: *"},
        {"an R-group number that is no number", "<cml><molecule/><Rgroup rgroupID=\"x\"/></cml>", "scanner: *"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.behaviour);
        Molecule mol;
        // A load that succeeds gives "no error", which matches none of the expected messages, so
        // the case fails.
        const std::string error = errorOf([&] { loadCml(c.input, mol); });
        const std::string expected = c.error;
        // For "scanner: *" only the first nine characters, "scanner: ", are compared. The expected
        // text must not be empty, because back() needs a last character.
        if (expected.back() == '*')
            EXPECT_EQ(error.substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1)) << error;
        else
            EXPECT_EQ(error, expected);
    }
}

// What the writer puts in its golden document reads back group for group.
TEST(CmlSGroupsTest, ReadsTheWritersGroupsBack)
{
    Molecule mol;
    loadCml(readFile(goldenPath("sgroups_rgroups.cml")), mol);
    // The count checks the reader on its own, before the text comparison brings in the writer.
    ASSERT_EQ(mol.sgroups.getSGroupCount(), 4);
    // The header is written by default, as in the golden file, so the two texts can be compared
    // byte for byte. The R-groups are covered by this comparison alone.
    const std::string again = cmlOf(mol);
    EXPECT_EQ(again, readFile(goldenPath("sgroups_rgroups.cml")));
}
