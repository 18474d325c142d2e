/*
 * Tests how a library finds its templates and groups by alias, IDT name or components, and how it
 * treats repeated and unknown ids. A search that finds nothing returns an empty string, while
 * fetching by id throws. If several templates share an alias, the first id in order wins. Searches
 * by full IDT name also report a position through their last argument, which a miss leaves as it
 * was.
 */
#include <gtest/gtest.h>

#include <string>

#include "biopolymer/monomer_template_library.h"

#include "../base/error_text.h"

using namespace velmor;
using error_text::messageOf;

namespace
{
    // Adds a template and sets one string option on it, or none if value is null. The option is
    // set through the reference that addMonomerTemplate returns, so the template held by the
    // library carries it and the searches can find it.
    MonomerTemplate& addWithOption(MonomerTemplateLibrary& library, const char* id, const char* className, int option,
                                   const char* value)
    {
        MonomerTemplate& t = library.addMonomerTemplate(id, className, IdtAlias(), false);
        if (value != nullptr)
            t.setStringProp(option, value);
        return t;
    }
}

TEST(MonomerTemplateLibraryTest, AliasSearchesTakeTheFirstIdInOrder)
{
    MonomerTemplateLibrary library;
    // A2 is added before A1 and both have the alias A, so getting A1 back shows that id order
    // decides and not the order of adding.
    addWithOption(library, "A2", "AminoAcid", MonomerTemplate::ALIAS, "A");
    addWithOption(library, "A1", "AminoAcid", MonomerTemplate::ALIAS, "A");
    // The text dA is the HELM alias of one template and the AxoLabs alias of the next, so each
    // search has to look at its own option.
    addWithOption(library, "dA", "DNA", MonomerTemplate::ALIAS_HELM, "dA");
    addWithOption(library, "dAx", "DNA", MonomerTemplate::ALIAS_AXOLABS, "dA");
    addWithOption(library, "bRna", "RNA", MonomerTemplate::ALIAS_BILN, "b");
    addWithOption(library, "bChem", "CHEM", MonomerTemplate::ALIAS_BILN, "b");
    addWithOption(library, "none", "AminoAcid", MonomerTemplate::FULL_NAME, "no alias");

    struct Case
    {
        const char* name;
        // The lambdas below spell out their return type because a plain lambda would return the
        // string by value, and the reference handed on by std::function would then point to a
        // temporary that is already gone.
        std::function<const std::string&()> search;
        const char* expected;
    };
    // HELM aliases match in either case but only as a whole, so da finds dA and dAA finds nothing;
    // AxoLabs aliases need the exact case. An empty alias matches nothing, yet an empty IDT base
    // matches the templates built with a plain IdtAlias(), of which A1 comes first.
    const Case cases[] = {
        {"alias", [&]() -> const std::string& { return library.getMonomerTemplateIdByAlias(MonomerClass::AminoAcid, "A"); }, "A1"},
        {"alias of another class", [&]() -> const std::string& { return library.getMonomerTemplateIdByAlias(MonomerClass::Sugar, "A"); }, ""},
        {"empty alias", [&]() -> const std::string& { return library.getMonomerTemplateIdByAlias(MonomerClass::AminoAcid, ""); }, ""},
        {"HELM upper", [&]() -> const std::string& { return library.getMonomerTemplateIdByAliasHELM(MonomerClass::DNA, "DA"); }, "dA"},
        {"HELM lower", [&]() -> const std::string& { return library.getMonomerTemplateIdByAliasHELM(MonomerClass::DNA, "da"); }, "dA"},
        {"HELM longer", [&]() -> const std::string& { return library.getMonomerTemplateIdByAliasHELM(MonomerClass::DNA, "dAA"); }, ""},
        {"AxoLabs exact", [&]() -> const std::string& { return library.getMonomerTemplateIdByAliasAxoLabs("dA"); }, "dAx"},
        {"AxoLabs case", [&]() -> const std::string& { return library.getMonomerTemplateIdByAliasAxoLabs("DA"); }, ""},
        {"BILN skips RNA", [&]() -> const std::string& { return library.getMonomerTemplateIdByAliasBILN("b"); }, "bChem"},
        {"IDT base empty", [&]() -> const std::string& { return library.getMonomerTemplateIdByIdtAliasBase(""); }, "A1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, c.search()) << c.name;
}

TEST(MonomerTemplateLibraryTest, IdtNamesKeepTheirFirstTemplate)
{
    MonomerTemplateLibrary library;
    // A base name alone is enough for the position forms, so Phos answers to /5Phos/ and /3Phos/.
    // P2 claims the same names, and they stay with P1.
    library.addMonomerTemplate("P1", "Phosphate", IdtAlias("Phos"), false);
    library.addMonomerTemplate("P2", "Phosphate", IdtAlias("Phos"), false);
    // One text serves for several positions here, so the search has to settle on one of them, and
    // the expected answer is FIVE_PRIME_END.
    library.addMonomerTemplate("Same", "CHEM", IdtAlias("S", "/S/", "/S/", "/S/"), false);

    IdtModification position = IdtModification::INTERNAL;
    EXPECT_EQ("P1", library.getMonomerTemplateIdByIdtAlias("/5Phos/", position));
    EXPECT_EQ(IdtModification::FIVE_PRIME_END, position);
    EXPECT_EQ("P1", library.getMonomerTemplateIdByIdtAlias("/3Phos/", position));
    EXPECT_EQ(IdtModification::THREE_PRIME_END, position);
    EXPECT_EQ("Same", library.getMonomerTemplateIdByIdtAlias("/S/", position));
    EXPECT_EQ(IdtModification::FIVE_PRIME_END, position);

    // Reset first, because the previous hit left FIVE_PRIME_END and an untouched value could not
    // be recognised after the miss.
    position = IdtModification::INTERNAL;
    EXPECT_EQ("", library.getMonomerTemplateIdByIdtAlias("/5None/", position));
    EXPECT_EQ(IdtModification::INTERNAL, position);
    EXPECT_EQ("P1", library.getMonomerTemplateIdByIdtAliasBase("Phos"));
}

TEST(MonomerTemplateLibraryTest, DuplicateIdsAndUnknownIdsFail)
{
    MonomerTemplateLibrary library;
    library.addMonomerTemplate("A", "AminoAcid", IdtAlias(), false);
    // The refused template has another class and an IDT name of its own, so the lines below can
    // show that the failed add neither registered /5Dup/ nor replaced the amino acid A.
    EXPECT_EQ("MonomerTemplateLibrary: Monomer template 'A' already exists",
              messageOf([&] { library.addMonomerTemplate("A", "CHEM", IdtAlias("Dup"), false); }));
    IdtModification position = IdtModification::INTERNAL;
    EXPECT_EQ("", library.getMonomerTemplateIdByIdtAlias("/5Dup/", position));
    EXPECT_EQ(MonomerClass::AminoAcid, library.getMonomerTemplateById("A").monomerClass());
    EXPECT_EQ(1u, library.monomerTemplates().size());

    EXPECT_EQ("MonomerTemplateLibrary: Monomer template with id B not found.",
              messageOf([&] { library.getMonomerTemplateById("B"); }));
    EXPECT_EQ("MonomerTemplateLibrary: Monomert group template with id G not found.",
              messageOf([&] { library.getMonomerGroupTemplateById("G"); }));
}

TEST(MonomerTemplateLibraryTest, GroupSearchesByNamesAndComponents)
{
    MonomerTemplateLibrary library;
    library.addMonomerTemplate("R", "Sugar", IdtAlias(), false);
    library.addMonomerTemplate("A", "Base", IdtAlias(), false);
    library.addMonomerTemplate("P", "Phosphate", IdtAlias(), false);
    library.addMonomerTemplate("sP", "Phosphate", IdtAlias(), false);

    MonomerGroupTemplate withBase("RAP", "rA", "RNA", "rA");
    withBase.setAliasAxoLabs("a");
    withBase.addTemplate(library, "R");
    withBase.addTemplate(library, "A");
    withBase.addTemplate(library, "P");
    library.addMonomerGroupTemplate(std::move(withBase));

    MonomerGroupTemplate noBase("RP", "rP", "RNA", "abasic");
    noBase.addTemplate(library, "R");
    noBase.addTemplate(library, "P");
    library.addMonomerGroupTemplate(std::move(noBase));

    MonomerGroupTemplate again("RAP", "other", "RNA", "other");
    // A repeated group id does not throw, unlike a repeated template id: the library keeps the
    // first RAP. std::move is only a cast, and as the refused group was not taken over, its name
    // can still be read.
    library.addMonomerGroupTemplate(std::move(again));
    EXPECT_EQ("rA", library.getMonomerGroupTemplateById("RAP").name());
    EXPECT_EQ("other", again.name());

    // Starts at a value other than the expected INTERNAL, so that the hit is seen to set it.
    IdtModification position = IdtModification::FIVE_PRIME_END;
    EXPECT_EQ("RAP", library.getMGTidByIdtAlias("/irA/", position));
    EXPECT_EQ(IdtModification::INTERNAL, position);
    EXPECT_EQ("RP", library.getMGTidByIdtAliasBase("abasic"));
    EXPECT_EQ("RAP", library.getMGTidByAliasAxoLabs("a"));
    EXPECT_EQ("", library.getMGTidByAliasAxoLabs("A"));
    // An empty base id asks for a group without a base, which RP is and RAP is not.
    EXPECT_EQ("RP", library.getMGTidByComponents("R", "", "P"));
    EXPECT_EQ("RAP", library.getMGTidByComponents("R", "A", "P"));
    EXPECT_EQ("", library.getMGTidByComponents("R", "A", "sP"));
    // No group contains sP, yet the three-prime name is still found through RAP, which shares R
    // and A. For INTERNAL the phosphate counts, so sP gives an empty name and P gives /irA/.
    EXPECT_EQ("/3rA/", library.getIdtAliasByModification(IdtModification::THREE_PRIME_END, "R", "A", "sP"));
    EXPECT_EQ("", library.getIdtAliasByModification(IdtModification::INTERNAL, "R", "A", "sP"));
    EXPECT_EQ("/irA/", library.getIdtAliasByModification(IdtModification::INTERNAL, "R", "A", "P"));
}
