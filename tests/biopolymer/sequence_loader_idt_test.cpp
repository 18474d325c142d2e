/*
 * Checks how SequenceLoader::loadIdt reads IDT strands into sugars, bases and phosphates,
 * including modifications between slashes and mixed bases in parentheses. Loaded adds one modified
 * nucleotide to the library before the text is read, so the tests can expand a modification into
 * its parts and try it in wrong places. Layouts and errors are compared through shared table
 * helpers, while the last test calls the place check directly, without any text.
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
    // The built-in templates, and a modified nucleotide known by the IDT names /5MedC/,
    // /iMedC/ and /3MedC/ made of deoxyribose, cytosine and phosphate.
    struct Loaded : ReadBy<&SequenceLoader::loadIdt>
    {
        explicit Loaded(const std::string& input) : ReadBy(input)
        {
            // The parts are named by ids from the library, so the base class has to set it up
            // first. The group is filled before it is moved into the library.
            MonomerGroupTemplate group("MedC", "MedC", "DNA", "MedC");
            group.addTemplate(library, "dRib");
            group.addTemplate(library, "Cyt");
            group.addTemplate(library, "P");
            library.addMonomerGroupTemplate(std::move(group));
        }
    };
}

TEST(SequenceLoaderIdtTest, ReadsStrands)
{
    // Numbers start at 0 here, and a sugar, its base and the phosphate after it share one. The
    // last nucleotide has no phosphate unless /3Phos/ ends the strand. No prefix gives dR, while
    // r, m and + give R, mR and LR; '*' puts sP in place of P. An empty line adds no row, so C
    // starts at y -3. /iMedC/ expands to three monomers that all carry number 1, whereas an
    // unknown name such as xyz stays one monomer with a generated template id.
    const LayoutCase cases[] = {
        {"ACG",
         "dR/dRib:0(0,0) A/Ade:0(0,-1.5) P/P:0(1.5,0) dR/dRib:1(3,0) C/Cyt:1(3,-1.5) P/P:1(4.5,0) dR/dRib:2(6,0) "
         "G/Gua:2(6,-1.5)",
         "0.R3-1.R1 0.R2-2.R1 3.R3-4.R1 2.R2-3.R1 3.R2-5.R1 6.R3-7.R1 5.R2-6.R1"},
        {"rA*rC", "R/Rib:0(0,0) A/Ade:0(0,-1.5) sP/sP:0(1.5,0) R/Rib:1(3,0) C/Cyt:1(3,-1.5)",
         "0.R3-1.R1 0.R2-2.R1 3.R3-4.R1 2.R2-3.R1"},
        {"mA+C", "mR/mR:0(0,0) A/Ade:0(0,-1.5) P/P:0(1.5,0) LR/LR:1(3,0) C/Cyt:1(3,-1.5)",
         "0.R3-1.R1 0.R2-2.R1 3.R3-4.R1 2.R2-3.R1"},
        // The nucleotide before a final /3Phos/ already has its phosphate.
        {"A/3Phos/", "dR/dRib:0(0,0) A/Ade:0(0,-1.5) P/P:0(1.5,0)", "0.R3-1.R1 0.R2-2.R1"},
        // IDT phosphates are the built-in phosphate, at the ends and inside.
        {"/5Phos/A", "P/P:0(0,0) dR/dRib:1(1.5,0) A/Ade:1(1.5,-1.5)", "1.R3-2.R1 0.R2-1.R1"},
        {"A/iPhos/A", "dR/dRib:0(0,0) A/Ade:0(0,-1.5) P/P:0(1.5,0) P/P:1(3,0) dR/dRib:2(4.5,0) A/Ade:2(4.5,-1.5)",
         "0.R3-1.R1 0.R2-2.R1 2.R2-3.R1 4.R3-5.R1 3.R2-4.R1"},
        {"A\n\nC", "dR/dRib:0(0,0) A/Ade:0(0,-1.5) dR/dRib:0(0,-3) C/Cyt:0(0,-4.5)", "0.R3-1.R1 2.R3-3.R1"},
        {"T/xyz/",
         "dR/dRib:0(0,0) T/Thy:0(0,-1.5) P/P:0(1.5,0) xyz/unknown_monomer_with_idt_alias_xyz:1(3,0)",
         "0.R3-1.R1 0.R2-2.R1 2.R2-3.R1"},
        {"A/iMedC/G",
         "dR/dRib:0(0,0) A/Ade:0(0,-1.5) P/P:0(1.5,0) dR/dRib:1(3,0) C/Cyt:1(3,-1.5) P/P:1(4.5,0) dR/dRib:2(6,0) "
         "G/Gua:2(6,-1.5)",
         "0.R3-1.R1 0.R2-2.R1 3.R3-4.R1 2.R2-3.R1 3.R2-5.R1 6.R3-7.R1 5.R2-6.R1"},
        {"", "", ""},
    };
    expectLayouts<Loaded>(cases);

    expectUnknownTemplate<Loaded>("/xyz/", "unknown_monomer_with_idt_alias_xyz", 4);
}

TEST(SequenceLoaderIdtTest, MakesMixedBaseTemplates)
{
    struct Case
    {
        const char* text;
        const char* id;
        std::vector<std::string> options;
        std::vector<float> ratios;
    };
    // The digits are four pairs for A, C, G and T in that order, and the pairs of bases outside
    // the code are ignored: W stands for A or T, so 10203040 leaves 10 and 40. The r prefix
    // changes the id where it changes the options: r(N) has Ura instead of Thy, but r(R) has
    // neither and stays (R). Without digits there are no ratios.
    const Case cases[] = {
        {"(N1:25252525)A(N1)G", "(N1)", {"Ade", "Cyt", "Gua", "Thy"}, {25, 25, 25, 25}},
        {"ANG", "N", {"Ade", "Cyt", "Gua", "Thy"}, {}},
        {"r(N)", "r(N)", {"Ade", "Cyt", "Gua", "Ura"}, {}},
        {"r(R)", "(R)", {"Ade", "Gua"}, {}},
        {"(W:10203040)", "(W)", {"Ade", "Thy"}, {10, 40}},
    };
    for (const Case& c : cases)
    {
        Loaded loaded(c.text);
        loaded.load();
        // The id includes the parentheses but not the digits, so (N1:25252525) is looked up as
        // (N1).
        ASSERT_TRUE(loaded.document.hasAmbiguousMonomerTemplate(c.id)) << c.text;
        const DovAmbiguousMonomerTemplate& ambiguous = loaded.document.ambiguousTemplates().at(c.id);
        EXPECT_EQ("mixture", ambiguous.subtype()) << c.text;
        std::vector<std::string> options;
        std::vector<float> ratios;
        for (const DovAmbiguousMonomerOption& option : ambiguous.options())
        {
            options.push_back(option.templateId());
            // Options without a ratio are left out, so an empty list means that no option has one.
            if (option.ratio())
                ratios.push_back(*option.ratio());
        }
        EXPECT_EQ(c.options, options) << c.text;
        EXPECT_EQ(c.ratios, ratios) << c.text;
    }

    // The first use defines N1 with its ratios and the second refers to it by name alone. Both
    // monomers must point to the one template.
    Loaded twice("(N1:25252525)A(N1)G");
    twice.load();
    int uses = 0;
    for (const auto& entry : twice.document.monomers())
        uses += entry.second->templateId() == "(N1)" ? 1 : 0;
    EXPECT_EQ(2, uses);
}

TEST(SequenceLoaderIdtTest, RefusesBadInput)
{
    // A mixed base with an index must be defined once, before its first bare use: (N1) alone is
    // unknown, and a second definition is refused. The ratios need all eight digits, and in
    // 25xx2525 the pair for C is not a number. A sugar prefix must be followed by a base, not by
    // another prefix or a modification. '*' replaces a phosphate between two nucleotides, so it
    // fails next to an end phosphate and after /3MedC/, which has none.
    const ErrorCase cases[] = {
        {"A*", "SEQUENCE loader: Invalid IDT sequence: '*' couldn't be the last symbol."},
        {"rrA", "SEQUENCE loader: Sugar prefix 'r' whithout base."},
        {"r/5Phos/", "SEQUENCE loader: Sugar prefix could not be used with modified monomer."},
        {"/5Phos/*A", "SEQUENCE loader: Symbol '*' could be placed only between two nucleotides/nucleosides."},
        {"A*/3Phos/", "SEQUENCE loader: Symbol '*' could be placed only between two nucleotides/nucleosides."},
        {"(N1:2525)", "Invalid IDT ambiguous monomer (N1:2525)"},
        {"(N1:25xx2525)", "SEQUENCE loader: Invalid number 'xx'"},
        {"(N1)", "SEQUENCE loader: Unknown mixed base 'N1'"},
        {"(Nx)", "SEQUENCE loader: Invalid mixed base - only numerical index allowed."},
        {"(N1:25252525)A(N1:25252525)", "SEQUENCE loader: Ambiguous monomer (N1) redefinion"},
        {"()", "SEQUENCE loader: Invalid ambiguous monomer: empty string."},
        {"(N", "SEQUENCE loader: Unexpected end of data"},
        {"A/xyz", "SEQUENCE loader: Unexpected end of data"},
        {"A//", "SEQUENCE loader: Invalid modification: empty string."},
        {"A/ab/", "SEQUENCE loader: Invalid modification: /ab/."},
        {"ACa", "SEQUENCE loader: Invalid symbols in the sequence: a"},
        {"AC\nq", "SEQUENCE loader: Invalid symbols in the sequence: q"},
        {"/3MedC/*", "SEQUENCE loader: Monomer /3MedC/ doesn't have phosphate, so '*' couldn't be applied."},
        {"A/5MedC/G", "SEQUENCE loader: IDT alias '/5MedC/' cannot be used at internal position."},
        {"/3MedC/A", "SEQUENCE loader: IDT alias '/3MedC/' cannot be used at five prime end."},
        {"A/5MedC/", "SEQUENCE loader: IDT alias '/5MedC/' cannot be used at three prime end."},
    };
    expectErrors<Loaded>(cases);
}

TEST(SequenceLoaderIdtTest, ChecksThePlaceOfModifications)
{
    struct Case
    {
        // The expected value is the place where the monomer stands in the strand, and found is the
        // kind of place its alias is meant for. The error names the former.
        IdtModification expected;
        IdtModification found;
        bool hasPrevious;
        const char* message;
    };
    using M = IdtModification;
    // An internal alias passes in all three places. A five prime alias at the three prime end
    // passes when nothing precedes it, because a lone monomer is both the first and the last of
    // its strand; with a previous monomer it is refused.
    const Case cases[] = {
        {M::FIVE_PRIME_END, M::FIVE_PRIME_END, false, ""},
        {M::FIVE_PRIME_END, M::INTERNAL, false, ""},
        {M::FIVE_PRIME_END, M::THREE_PRIME_END, false, "SEQUENCE loader: IDT alias 'X' cannot be used at five prime end."},
        {M::INTERNAL, M::FIVE_PRIME_END, true, "SEQUENCE loader: IDT alias 'X' cannot be used at internal position."},
        {M::INTERNAL, M::INTERNAL, true, ""},
        {M::THREE_PRIME_END, M::FIVE_PRIME_END, true, "SEQUENCE loader: IDT alias 'X' cannot be used at three prime end."},
        {M::THREE_PRIME_END, M::FIVE_PRIME_END, false, ""},
        {M::THREE_PRIME_END, M::INTERNAL, true, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.message,
                  errorOf([&] { SequenceLoader::check_monomer_place("X", c.expected, c.found, c.hasPrevious); }));
}
