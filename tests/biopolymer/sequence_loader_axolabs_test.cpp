/*
 * Reads strands in AxoLabs notation into a document and compares monomers, positions and
 * connections as text. The fixture adds to the library the few templates that the inputs name,
 * since reading looks its names up there. Single strands show the spacing and the phosphates, the
 * duplex shows the alignment and pairing of two strands, and the error cases fix the messages for
 * malformed or overlong input.
 */
#include <gtest/gtest.h>

#include <string>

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
    // The built-in templates, with the 2'-fluoro nucleotides written Af, Cf, Gf and Uf
    // (ribose, base and phosphate here), and a linker known as the AxoLabs name "Lk".
    struct Loaded : ReadBy<&SequenceLoader::loadAxoLabs>
    {
        explicit Loaded(const std::string& input) : ReadBy(input)
        {
            for (const char* base : {"Ade", "Cyt", "Gua", "Ura"})
            {
                const std::string name = std::string(1, base[0]) + "f";
                // The group gets its three parts and its alias before it is moved into the
                // library, because the local object must not be relied on afterwards.
                MonomerGroupTemplate group(name, name, "RNA");
                group.addTemplate(library, "Rib");
                group.addTemplate(library, base);
                group.addTemplate(library, "P");
                group.setAliasAxoLabs(name);
                library.addMonomerGroupTemplate(std::move(group));
            }
            MonomerTemplate& linker = library.addMonomerTemplate("Lnk", "CHEM", IdtAlias(), false);
            linker.setStringProp(MonomerTemplate::ALIAS, "Lnk");
            linker.setStringProp(MonomerTemplate::ALIAS_AXOLABS, "Lk");
            // Both points are needed for the linker to sit inside a strand: R1 takes the bond from
            // the phosphate before it and R2 the bond to the next monomer.
            linker.AddAttachmentPointId("R1", -1);
            linker.AddAttachmentPointId("R2", -1);
        }
    };
}

TEST(SequenceLoaderAxoLabsTest, ReadsSingleStrands)
{
    // One step is 1.5, and a base lies one step below its sugar. The phosphate of a nucleotide
    // appears only when another follows, so AfCf has one P. A leading p gets seqid 0 and shifts
    // the strand by 1.5; "s" puts sP in the place of P.
    const LayoutCase cases[] = {
        {"5'-AfCf-3'", "R/Rib:1(0,0) A/Ade:1(0,-1.5) P/P:1(1.5,0) R/Rib:2(3,0) C/Cyt:2(3,-1.5)",
         "0.R3-1.R1 0.R2-2.R1 2.R2-3.R1 3.R3-4.R1"},
        {"5'-pAfCfp-3'",
         "P/P:0(0,0) R/Rib:1(1.5,0) A/Ade:1(1.5,-1.5) P/P:1(3,0) R/Rib:2(4.5,0) C/Cyt:2(4.5,-1.5) P/P:2(6,0)",
         "0.R2-1.R1 1.R3-2.R1 1.R2-3.R1 3.R2-4.R1 4.R3-5.R1 4.R2-6.R1"},
        {"5'-AfsCf-3'", "R/Rib:1(0,0) A/Ade:1(0,-1.5) sP/sP:1(1.5,0) R/Rib:2(3,0) C/Cyt:2(3,-1.5)",
         "0.R3-1.R1 0.R2-2.R1 2.R2-3.R1 3.R3-4.R1"},
        {"5'-AfLk(xyz)-3'", "R/Rib:1(0,0) A/Ade:1(0,-1.5) P/P:1(1.5,0) Lnk/Lnk:2(3,0) (xyz)/(xyz):3(4.5,0)",
         "0.R3-1.R1 0.R2-2.R1 2.R2-3.R1 3.R2-4.R1"},
        {"\n\n5'-Af-3'\r\n", "R/Rib:1(0,0) A/Ade:1(0,-1.5)", "0.R3-1.R1"},
    };
    expectLayouts<Loaded>(cases);

    expectUnknownTemplate<Loaded>("5'-(xyz)-3'", "(xyz)", 2);
}

TEST(SequenceLoaderAxoLabsTest, PairsTheStrandsOfADuplex)
{
    // The second strand runs right to left three rows lower, its bases above its backbone,
    // and each complementary base pair is joined by a hydrogen bond.
    Loaded loaded("5'-AfCf-3'\n5'-GfUf-3'\n5'-Af-3'");
    loaded.load();
    // Monomers are numbered as they are added, so the second strand starts at 5. Read from right
    // to left it is U G under A C, which gives the hydrogen bonds 1-9 (A with U) and 4-6 (C with
    // G). Its backbone links still run from 5' to 3' while x falls from 3 to 0. The third strand
    // has no partner and is laid out as a single strand below.
    EXPECT_EQ("R/Rib:1(0,0) A/Ade:1(0,-1.5) P/P:1(1.5,0) R/Rib:2(3,0) C/Cyt:2(3,-1.5) "
              "R/Rib:3(3,-4.5) G/Gua:3(3,-3) P/P:3(1.5,-4.5) R/Rib:4(0,-4.5) U/Ura:4(0,-3) "
              "R/Rib:5(0,-6) A/Ade:5(0,-7.5)",
              monomersOf(loaded.document));
    EXPECT_EQ("0.R3-1.R1 0.R2-2.R1 2.R2-3.R1 3.R3-4.R1 5.R3-6.R1 5.R2-7.R1 7.R2-8.R1 8.R3-9.R1 1-9(h) 4-6(h) "
              "10.R3-11.R1",
              connectionsOf(loaded.document));
}

TEST(SequenceLoaderAxoLabsTest, RefusesBadInput)
{
    // The length is checked before the ends: "5'-A-3" has six characters and is too short, while
    // "5'-Af-3" has seven and fails on its last three, "f-3". An "s" needs a nucleotide on both
    // sides, so it is refused at either end and also before a closing p.
    const ErrorCase cases[] = {
        {"\n\r\n\n", "SEQUENCE loader: Empty string"},
        {"5'-A-3", "SEQUENCE loader: Sequence too short: '5'-A-3'"},
        {"5'-Af-3", "SEQUENCE loader: Invalid AxoLabs sequence: expected -3' got f-3"},
        {"3'-Af-5'", "SEQUENCE loader: Invalid AxoLabs sequence: expected 5'- got 3'-"},
        {"5'-AfpCf-3'", "SEQUENCE loader: Invalid AxoLabs sequence: phosphate 'p' can only be terminal."},
        {"5'-sAf-3'", "SEQUENCE loader: Invalid AxoLabs sequence: phosphate 's' can only be internal."},
        {"5'-Afs-3'", "SEQUENCE loader: Invalid AxoLabs sequence: phosphate 's' can only be internal."},
        {"5'-Afsp-3'", "SEQUENCE loader: Invalid AxoLabs sequence: phosphate 's' can only be internal."},
        {"5'-Af(xyz-3'", "SEQUENCE loader: Unexpected end of data"},
        {"5'-AfQ-3'", "SEQUENCE loader: Unexpected end of data"},
        {"5'-QQ-3'", "SEQUENCE loader: The following string cannot be interpreted as an AxoLabs string: QQ"},
    };
    expectErrors<Loaded>(cases);

    // Two strands are aligned in a table of their lengths' product: longer ones are refused
    // before anything is placed.
    std::string strand = "5'-";
    // 5001 times two letters gives the 10002 characters of the message; the 5'- and -3' marks are
    // not counted.
    for (int i = 0; i < 5001; i++)
        strand += "Af";
    strand += "-3'";
    Loaded tooLong(strand + "\n" + strand);
    EXPECT_EQ("SEQUENCE loader: AxoLabs strand of 10002 characters is longer than 10000.",
              errorOf([&] { tooLong.load(); }));
    EXPECT_TRUE(tooLong.document.monomers().empty());
}
