/*
 * Checks what SequenceLoader puts into a DovDocument when it reads plain sequences, three-letter
 * peptides and FASTA. Each case gets a fresh Loaded, whose document is filled by loadSequence or
 * loadFasta and then turned into text by monomersOf and connectionsOf. Mixed codes are checked
 * through the ambiguous templates they leave in the document, and bad input through the message
 * caught by errorOf.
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
    using Loaded = LoadedText;

    // Keeps the order of the options, so the comparisons below fail if the loader lists the same
    // options in another order.
    std::vector<std::string> optionIds(const DovAmbiguousMonomerTemplate& ambiguous)
    {
        std::vector<std::string> ids;
        for (const DovAmbiguousMonomerOption& option : ambiguous.options())
            ids.push_back(option.templateId());
        return ids;
    }
}

TEST(SequenceLoaderDocumentTest, ReadsSequencesIntoMonomersAndConnections)
{
    struct Case
    {
        const char* text;
        const char* type;
        const char* monomers;
        const char* connections;
    };
    // From the second nucleotide on, a phosphate is created after its sugar and base. In ACG the
    // indices are sugar 0, base 1, sugar 2, base 3, phosphate 4, hence the backbone 0.R2-4.R1
    // 4.R2-2.R1. The phosphate carries the number of the nucleotide before it. A space starts a
    // new chain with numbering from 1, placed 1.5 lower for peptides and 3 lower for nucleotides,
    // whose bases fill the row between. In three-letter text a line break may fall inside a code,
    // as in Al and a.
    const Case cases[] = {
        {"ACG", "RNA",
         "R/Rib:1(0,0) A/Ade:1(0,-1.5) R/Rib:2(3,0) C/Cyt:2(3,-1.5) P/P:1(1.5,0) R/Rib:3(6,0) G/Gua:3(6,-1.5) "
         "P/P:2(4.5,0)",
         "0.R3-1.R1 2.R3-3.R1 0.R2-4.R1 4.R2-2.R1 5.R3-6.R1 2.R2-7.R1 7.R2-5.R1"},
        {"acgu", "RNA",
         "R/Rib:1(0,0) A/Ade:1(0,-1.5) R/Rib:2(3,0) C/Cyt:2(3,-1.5) P/P:1(1.5,0) R/Rib:3(6,0) G/Gua:3(6,-1.5) "
         "P/P:2(4.5,0) R/Rib:4(9,0) U/Ura:4(9,-1.5) P/P:3(7.5,0)",
         "0.R3-1.R1 2.R3-3.R1 0.R2-4.R1 4.R2-2.R1 5.R3-6.R1 2.R2-7.R1 7.R2-5.R1 8.R3-9.R1 5.R2-10.R1 10.R2-8.R1"},
        {"AC D", "PEPTIDE", "A/Ala:1(0,0) C/Cys:2(1.5,0) D/Asp:1(0,-1.5)", "0.R2-1.R1"},
        {"A T", "DNA", "dR/dRib:1(0,0) A/Ade:1(0,-1.5) dR/dRib:1(0,-3) T/Thy:1(0,-4.5)", "0.R3-1.R1 2.R3-3.R1"},
        {"AlaGly Ser", "PEPTIDE-3-LETTER", "A/Ala:1(0,0) G/Gly:2(1.5,0) S/Ser:1(0,-1.5)", "0.R2-1.R1"},
        {"Al\na", "PEPTIDE-3-LETTER", "A/Ala:1(0,0)", ""},
        {"", "PEPTIDE-3-LETTER", "", ""},
    };
    for (const Case& c : cases)
    {
        Loaded loaded(c.text);
        loaded.loader.loadSequence(loaded.document, c.type);
        EXPECT_EQ(c.monomers, monomersOf(loaded.document)) << c.text;
        EXPECT_EQ(c.connections, connectionsOf(loaded.document)) << c.text;
    }
}

TEST(SequenceLoaderDocumentTest, MakesAmbiguousTemplatesForMixedCodes)
{
    struct Case
    {
        const char* text;
        const char* type;
        const char* code;
        std::vector<std::string> options;
        std::vector<std::string> points;
    };
    // N depends on the type: its last option is Thy for DNA and Ura for RNA. Ambiguous bases offer
    // just R1, the point that joins the sugar, while ambiguous amino acids need R1 and R2 to sit
    // in a chain. Asx is stored under the one-letter code B.
    const Case cases[] = {
        {"ANT", "DNA", "N", {"Ade", "Cyt", "Gua", "Thy"}, {"R1"}},
        {"ANT", "RNA", "N", {"Ade", "Cyt", "Gua", "Ura"}, {"R1"}},
        {"AXB", "PEPTIDE", "B", {"Asp", "Asn"}, {"R1", "R2"}},
        {"AsxXaa", "PEPTIDE-3-LETTER", "B", {"Asp", "Asn"}, {"R1", "R2"}},
    };
    for (const Case& c : cases)
    {
        Loaded loaded(c.text);
        loaded.loader.loadSequence(loaded.document, c.type);
        // Stops the test here when the template is missing, because the at call below would
        // otherwise throw.
        ASSERT_TRUE(loaded.document.hasAmbiguousMonomerTemplate(c.code)) << c.text;
        const DovAmbiguousMonomerTemplate& ambiguous = loaded.document.ambiguousTemplates().at(c.code);
        EXPECT_EQ("alternatives", ambiguous.subtype()) << c.text;
        EXPECT_EQ(c.options, optionIds(ambiguous)) << c.text;
        std::vector<std::string> points;
        for (const auto& point : ambiguous.attachmentPoints())
            points.push_back(point.first);
        EXPECT_EQ(c.points, points) << c.text;
    }

    Loaded peptide("AXB");
    peptide.loader.loadSequence(peptide.document, "PEPTIDE");
    EXPECT_EQ(22u, peptide.document.ambiguousTemplates().at("X").options().size());
    EXPECT_EQ("A/Ala:1(0,0) X/X:2(1.5,0) B/B:3(3,0)", monomersOf(peptide.document));
    // A tilde marks a connection end that is an ambiguous monomer: X and B at indices 1 and 2 have
    // it, the plain Ala at 0 does not.
    EXPECT_EQ("0.R2-~1.R1 ~1.R2-~2.R1", connectionsOf(peptide.document));
}

TEST(SequenceLoaderDocumentTest, ReadsFastaIntoTheDocument)
{
    // The ;note line is skipped and the dash in D-E is dropped, so E directly follows D as number
    // 2. Numbering starts again at 1 for the second record.
    Loaded loaded(">first\n*AC\n;note\n>second\nD-E");
    loaded.loader.loadFasta(loaded.document, "PEPTIDE");
    // The leading '*' only moves the start to the next row.
    EXPECT_EQ("A/Ala:1(0,-1.5) C/Cys:2(1.5,-1.5) D/Asp:1(0,-3) E/Glu:2(1.5,-3)", monomersOf(loaded.document));
    EXPECT_EQ("0.R2-1.R1 2.R2-3.R1", connectionsOf(loaded.document));
    // Headers are kept with their leading '>' and in the order of the records.
    EXPECT_EQ((std::vector<std::string>{">first", ">second"}), loaded.document.fastaProps());
}

TEST(SequenceLoaderDocumentTest, RefusesBadInput)
{
    // A single DNA letter needs a sugar and a base but no phosphate. With dR present, the base is
    // the one part that cannot be found, so the error has to name class Base.
    MonomerTemplateLibrary withoutA;
    withoutA.addMonomerTemplate("dR", "Sugar", IdtAlias(), false).setStringProp(MonomerTemplate::ALIAS, "dR");

    struct Case
    {
        const char* text;
        const char* type;
        bool fasta;
        const char* message;
    };
    // Type names are case-sensitive, and PEPTIDE-3-LETTER is accepted by loadSequence but not by
    // loadFasta. Lower-case acgu, fine as a plain sequence, is refused as FASTA, and its symbols
    // are reported even though the header is missing too. AlaFoo has the right shape and fails on
    // the unknown name, whereas alaGly, Al1 and AlaGl already fail on their form.
    const Case cases[] = {
        {"acgu", "RNA", true, "SEQUENCE loader: Invalid symbols in the sequence: a,c,g,u"},
        {"ACGU", "RNA", true, "SEQUENCE loader: Invalid FASTA: no '>' headers"},
        {"AC1", "PEPTIDE", false, "SEQUENCE loader: Invalid symbols in the sequence: 1"},
        {"ACGU", "rna", false, "SEQUENCE loader: Bad sequence type: rna"},
        {"ACGU", "PEPTIDE-3-LETTER", true, "SEQUENCE loader: Bad sequence type: PEPTIDE-3-LETTER"},
        {"AlaFoo", "PEPTIDE-3-LETTER", false, "SEQUENCE loader: Unknown monomer name 'Foo'."},
        {"alaGly", "PEPTIDE-3-LETTER", false,
         "SEQUENCE loader: Given string cannot be interpreted as a valid three letter sequence because of incorrect "
         "formatting."},
        {"Al1", "PEPTIDE-3-LETTER", false,
         "SEQUENCE loader: Given string cannot be interpreted as a valid three letter sequence because of incorrect "
         "formatting."},
        {"AlaGl", "PEPTIDE-3-LETTER", false,
         "SEQUENCE loader: Given string cannot be interpreted as a valid three letter sequence because of incorrect "
         "formatting."},
    };
    for (const Case& c : cases)
    {
        Loaded loaded(c.text);
        // The comma-free lambda body lets one table drive both entry points; errorOf returns the
        // text of the error that the chosen one raises.
        EXPECT_EQ(c.message, errorOf([&] {
                      if (c.fasta)
                          loaded.loader.loadFasta(loaded.document, c.type);
                      else
                          loaded.loader.loadSequence(loaded.document, c.type);
                  }))
            << c.text;
    }

    // Built by hand because this case needs its own library in place of the one that Loaded
    // supplies.
    BufferScanner scanner("A");
    SequenceLoader loader(scanner, withoutA);
    DovDocument document;
    EXPECT_EQ("SEQUENCE loader: Monomer template with class 'Base' and alias 'A' not found in monomer library",
              errorOf([&] { loader.loadSequence(document, SequenceLoader::DNA); }));
}
