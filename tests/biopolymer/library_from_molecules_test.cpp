/*
 * Turns template groups of molecules into entries of a MonomerTemplateLibrary and checks ids,
 * aliases, properties and errors. The helpers build the input: addGroup puts a group with a SMILES
 * fragment into a molecule, templateAtom adds an atom that points to such a group. Some tests hand
 * one group to addMonomerTemplate, the others a whole molecule to addMonomersFromMolecule, where
 * the "type" property chooses between a single monomer and a monomer group. Errors are compared
 * through messageOf, which yields an empty string when nothing is thrown. Several tests also fix
 * what remains in the library after a failure.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "base/buffer_scanner.h"
#include "base/properties_map.h"
#include "biopolymer/monomer_template_library.h"
#include "formats/smiles_loader.h"
#include "molecule/molecule.h"
#include "molecule/molecule_tgroups.h"

#include "../base/error_text.h"

using namespace velmor;
using error_text::messageOf;

namespace
{
    // A template group of class, name and alias whose fragment is the SMILES.
    int addGroup(Molecule& mol, const char* groupClass, const char* name, const char* alias, const char* smiles)
    {
        const int index = mol.tgroups.addTGroup();
        TGroup& group = mol.tgroups.getTGroup(index);
        // Template ids are kept one above the pool index, so the first group, at index 0, has id
        // 1.
        group.template_id = index + 1;
        // A null argument leaves its field empty, which is how the tests make groups that lack a
        // name or a class.
        if (groupClass != nullptr)
            group.template_class.readString(groupClass, true);
        if (name != nullptr)
            group.template_name.readString(name, true);
        if (alias != nullptr)
            group.alias.readString(alias, true);
        auto fragment = std::make_unique<Molecule>();
        BufferScanner scanner(smiles);
        SmilesLoader loader(scanner);
        loader.loadMolecule(*fragment);
        // The fragment is moved in only after loading; from here on the group owns it, and the
        // local pointer is empty.
        group.fragment = std::move(fragment);
        return index;
    }

    // The reference points into the molecule's own pool, so it is of use only as long as that
    // molecule lives.
    TGroup& groupOf(Molecule& mol, const char* groupClass, const char* name, const char* alias, const char* smiles)
    {
        return mol.tgroups.getTGroup(addGroup(mol, groupClass, name, alias, smiles));
    }

    // templateIndex is the pool index that addGroup returns, not the template_id, which is one
    // higher.
    int templateAtom(Molecule& mol, const char* name, const char* atomClass, int templateIndex)
    {
        const int atom = mol.addTemplateAtom(name);
        mol.setTemplateAtomClass(atom, atomClass);
        mol.setTemplateAtomTemplateIndex(atom, templateIndex);
        return atom;
    }
}

TEST(LibraryFromMoleculesTest, SameGroupTwiceGivesOneTemplate)
{
    MonomerTemplateLibrary library;
    Molecule mol;
    TGroup& glycine = groupOf(mol, "AA", "Gly", "G", "NCC(=O)O");
    MonomerTemplate& first = library.addMonomerTemplate(glycine, IdtAlias());
    // The same group again must give back the existing entry, the same object and not an equal
    // copy. The alias passed this time is dropped, which the lookup of "/5Unused/" at the end
    // confirms by finding no id.
    MonomerTemplate& second = library.addMonomerTemplate(glycine, IdtAlias("Unused"));
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(1u, library.monomerTemplates().size());
    EXPECT_EQ("Gly", first.id());
    EXPECT_EQ(MonomerClass::AminoAcid, first.monomerClass());
    EXPECT_EQ("G", first.getStringProp(MonomerTemplate::ALIAS));
    EXPECT_EQ("Gly", first.getStringProp(MonomerTemplate::FULL_NAME));
    // Only the atoms written in NCC(=O)O count: N, two C and two O make 5, joined by 4 bonds.
    // Implicit hydrogens are not among them.
    EXPECT_EQ(5u, first.atoms().size());
    EXPECT_EQ(4u, first.bonds().size());
    IdtModification position = IdtModification::INTERNAL;
    EXPECT_EQ("", library.getMonomerTemplateIdByIdtAlias("/5Unused/", position));
}

TEST(LibraryFromMoleculesTest, SameAliasWithAnotherStructureFails)
{
    MonomerTemplateLibrary library;
    Molecule mol;
    library.addMonomerTemplate(groupOf(mol, "AA", "Gly", "G", "NCC(=O)O"), IdtAlias());
    // Class, name and alias are those of the stored glycine, but the fragment has one more carbon.
    // Reuse is therefore ruled out, and the alias clash ends the call with the library unchanged.
    TGroup& other = groupOf(mol, "AA", "Gly", "G", "NC(C)C(=O)O");
    EXPECT_EQ("MonomerTemplateLibrary: Monomer AminoAcid with alias G and same structure already in the library.",
              messageOf([&] { library.addMonomerTemplate(other, IdtAlias()); }));
    EXPECT_EQ(1u, library.monomerTemplates().size());
}

TEST(LibraryFromMoleculesTest, TakenIdsGetNumberedSuffixes)
{
    MonomerTemplateLibrary library;
    // A template added directly by id occupies X, so both groups named X have to move on to a
    // suffix. Their aliases differ, which keeps the alias check out of the way.
    library.addMonomerTemplate("X", "CHEM", IdtAlias(), false);
    Molecule mol;
    MonomerTemplate& first = library.addMonomerTemplate(groupOf(mol, "CHEM", "X", "X1", "CCO"), IdtAlias());
    MonomerTemplate& second = library.addMonomerTemplate(groupOf(mol, "CHEM", "X", "X2", "CCN"), IdtAlias());
    EXPECT_EQ("X_1", first.id());
    EXPECT_EQ("X_2", second.id());

    // Here both Y and Y_1 were added by id, and the group named Y ends as Y_1_1. Compare X above,
    // where X_1 came from a group itself and the next one became X_2.
    library.addMonomerTemplate("Y", "CHEM", IdtAlias(), false);
    library.addMonomerTemplate("Y_1", "CHEM", IdtAlias(), false);
    EXPECT_EQ("Y_1_1", library.addMonomerTemplate(groupOf(mol, "CHEM", "Y", "Y1", "CCC"), IdtAlias()).id());
}

TEST(LibraryFromMoleculesTest, GroupsNeedNameAndClass)
{
    MonomerTemplateLibrary library;
    Molecule mol;
    // Name and class are both required, and one message covers the lack of either.
    const char* message = "MonomerTemplateLibrary: TGroup should have name and class to be converted to monomer template.";
    EXPECT_EQ(message,
              messageOf([&] { library.addMonomerTemplate(groupOf(mol, "AA", nullptr, "G", "C"), IdtAlias()); }));
    EXPECT_EQ(message,
              messageOf([&] { library.addMonomerTemplate(groupOf(mol, nullptr, "Gly", "G", "C"), IdtAlias()); }));
}

TEST(LibraryFromMoleculesTest, MonomerTemplateMoleculeTakesItsProperties)
{
    struct Case
    {
        const char* idtAliases;
        const char* base;
        const char* fivePrime;
        bool hasModifications;
    };
    // Semicolon and comma both separate the alias entries. An empty "ep5=" counts as no entry: no
    // five-prime end and no modifications, the same as leaving it out.
    const Case cases[] = {
        {"base=Phos;ep5=/5Phos/", "Phos", "/5Phos/", true},
        {"base=Phos,ep5=/5Phos/", "Phos", "/5Phos/", true},
        {"base=Phos", "Phos", "", false},
        {"base=Phos;ep5=", "Phos", "", false},
    };
    for (const Case& c : cases)
    {
        MonomerTemplateLibrary library;
        Molecule mol;
        addGroup(mol, "PHOSPHATE", "P", "P", "OP(=O)(O)O");
        PropertiesMap properties;
        properties.insert("idtAliases", c.idtAliases);
        properties.insert("aliasHELM", "p");
        properties.insert("aliasBILN", "ph");
        // The empty piece between the two semicolons is dropped, so "a;;b" yields just a and b.
        properties.insert("modificationTypes", "a;;b");
        // This property decides the id: the group is named P, but the template is then found under
        // Phos1.
        properties.insert("templateId", "Phos1");
        properties.insert("templateRef", "ref-phos");
        library.addMonomersFromMolecule(mol, properties);

        const MonomerTemplate& t = library.getMonomerTemplateById("Phos1");
        EXPECT_EQ(MonomerClass::Phosphate, t.monomerClass());
        EXPECT_EQ(c.base, t.idtAlias().getBase()) << c.idtAliases;
        // An empty fivePrime in the table means that no end is expected. The getter is called only
        // when there is one.
        EXPECT_EQ(c.fivePrime[0] != 0, t.idtAlias().hasFivePrimeEnd()) << c.idtAliases;
        if (c.fivePrime[0] != 0)
        {
            EXPECT_EQ(c.fivePrime, t.idtAlias().getFivePrimeEnd());
        }
        EXPECT_EQ(c.hasModifications, t.idtAlias().hasModifications()) << c.idtAliases;
        EXPECT_EQ("p", t.getStringProp(MonomerTemplate::ALIAS_HELM));
        EXPECT_EQ("ph", t.getStringProp(MonomerTemplate::ALIAS_BILN));
        EXPECT_EQ((std::vector<std::string>{"a", "b"}), t.modificationTypes());
        EXPECT_EQ("ref-phos", t.ref());
    }
}

TEST(LibraryFromMoleculesTest, MonomerTemplateMoleculeNeedsOneGroup)
{
    // Without a "type" property the molecule is read as a single monomer, so both no group and two
    // groups are errors. The count has to be checked before anything is added, as the library must
    // still be empty after both calls.
    const char* message =
        "MonomerTemplateLibrary: Molecule should contain exactly one TGroup to be converted to monomer template.";
    MonomerTemplateLibrary library;
    PropertiesMap properties;
    Molecule none;
    EXPECT_EQ(message, messageOf([&] { library.addMonomersFromMolecule(none, properties); }));
    Molecule two;
    addGroup(two, "AA", "Gly", "G", "NCC(=O)O");
    addGroup(two, "AA", "Ala", "A", "NC(C)C(=O)O");
    EXPECT_EQ(message, messageOf([&] { library.addMonomersFromMolecule(two, properties); }));
    EXPECT_TRUE(library.monomerTemplates().empty());
}

TEST(LibraryFromMoleculesTest, GroupTemplateMoleculeConnectsItsTemplates)
{
    struct Case
    {
        const char* name;
        int order;
        bool bonded;
        const char* error;
        const char* connectionType;
    };
    // An empty error means the call succeeds. An empty connectionType ends the case early, which
    // applies to the refused double bond and to the pair without a bond.
    const Case cases[] = {
        {"hydrogen bond", Molecule::BOND_HYDROGEN, true, "", "hydrogen"},
        {"single bond", 1, true, "", "single"},
        {"double bond", 2, true, "MonomerTemplateLibrary: Unsupported bond type 2 in monomer group template.", ""},
        {"no bond", 0, false, "", ""},
    };
    for (const Case& c : cases)
    {
        MonomerTemplateLibrary library;
        Molecule mol;
        const int sugar = addGroup(mol, "SUGAR", "R", "R", "OCC1OC(O)C(O)C1O");
        const int base = addGroup(mol, "BASE", "A", "A", "Nc1ncnc2[nH]cnc12");
        const int a = templateAtom(mol, "R", "SUGAR", sugar);
        const int b = templateAtom(mol, "A", "BASE", base);
        if (c.bonded)
        {
            mol.addBond(a, b, c.order);
            // The point names sit on the atoms in both directions: the sugar reaches the base
            // through "Cx", the base reaches the sugar through "Al". In the group's connection
            // they appear as R3 on the first end and R1 on the second.
            mol.setTemplateAtomAttachmentOrder(a, b, "Cx");
            mol.setTemplateAtomAttachmentOrder(b, a, "Al");
        }
        PropertiesMap properties;
        properties.insert("type", "monomerGroupTemplate");
        properties.insert("groupClass", "RNA");
        properties.insert("groupName", "rA");
        // No ep5 is given, yet a group template is expected to answer with "/5rA/", formed from
        // the base. A single monomer with only "base=Phos" had no five-prime end.
        properties.insert("idtAliases", "base=rA");
        properties.insert("aliasAxoLabs", "a");
        EXPECT_EQ(c.error, messageOf([&] { library.addMonomersFromMolecule(mol, properties); })) << c.name;
        // Checked for the failing case too: both monomer templates and the group with its template
        // ids are already stored when the bond is refused.
        EXPECT_EQ(2u, library.monomerTemplates().size()) << c.name;

        const MonomerGroupTemplate& group = library.getMonomerGroupTemplateById("rA");
        // The atoms are called R and A, but the group lists library ids, here Rib and Ade. The
        // connection's end points use the same ids.
        EXPECT_EQ((std::vector<std::string>{"Rib", "Ade"}), group.templateIds()) << c.name;
        EXPECT_EQ("/5rA/", group.idtAlias().getFivePrimeEnd());
        EXPECT_EQ("a", *group.aliasAxoLabs());
        if (c.connectionType[0] == 0)
            continue;
        // An assertion that stops the test, because the next line indexes the first connection.
        ASSERT_EQ(1u, group.connections().size()) << c.name;
        const DovConnection& connection = group.connections()[0];
        EXPECT_EQ(c.connectionType, connection.connectionType());
        EXPECT_EQ("Rib", connection.ep1().getStringProp(DovConnectionEndPoint::TEMPLATE_ID));
        EXPECT_EQ("R3", connection.ep1().getStringProp(DovConnectionEndPoint::ATTACHMENT_POINT_ID));
        EXPECT_EQ("R1", connection.ep2().getStringProp(DovConnectionEndPoint::ATTACHMENT_POINT_ID));
        EXPECT_TRUE(group.isValid());
    }
}

TEST(LibraryFromMoleculesTest, GroupTemplateMoleculeErrors)
{
    PropertiesMap properties;
    properties.insert("type", "monomerGroupTemplate");
    properties.insert("groupClass", "RNA");
    properties.insert("groupName", "g");

    // The second atom names no group, no label and no library template.
    MonomerTemplateLibrary library;
    Molecule unresolvable;
    const int sugar = addGroup(unresolvable, "SUGAR", "R", "R", "OCC1OC(O)C(O)C1O");
    const int a = templateAtom(unresolvable, "R", "SUGAR", sugar);
    // This atom gets neither class nor template index, so its name is all there is to resolve it
    // by.
    const int b = unresolvable.addTemplateAtom("Zz");
    unresolvable.addBond(a, b, 1);
    EXPECT_EQ("MonomerTemplateLibrary: Template atom 'Zz' can not be resolved to monomer template id.",
              messageOf([&] { library.addMonomersFromMolecule(unresolvable, properties); }));

    MonomerTemplateLibrary other;
    Molecule disconnected;
    const int s = addGroup(disconnected, "SUGAR", "R", "R", "OCC1OC(O)C(O)C1O");
    const int base = addGroup(disconnected, "BASE", "A", "A", "Nc1ncnc2[nH]cnc12");
    const int phosphate = addGroup(disconnected, "PHOSPHATE", "P", "P", "OP(=O)(O)O");
    // The compiler may evaluate the two templateAtom calls in either order, so the atom numbers
    // are not fixed. The bond uses the returned numbers, and nothing below depends on which is
    // lower.
    disconnected.addBond(templateAtom(disconnected, "R", "SUGAR", s), templateAtom(disconnected, "A", "BASE", base), 1);
    // The phosphate has a template but no bond. Sugar and base form one piece, the phosphate a
    // second, and that is enough for the group to count as disconnected.
    templateAtom(disconnected, "P", "PHOSPHATE", phosphate);
    EXPECT_EQ("MonomerTemplateLibrary: Monomer template group g has disconnected templates.",
              messageOf([&] { other.addMonomersFromMolecule(disconnected, properties); }));
    // What was added before the check stays.
    EXPECT_EQ(3u, other.getMonomerGroupTemplateById("g").templateIds().size());
}

TEST(LibraryFromMoleculesTest, LibraryErrorsEndTheConversion)
{
    MonomerTemplateLibrary library;
    Molecule first;
    addGroup(first, "AA", "Gly", "G", "NCC(=O)O");
    PropertiesMap properties;
    library.addMonomersFromMolecule(first, properties);

    // The alias clash known from addMonomerTemplate has to come through the molecule call with its
    // message unchanged.
    Molecule clash;
    addGroup(clash, "AA", "Gly", "G", "NC(C)C(=O)O");
    EXPECT_EQ("MonomerTemplateLibrary: Monomer AminoAcid with alias G and same structure already in the library.",
              messageOf([&] { library.addMonomersFromMolecule(clash, properties); }));

    Molecule several;
    addGroup(several, "AA", "Ala", "A", "NC(C)C(=O)O");
    // The second group clashes with the stored glycine after the first has been added. The final
    // count of 2 is that glycine plus Ala: earlier groups are not rolled back.
    addGroup(several, "AA", "Gly", "G", "NC(C)C(=O)O");
    PropertiesMap none;
    none.insert("type", "templates");
    EXPECT_NE("", messageOf([&] { library.addMonomersFromMolecule(several, none); }));
    EXPECT_EQ(2u, library.monomerTemplates().size());
}
