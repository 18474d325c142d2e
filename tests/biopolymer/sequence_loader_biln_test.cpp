/*
 * Runs SequenceLoader::loadBILN over a small hand-made library and checks both the layouts it
 * builds and the texts it refuses. Loaded registers its templates while it is constructed, so they
 * are in the library before load runs. Good texts go through expectLayouts, which compares
 * monomers and connections as text; bad texts are loaded one by one and must all end in the same
 * error message.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "biopolymer/dov_document.h"
#include "biopolymer/monomer_template_library.h"
#include "biopolymer/sequence_loader.h"
#include "sequence_document_text.h"
#include "sequence_loader_test_support.h"

using namespace velmor;
using namespace sequence_test;

namespace
{
    // Amino acids A, B, D-Ala (R1, R2), C (R1, R2, R3), the CHEM cap Cap (R1 only), and a
    // sugar with a BILN alias, which the notation does not take.
    struct Loaded : ReadBy<&SequenceLoader::loadBILN>
    {
        explicit Loaded(const std::string& input) : ReadBy(input, false)
        {
            add("A", "AminoAcid", {"R1", "R2"});
            add("B", "AminoAcid", {"R1", "R2"});
            add("D-Ala", "AminoAcid", {"R1", "R2"});
            add("C", "AminoAcid", {"R1", "R2", "R3"});
            add("Cap", "CHEM", {"R1"});
            add("Sug", "Sugar", {"R1", "R2"});
        }

        // The template id is the alias with a t in front, so an expected entry such as A/tA shows
        // that the alias was resolved to this template.
        void add(const char* alias, const char* className, const std::vector<std::string>& points)
        {
            MonomerTemplate& made = library.addMonomerTemplate(std::string("t") + alias, className, IdtAlias(), false);
            made.setStringProp(MonomerTemplate::ALIAS, alias);
            made.setStringProp(MonomerTemplate::ALIAS_BILN, alias);
            for (const std::string& point : points)
                made.AddAttachmentPointId(point, -1);
        }
    };
}

TEST(SequenceLoaderBilnTest, ReadsChainsAndCrossLinks)
{
    // Monomers are numbered from 1 across chains, while connections use indices from 0. In the
    // third case both C(1,3) share bond 1, which joins their R3 points as 2.R3-3.R3.
    const LayoutCase cases[] = {
        {"A-B-C", "A/tA:1(0,0) B/tB:2(1.5,0) C/tC:3(3,0)", "0.R2-1.R1 1.R2-2.R1"},
        {"A-B.C-A", "A/tA:1(0,0) B/tB:2(1.5,0) C/tC:3(0,-1.5) A/tA:4(1.5,-1.5)", "0.R2-1.R1 2.R2-3.R1"},
        {"  A - B . C(1, 3) -C(1,3)  ", "A/tA:1(0,0) B/tB:2(1.5,0) C/tC:3(0,-1.5) C/tC:4(1.5,-1.5)",
         "0.R2-1.R1 2.R2-3.R1 2.R3-3.R3"},
        {"A(1,2).B(1,1)", "A/tA:1(0,0) B/tB:2(0,-1.5)", "0.R2-1.R1"},
        // The cross-link takes A's R2, so the chain is joined the other way round.
        {"A(1,2)-B-C(1,1)", "A/tA:1(0,0) B/tB:2(1.5,0) C/tC:3(3,0)", "0.R1-1.R2 1.R1-2.R2 0.R2-2.R1"},
        {"A-B-", "A/tA:1(0,0) B/tB:2(1.5,0)", "0.R2-1.R1"},
        {"[D-Ala]-Cap", "D-Ala/tD-Ala:1(0,0) Cap/tCap:2(1.5,0)", "0.R2-1.R1"},
    };
    expectLayouts<Loaded>(cases);
}

TEST(SequenceLoaderBilnTest, RefusesWhatIsNoBiln)
{
    // Attachment points and bond ends are checked as well as syntax: C(1,3)-C(2,3) leaves each
    // bond with one end, and the middle Cap of Cap-Cap-Cap would need two points but has one.
    const char* const cases[] = {
        "",
        "  \n ",
        "A B",
        "A.",
        ".A",
        "-A",
        "A..B",
        "A--B",
        "A.-B",
        "A(1,3)",
        "C(1,3)-C(1,3)-C(1,3)",
        "A(1,3)-C(1,3)",
        "C(1,3)-C(2,3)",
        "C(1,3)(2,3)-C(1,3)-C(2,3)",
        "Cap-Cap-Cap",
        "Sug",
        "Xyz",
        "[A.c]",
        "[A b]",
        "[A",
        "A]",
        "A(1,3",
        "A(0,3)",
        "A(99999999999,3)",
        "A(1;3)",
    };
    for (const char* text : cases)
    {
        Loaded loaded(text);
        // The message is the same for each case, so the streamed text is what identifies a failing
        // one.
        EXPECT_EQ("SEQUENCE loader: The string cannot be interpreted as a valid BILN string.",
                  errorOf([&] { loaded.load(); }))
            << text;
    }
}
