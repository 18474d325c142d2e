/*
 * Checks how SequenceLoader::loadHELM turns HELM text into monomers, connections, annotations and
 * templates. The tables give the text and the expected result in written form: layouts go through
 * expectLayouts, ambiguous groups through ambiguousOf, and refusals through expectErrors. Features
 * that these texts do not show, such as annotations and the atoms of templates made from inline
 * SMILES, are read straight from the loaded document.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "biopolymer/dov_document.h"
#include "biopolymer/monomer_template_library.h"
#include "biopolymer/sequence_builtin_library.h"
#include "biopolymer/sequence_loader.h"
#include "sequence_document_text.h"
#include "sequence_loader_test_support.h"

using namespace velmor;
using namespace sequence_test;

namespace
{
    using Loaded = ReadBy<&SequenceLoader::loadHELM>;

    // Writes each ambiguous template as id/subtype[options]. An option is followed by r and its
    // ratio or p and its probability, both times ten, so Alar15 is Ala with ratio 1.5.
    std::string ambiguousOf(const DovDocument& document)
    {
        std::string text;
        for (const std::string& id : document.ambiguousTemplatesIds())
        {
            const DovAmbiguousMonomerTemplate& ambiguous = document.ambiguousTemplates().at(id);
            text += (text.empty() ? "" : " ") + id + "/" + ambiguous.subtype() + "[";
            for (const DovAmbiguousMonomerOption& option : ambiguous.options())
            {
                // The comma is left out for the first option, which is recognised by its address.
                // The loop variable must stay a reference: a copy would have another address, and
                // the first option would get a comma too. Output longer than 63 characters is cut.
                char buf[64];
                std::snprintf(buf, sizeof(buf), "%s%s", &option == &ambiguous.options().front() ? "" : ",",
                              option.templateId().c_str());
                text += buf;
                // The cast cuts off everything after the first decimal, so expected values with
                // more decimals could not be told apart here.
                if (option.ratio())
                    text += "r" + std::to_string(static_cast<int>(*option.ratio() * 10));
                if (option.probability())
                    text += "p" + std::to_string(static_cast<int>(*option.probability() * 10));
            }
            text += "]";
        }
        return text;
    }
}

TEST(SequenceLoaderHelmTest, ReadsPolymersAndConnections)
{
    // Sugars, bases and phosphates each take a number, and numbering runs on through all polymers.
    // An RNA polymer pushes the next one down by 3, a peptide by 1.5. BLOB1 yields no monomer but
    // still uses a row, so G starts at y -1.5 with number 1. Polymer types ignore case, but
    // monomer a does not resolve to the built-in A: it gets its own template AminoAcida. In
    // contrast, xyz after Xyz reuses AminoAcidXyz and keeps its own spelling as alias.
    const LayoutCase cases[] = {
        {"PEPTIDE1{A}$$$$", "A/Ala:1(0,0)", ""},
        {"PEPTIDE1{A.C}|PEPTIDE2{G}$$$$V2.0", "A/Ala:1(0,0) C/Cys:2(1.5,0) G/Gly:3(0,-1.5)", "0.R2-1.R1"},
        {"peptide1{a}$$$$", "a/AminoAcida:1(0,0)", ""},
        {"PEPTIDE1{Ala.Xyz.xyz}$$$$", "Ala/AminoAcidAla:1(0,0) Xyz/AminoAcidXyz:2(1.5,0) xyz/AminoAcidXyz:3(3,0)",
         "0.R2-1.R1 1.R2-2.R1"},
        {"RNA1{R(A)P.R(C)P.R(G)}$$$$",
         "R/Rib:1(0,0) A/Ade:2(0,-1.5) P/P:3(1.5,0) R/Rib:4(3,0) C/Cyt:5(3,-1.5) P/P:6(4.5,0) R/Rib:7(6,0) "
         "G/Gua:8(6,-1.5)",
         "0.R3-1.R1 0.R2-2.R1 2.R2-3.R1 3.R3-4.R1 3.R2-5.R1 5.R2-6.R1 6.R3-7.R1"},
        {"RNA1{R(A)P.R(C)}|RNA2{R(G)}$$$$",
         "R/Rib:1(0,0) A/Ade:2(0,-1.5) P/P:3(1.5,0) R/Rib:4(3,0) C/Cyt:5(3,-1.5) R/Rib:6(0,-3) G/Gua:7(0,-4.5)",
         "0.R3-1.R1 0.R2-2.R1 2.R2-3.R1 3.R3-4.R1 5.R3-6.R1"},
        {"RNA1{[dR](A)P.P}$$$$", "dR/dRib:1(0,0) A/Ade:2(0,-1.5) P/P:3(1.5,0) P/P:4(3,0)",
         "0.R3-1.R1 0.R2-2.R1 2.R2-3.R1"},
        {"CHEM1{*}|CHEM2{*}$$$$", "unknown_monomer_0/unknown_monomer_0:1(0,0) unknown_monomer_1/unknown_monomer_1:2(0,-1.5)",
         ""},
        {"BLOB1{Bead}|PEPTIDE1{G}$$$$", "G/Gly:1(0,-1.5)", ""},
        {"PEPTIDE1{C.A.C}$PEPTIDE1,PEPTIDE1,1:R3-3:R3\"ss\"$$$V2.0",
         "C/Cys:1(0,0) A/Ala:2(1.5,0) C/Cys:3(3,0)", "0.R2-1.R1 1.R2-2.R1 0.R3-2.R3"},
        {"PEPTIDE1{A\"first\".C}\"polymer\"$$$$", "A/Ala:1(0,0) C/Cys:2(1.5,0)", "0.R2-1.R1"},
    };
    expectLayouts<Loaded>(cases);

    // The layout text is the same with or without quoted notes, so annotations are checked on the
    // document itself.
    Loaded annotated("PEPTIDE1{C.A.C}$PEPTIDE1,PEPTIDE1,1:R3-3:R3\"ss\"$$$");
    annotated.load();
    // Links along the chain are added first, so the explicit R3-R3 connection is the last one.
    ASSERT_TRUE(annotated.document.connections().back().annotation());
    // The note on the connection must not end up on the monomers it joins.
    ASSERT_TRUE(annotated.document.getMonomerById("0")->annotation() == std::nullopt);
    Loaded monomerNote("PEPTIDE1{A\"first\"}$$$$");
    monomerNote.load();
    EXPECT_TRUE(monomerNote.document.getMonomerById("0")->annotation().has_value());
}

TEST(SequenceLoaderHelmTest, KeepsOnlyJsonAsTheExtendedAnnotation)
{
    struct Case
    {
        const char* text;
        bool annotation;
    };
    // The extended annotation stands between the third and the fourth '$'. Text there that is not
    // JSON is dropped without an error, and the polymer still loads.
    const Case cases[] = {
        {"PEPTIDE1{A}$$${\"key\":1}$V2.0", true},
        {"PEPTIDE1{A}$$$$V2.0", false},
        {"PEPTIDE1{A}$$$not json$V2.0", false},
    };
    for (const Case& c : cases)
    {
        Loaded loaded(c.text);
        loaded.load();
        EXPECT_EQ(c.annotation, loaded.document.annotation().has_value()) << c.text;
    }
}

TEST(SequenceLoaderHelmTest, LaysOutPairedRnaStrandsFacingEachOther)
{
    // The numbers before :pair count every part of the polymer from 1. In RNA1 that is R 1, A 2, P
    // 3, R 4, C 5, so 2:pair-5:pair joins A with U and 5:pair-2:pair joins C with G.
    Loaded loaded("RNA1{R(A)P.R(C)}|RNA2{R(G)P.R(U)}$RNA1,RNA2,2:pair-5:pair|RNA1,RNA2,5:pair-2:pair$$$V2.0");
    loaded.load();
    // The first strand is laid out from right to left, and the second has its bases above its
    // sugars. A at (3,-1.5) therefore faces U at (3,-3), and C at (0,-1.5) faces G at (0,-3).
    EXPECT_EQ("R/Rib:1(3,0) A/Ade:2(3,-1.5) P/P:3(1.5,0) R/Rib:4(0,0) C/Cyt:5(0,-1.5) R/Rib:6(0,-4.5) "
              "G/Gua:7(0,-3) P/P:8(1.5,-4.5) R/Rib:9(3,-4.5) U/Ura:10(3,-3)",
              monomersOf(loaded.document));
    // Pairs are written with (h) and without attachment points. Their indices count from 0 over
    // the whole document: A is 1 and U is 9, C is 4 and G is 6.
    EXPECT_EQ("0.R3-1.R1 0.R2-2.R1 2.R2-3.R1 3.R3-4.R1 5.R3-6.R1 5.R2-7.R1 7.R2-8.R1 8.R3-9.R1 1-9(h) 4-6(h)",
              connectionsOf(loaded.document));

    // A pair between a peptide and an RNA moves nothing.
    Loaded mixed("RNA1{R(A)}|PEPTIDE1{A}$RNA1,PEPTIDE1,2:pair-1:pair$$$");
    mixed.load();
    EXPECT_EQ("R/Rib:1(0,0) A/Ade:2(0,-1.5) A/Ala:3(0,-3)", monomersOf(mixed.document));
}

TEST(SequenceLoaderHelmTest, MakesAmbiguousTemplatesForGroups)
{
    struct Case
    {
        const char* text;
        const char* monomers;
        const char* ambiguous;
    };
    // A comma gives alternatives with probabilities, a plus gives a mixture with ratios. The plain
    // group A,G takes the known code R as its id; with weights it becomes R0, and groups that get
    // no code are called Var0. Equal groups share one template, as the repeated D,N shows. The
    // order of options counts: N,D keeps the alias B but needs a second template, B0.
    const Case cases[] = {
        {"RNA1{R(A,G)}$$$$", "R/Rib:1(0,0) R/R:2(0,-1.5)", "R/alternatives[Ade,Gua]"},
        {"RNA1{R(A:0.5,G:0.5)}$$$$", "R/Rib:1(0,0) R0/R0:2(0,-1.5)", "R0/alternatives[Adep5,Guap5]"},
        {"RNA1{R(A+G)}$$$$", "R/Rib:1(0,0) Var0/Var0:2(0,-1.5)", "Var0/mixture[Ade,Gua]"},
        {"PEPTIDE1{(A:1.5+G:2.5)}$$$$", "Var0/Var0:1(0,0)", "Var0/mixture[Alar15,Glyr25]"},
        {"PEPTIDE1{(D+N)}$$$$", "B0/B0:1(0,0)", "B0/mixture[Asp,Asn]"},
        {"PEPTIDE1{(D,N).(D,N)}$$$$", "B/B:1(0,0) B/B:2(1.5,0)", "B/alternatives[Asp,Asn]"},
        {"PEPTIDE1{(D,N).(N,D)}$$$$", "B/B:1(0,0) B/B0:2(1.5,0)", "B/alternatives[Asp,Asn] B0/alternatives[Asn,Asp]"},
        {"PEPTIDE1{(A:.5,Xyz)}$$$$", "Var0/Var0:1(0,0)", "Var0/alternatives[Alap5,AminoAcidXyz]"},
        {"RNA1{R(A:0.5,G:0.5).R(A:0.5,G:0.5)}$$$$", "R/Rib:1(0,0) R0/R0:2(0,-1.5) R/Rib:3(1.5,0) R0/R0:4(1.5,-1.5)",
         "R0/alternatives[Adep5,Guap5]"},
    };
    for (const Case& c : cases)
    {
        Loaded loaded(c.text);
        loaded.load();
        EXPECT_EQ(c.monomers, monomersOf(loaded.document)) << c.text;
        // Comparing the full list also proves that a repeated group adds no second template.
        EXPECT_EQ(c.ambiguous, ambiguousOf(loaded.document)) << c.text;
    }
}

TEST(SequenceLoaderHelmTest, RefusesBadInput)
{
    // Messages are compared in full. Four '$' are required: with three the reader either runs out
    // of data or, if V2.0 follows, misses the last one. A CHEM polymer holds one monomer, so the
    // dot in A.B is unexpected. Inside a group the first separator decides the kind, and A+G,C
    // fails at the comma. A weight needs a partner, which is why (A:1) is refused. An attachment
    // point name runs on to the next delimiter, so R3x is an unknown point, while an x after a
    // quoted note is a stray symbol.
    const ErrorCase cases[] = {
        {"", "SEQUENCE loader: Unexpected end of data"},
        {"PEPTIDE1{A}$$$", "SEQUENCE loader: Unexpected end of data"},
        {"PEPTIDE1{A}$$$V2.0", "SEQUENCE loader: Incorrect format. Last '$' not found."},
        {"PEPTIDE1{A}", "SEQUENCE loader: Unexpected end of data"},
        {"PEPTIDE1{A", "SEQUENCE loader: Unexpected end of data"},
        {"PEPTIDE{A}$$$$", "SEQUENCE loader: Polymer 'PEPTIDE' without number not allowed."},
        {"DNA1{A}$$$$", "SEQUENCE loader: Unknown polymer type 'DNA'."},
        {"1{A}$$$$", "SEQUENCE loader: Unknown polymer type ''."},
        {"PEPTIDE1{A}|PEPTIDE1{C}$$$$", "SEQUENCE loader: Simple polymer 'PEPTIDE1' defined more than once."},
        {"PEPTIDE1A}$$$$", "SEQUENCE loader: . Expected '{' but found 'A'."},
        {"PEPTIDE1{A}X$$$", "SEQUENCE loader: Unexpected symbol. Expected '|' or '$' but found 'X'."},
        {"CHEM1{A.B}$$$$", "SEQUENCE loader: Unexpected symbol. Expected '}' but found '.'."},
        {"PEPTIDE1{A'3'}$$$$", "SEQUENCE loader: Repeating not supported now."},
        {"RNA1{R'2'(A)}$$$$", "SEQUENCE loader: RNA parts cannot be repeated."},
        {"CHEM1{X'2'}$$$$", "SEQUENCE loader: Chem cannot be repeated."},
        {"PEPTIDE1{*}$$$$", "SEQUENCE loader: '*' could be used only for CHEM monomers for now."},
        {"PEPTIDE1{A]}$$$$", "SEQUENCE loader: Unexpected symbol ']'."},
        {"PEPTIDE1{[dA],C}$$$$", "SEQUENCE loader: Unexpected symbol ','. Ambiguous monomers should be defined in ()."},
        {"PEPTIDE1{(A,A)}$$$$", "SEQUENCE loader: Ivalid ambiguous monomer. Monomer 'A' repeated more than once."},
        {"PEPTIDE1{(A+G,C)}$$$$", "SEQUENCE loader: Invalid ambiguous monomer. Expected '+' but found ','"},
        {"PEPTIDE1{(A,G+C)}$$$$", "SEQUENCE loader: Invalid ambiguous monomer. Expected ',' but found '+'"},
        {"PEPTIDE1{(A:1..5+G)}$$$$", "SEQUENCE loader: Enexpected symbol. Second dot in number"},
        {"PEPTIDE1{(A:+G)}$$$$", "SEQUENCE loader: Unexpected symbol. Expected digit but found '+'"},
        {"PEPTIDE1{(A:1)}$$$$", "SEQUENCE loader: Unexpected symbol. Expected '+' or ',' but found ')'"},
        {"PEPTIDE1{(A)B}$$$$", "SEQUENCE loader: Unexpected symbol. Expected '.' or '}' but found 'B'."},
        {"PEPTIDE1{(A'2'x)}$$$$", "SEQUENCE loader: Unexpected symbol. Expected ')' but found 'x'."},
        {"PEPTIDE1{(A}$$$$", "SEQUENCE loader: Unexpected end of data"},
        {"PEPTIDE1{A'3}$$$$", "SEQUENCE loader: Unexpected end of data"},
        {"PEPTIDE1{[A}$$$$", "SEQUENCE loader: Unexpected end of data"},
        {"PEPTIDE1{A.C}$PEPTIDE1,PEPTIDE1,1:R3-2+3:R3$$$", "SEQUENCE loader: Only direct connections supported now."},
        {"PEPTIDE1{A.C}$PEPTIDE1,PEPTIDE1,1:R3-9:R3$$$",
         "SEQUENCE loader: Polymer 'PEPTIDE1' does not contains monomer with number 9."},
        {"PEPTIDE1{A.C}$PEPTIDE2,PEPTIDE1,1:R3-2:R3$$$", "SEQUENCE loader: Polymer 'PEPTIDE2' not found."},
        {"PEPTIDE1{A.C}$PEPTIDE1;PEPTIDE1,1:R3-2:R3$$$",
         "SEQUENCE loader: Unexpected symbol. Expected ',' but found ';'."},
        {"PEPTIDE1{A.C}$PEPTIDE1,PEPTIDE1,1:R9-2:R3$$$",
         "SEQUENCE loader: Unknown attachment point 'R9' in monomer 'A(monomer0)'"},
        {"PEPTIDE1{A.C}$PEPTIDE1,PEPTIDE1,1:R2-2:R1$$$",
         "SEQUENCE loader: Monomer 'A(monomer0)' attachment point 'R2' already connected to monomer'monomer1' "
         "attachment point 'R1'"},
        {"PEPTIDE1{C.C}$PEPTIDE1,PEPTIDE1,1:R3-2:R3|PEPTIDE1,PEPTIDE1,1:R3-2:R3$$$",
         "SEQUENCE loader: Monomer 'C(monomer0)' attachment point 'R3' already connected."},
        {"PEPTIDE1{C.C}$PEPTIDE1,PEPTIDE1,1:R3-2:R3x$$$",
         "SEQUENCE loader: Unknown attachment point 'R3x' in monomer 'C(monomer1)'"},
        {"PEPTIDE1{C.C}$PEPTIDE1,PEPTIDE1,1:R3-2:R3\"a\"x$$",
         "SEQUENCE loader: Unexpected symbol. Expected '|' or '$' but found 'x'."},
        {"PEPTIDE1{C.C}$PEPTIDE1,PEPTIDE1,x:R3-2:R3$$$", "SEQUENCE loader: Monomer number 'x' is not a number."},
        {"PEPTIDE1{C.C}$PEPTIDE1,PEPTIDE1,1:R3-2147483648:R3$$$",
         "SEQUENCE loader: Monomer number '2147483648' is out of range."},
    };
    // Connections are checked against the chain links made before them: in A.C the link 1:R2-2:R1
    // already exists, and a second R3-R3 link finds R3 taken. The text counts monomers from 1 but
    // the messages name them from 0, so number 1 is monomer0. The number 2147483648 is one more
    // than a 32-bit int can hold.
    expectErrors<Loaded>(cases);
}

TEST(SequenceLoaderHelmTest, MakesTemplatesOfInlineSmiles)
{
    // The SMILES contains square brackets of its own, so the monomer ends at the bracket that
    // matches the opening one, not at the first closing one. The sites [*:1] and [*:2] become R1
    // and R2.
    Loaded loaded("PEPTIDE1{[C[C@H](N[*:1])C(=O)[*:2]].A.[C[C@H](N[*:1])C(=O)[*:2]]}$$$$");
    loaded.load();
    // The two SMILES are identical, yet each use makes its own template, Mod0 and Mod1.
    EXPECT_EQ("Mod0/Mod0:1(0,0) A/Ala:2(1.5,0) Mod1/Mod1:3(3,0)", monomersOf(loaded.document));
    EXPECT_EQ("0.R2-1.R1 1.R2-2.R1", connectionsOf(loaded.document));

    const MonomerTemplate& made = loaded.document.templates().at("Mod0");
    EXPECT_EQ(MonomerClass::AminoAcid, made.monomerClass());
    EXPECT_EQ("Mod0", made.getStringProp(MonomerTemplate::ALIAS));
    // Seven atoms: three carbons, the nitrogen, the oxygen and one hydrogen for each of the two
    // R-sites.
    ASSERT_EQ(7u, made.atoms().size());
    ASSERT_EQ(2u, made.attachmentPoints().size());
    for (const auto& entry : made.attachmentPoints())
    {
        // Each R-site became the leaving hydrogen of the point on its neighbour.
        const auto leaving = entry.second.leavingGroup();
        // Both checks must stop the test, since front below needs a leaving group with an entry in
        // it.
        ASSERT_TRUE(leaving.has_value()) << entry.first;
        ASSERT_EQ(1u, leaving->size()) << entry.first;
        const auto& atom = made.atoms().at(static_cast<std::size_t>(leaving->front()));
        // static_cast checks nothing at run time, so this relies on the template's atoms being
        // DovAtom objects.
        EXPECT_EQ("H", static_cast<const DovAtom&>(*atom).label()) << entry.first;
        const auto& anchor = made.atoms().at(static_cast<std::size_t>(entry.second.attachment_atom()));
        // In the SMILES, [*:1] hangs on the nitrogen and [*:2] on the carbon of C(=O).
        EXPECT_EQ(entry.first == "R1" ? "N" : "C", static_cast<const DovAtom&>(*anchor).label());
    }

    // Here the R-site sits between two carbons, so there is no single neighbour to become the
    // anchor of the point.
    Loaded bad("PEPTIDE1{[C[*:1]C]}$$$$");
    EXPECT_EQ("SEQUENCE loader: Attachment point should be connected to single atom", errorOf([&] { bad.load(); }));
    Loaded broken("PEPTIDE1{[C(C]}$$$$");
    // The monomer brackets are balanced, and the open branch inside the SMILES causes the failure.
    // The test asks for an error but leaves its wording open.
    EXPECT_NE("", errorOf([&] { broken.load(); }));
}
