/*
 * Checks how a molecule stores the data of its template atoms and how the TGroups behind them are
 * named. The first tests write through setters and read back through getters, covering unset
 * fields, missing keys and bad indices as well. The later ones build TGroups with addTGroup and
 * follow how name, alias and class turn into lookup keys, a display alias and a list of unresolved
 * templates.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "base_molecule_test_support.h"

using namespace velmor;

namespace
{
    // An empty name or alias is skipped and stays unset, the state the fallback cases need.
    // template_id is index + 1, so a generated name such as #2 shows which of the two it was made
    // from.
    int addTGroup(TestMolecule& mol, const char* name, const char* alias, const char* groupClass, bool unresolved = false)
    {
        const int index = mol.tgroups.addTGroup();
        TGroup& group = mol.tgroups.getTGroup(index);
        if (name[0] != 0)
            group.template_name.readString(name, true);
        if (alias[0] != 0)
            group.alias.readString(alias, true);
        group.template_class.readString(groupClass, true);
        group.unresolved = unresolved;
        group.template_id = index + 1;
        return index;
    }
}

TEST(TemplateAtomsTest, AccessorsReadAndWriteTheOccurrence)
{
    TestMolecule mol;
    const int atom = mol.addTemplateAtom("A");
    EXPECT_STREQ("A", mol.getTemplateAtom(atom));
    EXPECT_EQ(nullptr, mol.getTemplateAtomClass(atom));
    EXPECT_EQ(nullptr, mol.getTemplateAtomSeqName(atom));
    EXPECT_EQ(-1, mol.getTemplateAtomSeqid(atom));
    EXPECT_EQ(DisplayOption::Undefined, mol.getTemplateAtomDisplayOption(atom));

    // The five writes below must raise the revision by exactly 5, so that number has to follow any
    // setter call added before the check.
    const int revision = mol.getEditRevision();
    mol.setTemplateAtomClass(atom, "AminoAcid");
    mol.setTemplateAtomSeqName(atom, "seq");
    mol.renameTemplateAtom(atom, "Ala");
    mol.setTemplateAtomDisplayOption(atom, DisplayOption::Expanded);
    mol.setTemplateAtomTransform(atom, Transformation(0.5f, Vec2f(1, 2), "vertical"));
    EXPECT_EQ(revision + 5, mol.getEditRevision());
    EXPECT_STREQ("AminoAcid", mol.getTemplateAtomClass(atom));
    EXPECT_STREQ("seq", mol.getTemplateAtomSeqName(atom));
    EXPECT_STREQ("Ala", mol.getTemplateAtom(atom));
    EXPECT_EQ(Transformation::FLIP_VERTICAL, mol.getTemplateAtomTransform(atom).flip());
    EXPECT_EQ(1, mol.getExpandedMonomerCount());
    EXPECT_EQ(1, mol.countTemplateAtoms());

    // Written straight into the record to get a template atom without a name. Reading the name
    // must then throw, unlike an unset class, which reads as null.
    mol.templateOccurrences.at(mol.getTemplateAtomOccurrence(atom)).nameIdx = -1;
    try
    {
        mol.getTemplateAtom(atom);
        FAIL();
    }
    catch (const BaseMolecule::Error& e)
    {
        EXPECT_STREQ("molecule: template atom string is zero", e.message());
    }
    // An ordinary atom has no sequence id to ask for, which is an error; a template atom without
    // one answers -1.
    EXPECT_THROW(mol.getTemplateAtomSeqid(mol.addAtom(6)), BaseMolecule::Error);
}

TEST(TemplateAtomsTest, AnnotationsAndValidity)
{
    TestMolecule mol;
    const int atom = mol.addTemplateAtom("A");
    EXPECT_FALSE(mol.hasTemplateAtomAnnotation(atom));
    try
    {
        // A missing annotation surfaces as std::out_of_range, not as BaseMolecule::Error.
        mol.getTemplateAtomAnnotation(atom);
        FAIL();
    }
    catch (const std::out_of_range& e)
    {
        EXPECT_STREQ("invalid map<K, T> key", e.what());
    }
    DovObjectAnnotation annotation;
    annotation.setStringProp(DovObjectAnnotation::TEXT, "note");
    mol.setTemplateAtomAnnotation(atom, annotation);
    EXPECT_EQ("note", mol.getTemplateAtomAnnotation(atom).getStringProp(DovObjectAnnotation::TEXT));

    EXPECT_TRUE(mol.isValidTemplateOccurrence(0));
    // With one occurrence, 0 is the sole valid index and 1 is the first past the end.
    EXPECT_FALSE(mol.isValidTemplateOccurrence(1));
    EXPECT_FALSE(mol.isValidTemplateOccurrence(-1));
    EXPECT_FALSE(mol.isValidTemplateAttachmentPoint(0));
}

TEST(TemplateAtomsTest, Aliases)
{
    TestMolecule mol;
    mol.addAtom(6);
    EXPECT_FALSE(mol.isAlias(0));
    mol.setAlias(0, "Me");
    // Setting an alias again replaces it, so one removal leaves none and both cases below find no
    // key.
    mol.setAlias(0, "Et");
    EXPECT_STREQ("Et", mol.getAlias(0));
    mol.removeAlias(0);

    struct Case
    {
        bool remove;
        const char* message;
    };
    for (const Case c : {Case{false, "red-black tree: at(): key not found"},
                         Case{true, "red-black tree: remove(): key not found"}})
    {
        try
        {
            if (c.remove)
                mol.removeAlias(0);
            else
                mol.getAlias(0);
            FAIL();
        }
        catch (const RedBlackTreeError& e)
        {
            EXPECT_STREQ(c.message, e.message());
        }
    }
}

TEST(TemplateAtomsTest, TemplatesMapKeysByNameAndAlias)
{
    TestMolecule mol;
    const int ala = addTGroup(mol, "A", "Ala", "AminoAcid");
    addTGroup(mol, "A", "", "AminoAcid"); // same key: the first group stays
    const int nameless = addTGroup(mol, "", "", "CHEM");

    MonomerTemplatesMap map;
    // This leftover shows that the map is emptied before filling: if it were kept, the size would
    // be 4. The three expected keys come from the shared name A, the alias Ala and the index of
    // the nameless group.
    map.emplace(MonomerTemplateKey("stale", "x"), std::ref(mol.tgroups.getTGroup(ala)));
    mol.getTemplatesMap(map);
    EXPECT_EQ(3u, map.size());
    EXPECT_EQ(&mol.tgroups.getTGroup(ala), &map.at(MonomerTemplateKey("A", "AminoAcid")).get());
    EXPECT_EQ(&mol.tgroups.getTGroup(ala), &map.at(MonomerTemplateKey("Ala", "AminoAcid")).get());
    EXPECT_EQ(&mol.tgroups.getTGroup(nameless), &map.at(MonomerTemplateKey("#2", "CHEM")).get());

    auto found = findTemplateInMap("Ala", "AminoAcid", map);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(&mol.tgroups.getTGroup(ala), &found->get());
    // The class is part of the key, so a known alias under another class finds nothing.
    EXPECT_FALSE(findTemplateInMap("Ala", "RNA", map).has_value());
}

TEST(TemplateAtomsTest, GroupAliases)
{
    struct Case
    {
        const char* name;
        const char* alias;
        const char* expected;
    };
    // The alias wins over the name. Without one, a single letter is put in upper case, a longer
    // name stays as it is, and an empty name gives # and the index 0, not the template_id 1.
    const Case cases[] = {{"Alanine", "Ala", "Ala"}, {"a", "", "A"}, {"gly", "", "gly"}, {"", "", "#0"}};
    for (const Case& c : cases)
    {
        TestMolecule mol;
        addTGroup(mol, c.name, c.alias, "AminoAcid");
        EXPECT_EQ(c.expected, tgroupAlias(mol.tgroups.getTGroup(0)));
    }
}

TEST(TemplateAtomsTest, UnresolvedTemplatesList)
{
    TestMolecule mol;
    std::string text = "old";
    EXPECT_FALSE(BaseMolecule::getUnresolvedTemplatesList(mol, text));
    EXPECT_EQ("", text);

    // G is resolved and X has no alias, so neither is listed; the other two appear by alias in the
    // order they were added.
    addTGroup(mol, "A", "Ala", "AminoAcid", true);
    addTGroup(mol, "G", "Gly", "AminoAcid", false);
    addTGroup(mol, "X", "", "AminoAcid", true);
    addTGroup(mol, "C", "Cys", "AminoAcid", true);
    EXPECT_TRUE(BaseMolecule::getUnresolvedTemplatesList(mol, text));
    EXPECT_EQ("Ala,Cys", text);
}
