/*
 * Pins down the text rules for monomer classes, aliases, template ids and attachment point labels.
 * Most tests are tables run through free functions that take a class, an alias or both, and a
 * function pointer in the row lets one loop cover several of them. The later tests fill template
 * groups inside a molecule and check the names derived from them, then look a group up in a map by
 * alias and class. Classes are matched by exact spelling, so changing the case of a class can
 * change the result.
 */
#include <gtest/gtest.h>

#include <string>

#include "base_molecule_test_support.h"
#include "molecule/monomer_naming.h"

using namespace velmor;

namespace
{
    // Empty texts are skipped, so the field stays unset and the fallbacks for missing names can be
    // tested. The returned group belongs to mol and is valid only as long as mol is.
    TGroup& groupOf(TestMolecule& mol, const char* groupClass, const char* name, const char* alias, const char* id,
                    int number)
    {
        TGroup& group = mol.tgroups.getTGroup(mol.tgroups.addTGroup());
        if (groupClass[0] != 0)
            group.template_class.readString(groupClass, true);
        if (name[0] != 0)
            group.template_name.readString(name, true);
        if (alias[0] != 0)
            group.alias.readString(alias, true);
        if (id[0] != 0)
            group.text_id.readString(id, true);
        group.template_id = number;
        return group;
    }
}

TEST(MonomerNamingTest, ClassSets)
{
    struct Case
    {
        const char* name;
        bool (*test)(const std::string&);
        const char* monomerClass;
        bool expected;
    };
    // The sets overlap without containing each other: CHEM counts as backbone, while MOD is a chem
    // class but not a backbone one. A prefixed class such as MODCHEM does not follow from CHEM.
    const Case cases[] = {
        {"backbone", isBackboneClass, "BASE", false},      {"backbone", isBackboneClass, "LINKER", false},
        {"backbone", isBackboneClass, "MODRNA", true},     {"backbone", isBackboneClass, "CHEM", true},
        {"backbone", isBackboneClass, "XLINKdAA", true},   {"backbone", isBackboneClass, "MOD", false},
        {"chem", isChemClass, "MODCHEM", false},           {"chem", isChemClass, "MOD", true},
        {"amino acid", isAminoAcidClass, "D-AminoAcid", true}, {"amino acid", isAminoAcidClass, "aa", false},
        {"dna", isDnaClass, "XLINKDNA", true},             {"rna", isRnaClass, "DNA", false},
        {"nucleotide", isNucleotideClass, "SUGAR", false}, {"nucleic", isNucleicClass, "SUGAR", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.test(c.monomerClass)) << c.name << " " << c.monomerClass;
}

TEST(MonomerNamingTest, AliasAndClassTexts)
{
    struct Case
    {
        const char* name;
        std::string (*convert)(const std::string&, const std::string&);
        const char* monomerClass;
        const char* alias;
        const char* expected;
    };
    // The class decides whether an alias is changed at all: "A" stays as it is for CHEM and for
    // the lower-case "aa". Normalizing recases a three-letter alias only when it is all capitals,
    // so "ALA" becomes "Ala" but "aLa" stays. For dAA, "A" is first expanded to "Ala" and then
    // prefixed, giving "dAla".
    const Case cases[] = {
        {"expand", expandMonomerAlias, "SUGAR", "dR", "dRib"},
        {"expand", expandMonomerAlias, "RNA", "P", "P"},
        {"expand", expandMonomerAlias, "CHEM", "A", "A"},
        {"expand", expandMonomerAlias, "aa", "A", "A"},
        {"expand", expandMonomerAlias, "AA", "O", "Pyl"},
        {"shorten", shortenMonomerAlias, "AminoAcid", "Sec", "U"},
        {"shorten", shortenMonomerAlias, "BASE", "Thy", "T"},
        {"shorten", shortenMonomerAlias, "PHOSPHATE", "Pi", "p"},
        {"normalize alias", normalizeMonomerAlias, "AA", "ALA", "Ala"},
        {"normalize alias", normalizeMonomerAlias, "AA", "aLa", "aLa"},
        {"normalize alias", normalizeMonomerAlias, "SUGAR", "dR", "dR"},
        {"normalize alias", normalizeMonomerAlias, "dAA", "A", "dAla"},
        {"normalize alias", normalizeMonomerAlias, "DNA", "A", "dAde"},
        {"normalize alias", normalizeMonomerAlias, "AA", "Alan", "Alan"},
        {"adjust", adjustAliasForClass, "dAA", "Phe", "dPhe"},
        {"adjust", adjustAliasForClass, "DAA", "Phe", "Phe"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.convert(c.monomerClass, c.alias)) << c.name << " " << c.monomerClass << "/" << c.alias;

    // Only a one-letter alias can have a three-letter form to switch to; "Trp" is already one, and
    // the BASE class has none for "A".
    EXPECT_TRUE(hasThreeLetterForm("AA", "W"));
    EXPECT_FALSE(hasThreeLetterForm("AA", "Trp"));
    EXPECT_FALSE(hasThreeLetterForm("BASE", "A"));

    struct ClassCase
    {
        const char* monomerClass;
        const char* normalized;
        const char* polymerType;
    };
    // Normalizing twice is not the same as once: "AA" gives "AminoAcid", and that given back gives
    // "Aminoacid". DNA shares the polymer type RNA, and an empty class falls back to CHEM.
    const ClassCase classCases[] = {
        {"AA", "AminoAcid", "PEPTIDE"}, {"dAA", "D-AminoAcid", "PEPTIDE"}, {"XLINKRNA", "XLINKRNA", "RNA"},
        {"MODdAA", "MODdAA", "PEPTIDE"}, {"linker", "Linker", "CHEM"},     {"CHEM", "Chem", "CHEM"},
        {"DNA", "DNA", "RNA"},           {"LINKER", "Linker", "CHEM"},     {"", "", "CHEM"},
        {"AminoAcid", "Aminoacid", "PEPTIDE"},
    };
    for (const ClassCase& c : classCases)
    {
        EXPECT_EQ(c.normalized, normalizeMonomerClass(c.monomerClass)) << c.monomerClass;
        EXPECT_EQ(c.polymerType, monomerClassToPolymerType(c.monomerClass)) << c.monomerClass;
    }
}

TEST(MonomerNamingTest, NormalizesClassSlashAliasNames)
{
    struct Case
    {
        const char* name;
        const char* expected;
    };
    // The alias is the first non-empty piece after the class, so "AA//K" gives "Lys" and "AA/C/x"
    // ignores the x. Without a class or without an alias the name comes back unchanged.
    const Case cases[] = {{"AA/gly", "Gly"}, {"dAA/A", "dAla"}, {"AA", "AA"}, {"/A", "/A"},
                          {"", ""},          {"AA/C/x", "Cys"}, {"AA//K", "Lys"}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, normalizeMonomerName(c.name)) << c.name;
}

TEST(MonomerNamingTest, TextsOfTemplateGroups)
{
    struct Case
    {
        const char* groupClass;
        const char* name;
        const char* alias;
        const char* id;
        int number;
        const char* alias_;
        const char* templateId;
        const char* libraryId;
    };
    // A text id wins over everything and gets no number, so "own" is both ids. Otherwise the
    // template id is the expanded name plus the number: "A" with 3 gives "Ala_3". With no name,
    // the template id shows the number itself and the alias shows one less, so 5 gives "#5" and
    // "#4".
    const Case cases[] = {
        {"dAA", "Phe", "Phe", "", 2, "dPhe", "Phe_2", "Phe"},
        {"AA", "x", "", "", 1, "X", "x_1", "x"},
        {"AA", "", "", "", 0, "#-1", "#0", ""},
        {"AA", "A", "", "", 3, "A", "Ala_3", "Ala"},
        {"AA", "", "", "", 5, "#4", "#5", ""},
        {"AA", "A", "A", "own", -2, "A", "own", "own"},
        {"CHEM", "", "", "", -3, "#-4", "#-3", ""},
    };
    for (const Case& c : cases)
    {
        TestMolecule mol;
        TGroup& group = groupOf(mol, c.groupClass, c.name, c.alias, c.id, c.number);
        EXPECT_EQ(c.alias_, tgroupAlias(group)) << c.name;
        EXPECT_EQ(c.templateId, monomerTemplateId(group)) << c.name;
        EXPECT_EQ(c.libraryId, tgroupLibraryId(group)) << c.name;
    }
}

TEST(MonomerNamingTest, FindsTemplatesUnderTheExpandedAlias)
{
    TestMolecule mol;
    TGroup& group = groupOf(mol, "AA", "Ala", "", "", 1);
    MonomerTemplatesMap map;
    // The map holds a reference to the group, not a copy, so mol has to outlive it.
    map.emplace(MonomerTemplateKey("Ala", "AA"), std::ref(group));
    EXPECT_TRUE(findTemplateInMap("Ala", "AA", map).has_value());
    // The key is stored as "Ala", so the one-letter alias is found only through its expansion. For
    // CHEM "A" does not expand, and the class in the key differs as well.
    EXPECT_TRUE(findTemplateInMap("A", "AA", map).has_value());
    EXPECT_FALSE(findTemplateInMap("A", "CHEM", map).has_value());
    EXPECT_FALSE(findTemplateInMap("G", "AA", map).has_value());
}

TEST(MonomerNamingTest, AttachmentPointOrders)
{
    struct Case
    {
        int order;
        const char* label;
        bool expected;
    };
    // Orders count from zero while R labels count from one, so order 2 matches "R3", and "R03"
    // too, as the digits are read as a number. Orders 0 and 1 also accept "Al" and "Br"; after
    // that the first letter counts on, C for 2 and D for 3. Missing digits, trailing letters after
    // digits and a number too long to hold give false.
    const Case cases[] = {{0, "Al", true},  {0, "R1", true},  {0, "Br", false}, {1, "R2", true},  {1, "Br", true},
                          {2, "R2", false}, {2, "R", false},  {2, "R3", true},  {2, "R03", true}, {2, "Cx", true},
                          {3, "Dx", true},  {3, "Dxy", true}, {2, "Dx", false}, {2, "", false},   {4, "R5a", false},
                          {2, "R99999999999999999999", false}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, matchesAttachmentPointOrder(c.order, c.label)) << c.order << " " << c.label;
}
