/*
 * Checks the SequenceLoader overloads that write into a Molecule, where each monomer becomes a
 * template atom. The helpers build a scanner, an empty library and a loader for each call, and the
 * tests then read the molecule back as text. They compare atom positions and bond counts, the
 * template groups, the FASTA headers kept as properties, and the errors, including what stays in
 * the molecule after a failed load.
 */
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "base/buffer_scanner.h"
#include "biopolymer/monomer_template_library.h"
#include "biopolymer/sequence_loader.h"
#include "molecule/molecule.h"
#include "molecule/molecule_tgroups.h"
#include "sequence_document_text.h"

using namespace velmor;
using sequence_test::errorOf;

namespace
{
    // Reads the text into the molecule against an empty library, as FASTA or as a plain sequence.
    void load(Molecule& mol, const std::string& text, const std::string& type, bool fasta)
    {
        // Scanner, library and loader end with this call, so the tests see just what was written
        // into the molecule.
        BufferScanner scanner(text.c_str());
        MonomerTemplateLibrary library;
        SequenceLoader loader(scanner, library);
        if (fasta)
            loader.loadFasta(mol, type);
        else
            loader.loadSequence(mol, type);
    }

    void loadSequence(Molecule& mol, const std::string& text, const std::string& type)
    {
        load(mol, text, type, false);
    }

    void loadFasta(Molecule& mol, const std::string& text, const std::string& type)
    {
        load(mol, text, type, true);
    }

    std::string atomsOf(Molecule& mol)
    {
        std::string text;
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
        {
            const Vec3f& xyz = mol.getAtomXyz(v);
            char buf[96];
            // Adding 0.0f turns a negative zero into a positive one, which would otherwise be
            // printed as -0 and break the comparison.
            std::snprintf(buf, sizeof(buf), "%s%s/%s:%d(%g,%g)", text.empty() ? "" : " ", mol.getTemplateAtom(v),
                          mol.getTemplateAtomClass(v), mol.getTemplateAtomSeqid(v), xyz.x + 0.0f, xyz.y + 0.0f);
            text += buf;
        }
        return text;
    }

    std::set<std::string> groupAliases(Molecule& mol)
    {
        // The set hides duplicates and order, so the test that uses it checks the number of groups
        // separately.
        std::set<std::string> aliases;
        for (int i = mol.tgroups.begin(); i != mol.tgroups.end(); i = mol.tgroups.next(i))
            aliases.insert(mol.tgroups.getTGroup(i).alias.ptr());
        return aliases;
    }
}

TEST(SequenceLoaderMoleculeTest, PlacesMonomersOnTheGrid)
{
    struct Case
    {
        const char* text;
        const char* type;
        const char* atoms;
        int bonds;
    };
    // Bonds follow from the chains: one per base and two per phosphate. ACGU has 4 bases and 3
    // phosphates, so 4 + 6 = 10, and the split AC GT loses a phosphate and gets 8. Lines that
    // start with a number may use lower-case letters, and their line break does not end the chain:
    // the two lines form one chain of 8 nucleotides with 8 + 14 = 22 bonds. T in RNA stays T.
    const Case cases[] = {
        {"ACGU", "RNA",
         "R/SUGAR:1(0,0) A/BASE:1(0,-1.5) R/SUGAR:2(3,0) C/BASE:2(3,-1.5) P/PHOSPHATE:1(1.5,0) R/SUGAR:3(6,0) "
         "G/BASE:3(6,-1.5) P/PHOSPHATE:2(4.5,0) R/SUGAR:4(9,0) U/BASE:4(9,-1.5) P/PHOSPHATE:3(7.5,0)",
         10},
        {"AC DE", "PEPTIDE", "Ala/AA:1(0,0) Cys/AA:2(1.5,0) Asp/AA:1(0,-1.5) Glu/AA:2(1.5,-1.5)", 2},
        {"AC GT", "DNA",
         "dR/SUGAR:1(0,0) A/BASE:1(0,-1.5) dR/SUGAR:2(3,0) C/BASE:2(3,-1.5) P/PHOSPHATE:1(1.5,0) "
         "dR/SUGAR:1(0,-3) G/BASE:1(0,-4.5) dR/SUGAR:2(3,-3) T/BASE:2(3,-4.5) P/PHOSPHATE:1(1.5,-3)",
         8},
        {"1 acgtac\n7 gt", "DNA",
         "dR/SUGAR:1(0,0) A/BASE:1(0,-1.5) dR/SUGAR:2(3,0) C/BASE:2(3,-1.5) P/PHOSPHATE:1(1.5,0) "
         "dR/SUGAR:3(6,0) G/BASE:3(6,-1.5) P/PHOSPHATE:2(4.5,0) dR/SUGAR:4(9,0) T/BASE:4(9,-1.5) "
         "P/PHOSPHATE:3(7.5,0) dR/SUGAR:5(12,0) A/BASE:5(12,-1.5) P/PHOSPHATE:4(10.5,0) dR/SUGAR:6(15,0) "
         "C/BASE:6(15,-1.5) P/PHOSPHATE:5(13.5,0) dR/SUGAR:7(18,0) G/BASE:7(18,-1.5) P/PHOSPHATE:6(16.5,0) "
         "dR/SUGAR:8(21,0) T/BASE:8(21,-1.5) P/PHOSPHATE:7(19.5,0)",
         22},
        {"TU", "RNA", "R/SUGAR:1(0,0) T/BASE:1(0,-1.5) R/SUGAR:2(3,0) U/BASE:2(3,-1.5) P/PHOSPHATE:1(1.5,0)", 4},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        loadSequence(mol, c.text, c.type);
        EXPECT_EQ(c.atoms, atomsOf(mol)) << c.text;
        EXPECT_EQ(c.bonds, mol.edgeCount()) << c.text;
    }
}

TEST(SequenceLoaderMoleculeTest, RecordsAttachmentPointsAndTemplateGroups)
{
    Molecule mol;
    loadSequence(mol, "ACGU", "RNA");
    EXPECT_EQ((std::set<std::string>{"A", "C", "G", "U", "R", "P"}), groupAliases(mol));
    // Six groups for six aliases: the four sugars share one group R and the three phosphates share
    // one group P.
    EXPECT_EQ(6, mol.tgroups.getTGroupCount());
    for (int i = mol.tgroups.begin(); i != mol.tgroups.end(); i = mol.tgroups.next(i))
        EXPECT_EQ(i + 1, mol.tgroups.getTGroup(i).template_id);

    // Sugar 0 to its base 1 is a side branch; sugar 0 to phosphate 4 and phosphate 4 to sugar 2
    // are backbone links.
    struct Case
    {
        int from;
        int to;
    };
    for (const Case& c : {Case{0, 1}, Case{0, 4}, Case{4, 2}})
        EXPECT_NE(-1, mol.findEdgeIndex(c.from, c.to)) << c.from << "-" << c.to;
    // Neighbouring sugars are joined through the phosphate and have no bond of their own.
    EXPECT_EQ(-1, mol.findEdgeIndex(0, 2));

    Molecule peptide;
    loadSequence(peptide, "AC DE", "PEPTIDE");
    // Indices 0 to 3 are A, C, D and E, so 1 and 2 are the end of one chain and the start of the
    // next.
    EXPECT_EQ(-1, peptide.findEdgeIndex(1, 2)) << "chains are not bonded";
    EXPECT_NE(-1, peptide.findEdgeIndex(2, 3));
}

TEST(SequenceLoaderMoleculeTest, RefusesBadInput)
{
    struct Case
    {
        // Holding the whole call lets one table mix sequence and FASTA input, with a new molecule
        // for each case.
        std::function<void()> load;
        const char* message;
    };
    // Refused symbols are listed in reading order with repeats, so AB1B gives B,1,B. Lower-case
    // letters need a line number in front, and a number is accepted at the start of a line but not
    // inside it. A header without any sequence after it is reported in the same way as a missing
    // header. A '*' right after the header is refused.
    const Case cases[] = {
        {[&] { Molecule mol; loadSequence(mol, "acgt", "DNA"); }, "SEQUENCE loader: Invalid symbols in the sequence: a,c,g,t"},
        {[&] { Molecule mol; loadSequence(mol, "ACXA", "RNA"); }, "SEQUENCE loader: Invalid symbols in the sequence: X"},
        {[&] { Molecule mol; loadSequence(mol, "AB1B", "PEPTIDE"); }, "SEQUENCE loader: Invalid symbols in the sequence: B,1,B"},
        {[&] { Molecule mol; loadSequence(mol, "1 AC\tG", "DNA"); }, "SEQUENCE loader: Invalid symbols in the sequence: \t"},
        {[&] { Molecule mol; loadSequence(mol, "1 AC3G\n4 T", "DNA"); }, "SEQUENCE loader: Invalid symbols in the sequence: 3"},
        {[&] { Molecule mol; loadSequence(mol, "ACGT", "dna"); }, "SEQUENCE loader: Bad sequence type: dna"},
        {[&] { Molecule mol; loadFasta(mol, "ACGT", "DNA"); }, "SEQUENCE loader: Invalid FASTA: no '>' headers"},
        {[&] { Molecule mol; loadFasta(mol, ">only a header\n", "DNA"); }, "SEQUENCE loader: Invalid FASTA: no '>' headers"},
        {[&] { Molecule mol; loadFasta(mol, ">h\n*MA", "PEPTIDE"); }, "SEQUENCE loader: Invalid symbols in the sequence: *"},
        {[&] { Molecule mol; loadFasta(mol, ">h\nACGU", "Peptide"); }, "SEQUENCE loader: Bad sequence type: Peptide"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.message, errorOf(c.load));

    // The accepted letters stay in the molecule.
    Molecule partial;
    // Any error will do here; what counts is the state of the molecule after it.
    EXPECT_NE("", errorOf([&] { loadSequence(partial, "AXC", "PEPTIDE"); }));
    // The refused X takes neither a number nor a position, so Cys follows Ala directly as number 2
    // at x 1.5.
    EXPECT_EQ("Ala/AA:1(0,0) Cys/AA:2(1.5,0)", atomsOf(partial));
}

TEST(SequenceLoaderMoleculeTest, ReadsFastaRecords)
{
    struct Case
    {
        const char* text;
        const char* type;
        const char* atoms;
        std::vector<std::string> headers;
    };
    // A '*' inside a record ends the chain: MA*MC gives two rows, each numbered from 1, under one
    // header. Comment lines, dashes and carriage returns leave no trace, and a record may run over
    // several lines, so AC- and G form one chain of three.
    const Case cases[] = {
        {">p1\nMA*MC", "PEPTIDE", "Met/AA:1(0,0) Ala/AA:2(1.5,0) Met/AA:1(0,-1.5) Cys/AA:2(1.5,-1.5)", {">p1"}},
        {";comment\n>r\nAC-\nG", "RNA",
         "R/SUGAR:1(0,0) A/BASE:1(0,-1.5) R/SUGAR:2(3,0) C/BASE:2(3,-1.5) P/PHOSPHATE:1(1.5,0) R/SUGAR:3(6,0) "
         "G/BASE:3(6,-1.5) P/PHOSPHATE:2(4.5,0)",
         {">r"}},
        {">a\r\nA\r\n>b\r\nC", "PEPTIDE", "Ala/AA:1(0,0) Cys/AA:1(0,-1.5)", {">a", ">b"}},
        // A record without atoms: the next record takes the next free index.
        {">empty\n\n>full\nAC", "PEPTIDE", "Ala/AA:1(0,0) Cys/AA:2(1.5,0)", {">empty", ">full"}},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        loadFasta(mol, c.text, c.type);
        EXPECT_EQ(c.atoms, atomsOf(mol)) << c.text;
        std::vector<std::string> headers;
        auto& properties = mol.properties();
        // There is one property entry per record, even for a record without atoms, and the stored
        // header keeps its '>'.
        for (int i = properties.begin(); i != properties.end(); i = properties.next(i))
            headers.push_back(properties.value(i).at("FASTA_HEADER"));
        EXPECT_EQ(c.headers, headers) << c.text;
    }
}
