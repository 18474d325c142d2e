/*
 * Checks how a document's monomers are split into chains and which connections are set aside on
 * the way. The fixture holds one template per monomer class; tests add monomers and raw
 * connections to it, run parseSimplePolymers and compare the chains as one line of text. What
 * counts as a chain link is decided by two rules on class and attachment point, a plain one and a
 * wider extended one, which the first test checks on their own. Connections that are no chain
 * links are looked at only after a parse, and malformed ones are expected to raise their error
 * there.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "biopolymer/dov_document.h"
#include "biopolymer/sequence_connection_rules.h"
#include "sequence_document_text.h"

using namespace velmor;
using namespace sequence_test;

namespace
{
    // Templates of every class the walk tells apart, each with R1, R2 and R3.
    struct Document
    {
        Document()
        {
            // The class name is passed for both names of the template, so a monomer can later pick
            // its template by class name alone.
            for (const char* className : {"AminoAcid", "Sugar", "Phosphate", "Base", "CHEM", "RNA"})
            {
                MonomerTemplate& made = document.addMonomerTemplate(className, className, IdtAlias(), false);
                for (const char* point : {"R1", "R2", "R3"})
                    made.AddAttachmentPointId(point, -1);
            }
        }

        // Monomers named by the given ids, each of the template of that class.
        void add(const std::string& id, const char* className)
        {
            document.addMonomer(id, id, className);
        }

        // As the document reader keeps a connection: the monomers are not linked yet.
        void link(const std::string& a, const char* pa, const std::string& b, const char* pb)
        {
            // End points name a monomer by its key, not by its bare id: linking A at R2 to B at R1
            // stores monomerA with R2 and monomerB with R1.
            DovConnectionEndPoint ep1;
            DovConnectionEndPoint ep2;
            ep1.setStringProp(DovConnectionEndPoint::MONOMER_ID, "monomer" + a);
            ep1.setStringProp(DovConnectionEndPoint::ATTACHMENT_POINT_ID, pa);
            ep2.setStringProp(DovConnectionEndPoint::MONOMER_ID, "monomer" + b);
            ep2.setStringProp(DovConnectionEndPoint::ATTACHMENT_POINT_ID, pb);
            // Only the first point decides the connection type, so a base pair has to be given
            // with "pair" as its first point.
            const bool hydrogen = std::string(pa) == "pair";
            document.addConnection(hydrogen ? DovConnection::TYPE_NAME_HYDROGEN : DovConnection::TYPE_NAME_SINGLE, ep1,
                                   ep2);
        }

        std::string parse(bool extended = false)
        {
            // The list is new for each call, but the document is not: what a parse does to its
            // connections stays for the next one.
            std::vector<std::deque<std::string>> sequences;
            document.parseSimplePolymers(sequences, extended);
            return text(sequences);
        }

        static std::string text(const std::vector<std::deque<std::string>>& sequences)
        {
            std::string result;
            // Ids in a chain are joined by commas and chains by a bar, so the chains {S1, B1} and
            // {S2} give "S1,B1 | S2".
            for (const auto& sequence : sequences)
            {
                result += result.empty() ? "" : " | ";
                // The first id is told by its address, not its value, so an id that occurs twice
                // in a chain still gets its comma.
                for (const std::string& id : sequence)
                    result += (&id == &sequence.front() ? "" : ",") + id;
            }
            return result;
        }

        DovDocument document;
    };
}

TEST(DovDocumentSequencesTest, DecidesChainLinksByClassAndPoint)
{
    using C = MonomerClass;
    // The last two members are the answers expected from the plain and the extended rule. Each row
    // the plain rule accepts, the extended one accepts too.
    struct Case
    {
        C a;
        const char* pa;
        C b;
        const char* pb;
        bool plain;
        bool extended;
    };
    // Direction counts: RNA at R2 to a sugar's R1 passes both rules, while RNA at R1 to a sugar's
    // R2 passes only the extended one. Equal points are refused for two sugars but accepted for
    // two CHEM monomers by the extended rule.
    const Case cases[] = {
        {C::AminoAcid, "R2", C::AminoAcid, "R1", true, true},
        {C::AminoAcid, "R1", C::AminoAcid, "R2", true, true},
        {C::AminoAcid, "R2", C::AminoAcid, "R2", false, false},
        {C::Sugar, "R3", C::Base, "R1", true, true},
        {C::Sugar, "R3", C::Base, "R2", false, false},
        {C::Base, "R1", C::Sugar, "R3", true, true},
        {C::Sugar, "R2", C::Phosphate, "R1", true, true},
        {C::Phosphate, "R2", C::Phosphate, "R1", false, true},
        {C::RNA, "R2", C::Sugar, "R1", true, true},
        {C::RNA, "R1", C::Sugar, "R2", false, true},
        {C::DNA, "R1", C::DNA, "R2", true, true},
        {C::DNA, "R2", C::RNA, "R1", false, true},
        {C::CHEM, "R2", C::AminoAcid, "R1", false, false},
        {C::CHEM, "R2", C::Sugar, "R1", false, true},
        {C::CHEM, "R1", C::CHEM, "R1", false, true},
        {C::Sugar, "R1", C::Sugar, "R1", false, false},
        {C::Linker, "R2", C::Linker, "R1", false, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.plain, isSequenceConnection(c.a, c.pa, c.b, c.pb)) << static_cast<int>(c.a) << c.pa << c.pb;
        EXPECT_EQ(c.extended, isExtendedSequenceConnection(c.a, c.pa, c.b, c.pb))
            << static_cast<int>(c.a) << c.pa << c.pb;
    }
}

TEST(DovDocumentSequencesTest, WalksChainsFromTheirR1End)
{
    // B is added first though it stands in the middle, so the order of adding can't give the right
    // answer: the chain has to be followed back over B's R1 to A before it is listed.
    Document peptide;
    peptide.add("B", "AminoAcid");
    peptide.add("A", "AminoAcid");
    peptide.add("C", "AminoAcid");
    peptide.link("A", "R2", "B", "R1");
    peptide.link("B", "R2", "C", "R1");
    EXPECT_EQ("A,B,C", peptide.parse());

    // The base hangs on R3 beside the backbone, yet is listed right after its own sugar and ahead
    // of the phosphate that follows on R2.
    Document rna;
    rna.add("S1", "Sugar");
    rna.add("B1", "Base");
    rna.add("P1", "Phosphate");
    rna.add("S2", "Sugar");
    rna.add("B2", "Base");
    rna.link("S1", "R3", "B1", "R1");
    rna.link("S1", "R2", "P1", "R1");
    rna.link("P1", "R2", "S2", "R1");
    rna.link("S2", "R3", "B2", "R1");
    EXPECT_EQ("S1,B1,P1,S2,B2", rna.parse());

    // Started in the middle, the backward pass puts each partner after its sugar too.
    Document middle;
    // S2 comes first here, so S1 is reached backwards over R1, and B1 must then land between S1
    // and S2 and not in front of S1.
    middle.add("S2", "Sugar");
    middle.add("B2", "Base");
    middle.add("S1", "Sugar");
    middle.add("B1", "Base");
    middle.link("S1", "R3", "B1", "R1");
    middle.link("S2", "R3", "B2", "R1");
    middle.link("S1", "R2", "S2", "R1");
    EXPECT_EQ("S1,B1,S2,B2", middle.parse());

    // A sugar's R3 links to a base only at R1. With R2 the two stay separate chains, and the
    // connection is kept among the set-aside ones, not lost.
    Document wrongBase;
    wrongBase.add("S", "Sugar");
    wrongBase.add("B", "Base");
    wrongBase.link("S", "R3", "B", "R2");
    EXPECT_EQ("S | B", wrongBase.parse());
    EXPECT_EQ(1u, wrongBase.document.nonSequenceConnections().size());
}

TEST(DovDocumentSequencesTest, SetsAsideConnectionsThatAreNoChainLinks)
{
    // Each of the three links would pass as a chain link by itself. One has to be taken out, or
    // the chain would have no R1 end to start from.
    Document ring;
    for (const char* id : {"A", "B", "C"})
        ring.add(id, "AminoAcid");
    ring.link("A", "R2", "B", "R1");
    ring.link("B", "R2", "C", "R1");
    ring.link("C", "R2", "A", "R1");
    EXPECT_EQ("A,B,C", ring.parse());
    ASSERT_EQ(1u, ring.document.nonSequenceConnections().size());
    // The ring-closing link, C.R2 to A.R1.
    EXPECT_EQ("monomerC", ring.document.nonSequenceConnections()[0].ep1().getStringProp(DovConnectionEndPoint::MONOMER_ID));

    // The same R2 to R1 link would make the chain A,B if added in the usual way; being added as
    // explicit keeps it out of the chain whatever its classes and points.
    Document explicitLink;
    explicitLink.add("A", "AminoAcid");
    explicitLink.add("B", "AminoAcid");
    DovConnectionEndPoint ep1;
    DovConnectionEndPoint ep2;
    ep1.setStringProp(DovConnectionEndPoint::MONOMER_ID, "monomerA");
    ep1.setStringProp(DovConnectionEndPoint::ATTACHMENT_POINT_ID, "R2");
    ep2.setStringProp(DovConnectionEndPoint::MONOMER_ID, "monomerB");
    ep2.setStringProp(DovConnectionEndPoint::ATTACHMENT_POINT_ID, "R1");
    explicitLink.document.addExplicitConnection(ep1, ep2);
    EXPECT_EQ("A | B", explicitLink.parse());
    EXPECT_EQ(1u, explicitLink.document.nonSequenceConnections().size());

    // Two CHEM monomers joined at R1 form a chain only under the extended rule. Each mode gets its
    // own document, so the first parse can't affect the second.
    Document chem;
    chem.add("X", "CHEM");
    chem.add("Y", "CHEM");
    chem.link("X", "R1", "Y", "R1");
    EXPECT_EQ("X | Y", chem.parse(false));
    Document chemExtended;
    chemExtended.add("X", "CHEM");
    chemExtended.add("Y", "CHEM");
    chemExtended.link("X", "R1", "Y", "R1");
    EXPECT_EQ("X,Y", chemExtended.parse(true));

    // The second parse appends to the list it is given, so the chains appear twice, while the pair
    // must still be recorded only once among the set-aside connections.
    Document paired;
    paired.add("A", "Base");
    paired.add("B", "Base");
    paired.link("A", "pair", "B", "pair");
    std::vector<std::deque<std::string>> sequences;
    paired.document.parseSimplePolymers(sequences, false);
    paired.document.parseSimplePolymers(sequences, false);
    EXPECT_EQ("A | B | A | B", Document::text(sequences));
    EXPECT_EQ(1u, paired.document.nonSequenceConnections().size());
}

TEST(DovDocumentSequencesTest, RefusesBrokenConnections)
{
    // Each end point is given as a list of property and value; an empty list leaves that end
    // without any property.
    struct Case
    {
        std::vector<std::pair<int, std::string>> ep1;
        std::vector<std::pair<int, std::string>> ep2;
        const char* message;
    };
    using EP = DovConnectionEndPoint;
    // The first four rows lack a monomer or an attachment point on one end or both. In the last,
    // both ends are named, but the monomer is joined by an atom id where an attachment point is
    // needed.
    const Case cases[] = {
        {{{EP::MONOMER_ID, "monomerA"}, {EP::ATTACHMENT_POINT_ID, "R2"}}, {}, "Dov Document: Connection with only one end point."},
        {{}, {}, "Dov Document: Connection with empty point."},
        {{{EP::MONOMER_ID, "monomerA"}, {EP::ATTACHMENT_POINT_ID, "R2"}}, {{EP::MONOMER_ID, "monomerB"}},
         "Dov Document: Connection with only one attachment point id."},
        {{{EP::MONOMER_ID, "monomerA"}}, {{EP::MONOMER_ID, "monomerB"}}, "Dov Document: Connection with empty attachment point."},
        {{{EP::MONOMER_ID, "monomerA"}, {EP::ATOM_ID, "1"}}, {{EP::MOLECULE_ID, "mol0"}, {EP::ATOM_ID, "1"}},
         "Dov Document: Wrong connection point"},
    };
    for (const Case& c : cases)
    {
        Document broken;
        broken.add("A", "AminoAcid");
        broken.add("B", "AminoAcid");
        EP ep1;
        EP ep2;
        for (const auto& option : c.ep1)
            ep1.setStringProp(option.first, option.second);
        for (const auto& option : c.ep2)
            ep2.setStringProp(option.first, option.second);
        // Adding accepts a broken connection without complaint; only the parse is wrapped in
        // errorOf, so the error has to come from there.
        broken.document.addConnection(ep1, ep2);
        EXPECT_EQ(c.message, errorOf([&] { broken.parse(); }));
    }

    // The valid counterpart of the last row above: the monomer gives an attachment point and the
    // molecule an atom. This raises no error, but it links no two monomers, so A stays a chain of
    // one and the connection is set aside.
    Document toMolecule;
    toMolecule.add("A", "AminoAcid");
    EP monomer;
    EP atom;
    monomer.setStringProp(EP::MONOMER_ID, "monomerA");
    monomer.setStringProp(EP::ATTACHMENT_POINT_ID, "R3");
    atom.setStringProp(EP::MOLECULE_ID, "mol0");
    atom.setStringProp(EP::ATOM_ID, "2");
    toMolecule.document.addConnection(monomer, atom);
    EXPECT_EQ("A", toMolecule.parse());
    EXPECT_EQ(1u, toMolecule.document.nonSequenceConnections().size());
}
