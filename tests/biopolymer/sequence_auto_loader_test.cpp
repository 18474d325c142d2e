/*
 * Feeds prefixed sequence texts to the general molecule loader and checks the molecule that comes
 * out. Valid inputs are compared as template atoms, written as a V3000 molfile, read back and
 * compared again. Bad inputs must surface with the exact message of the sequence reader. Cyclic
 * peptides are expanded to plain atoms and compared with a reference structure by canonical
 * SMILES. Each test first installs the sequence reader into the loader, which the prefixed inputs
 * depend on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/string_output.h"
#include "biopolymer/sequence_loader.h"
#include "formats/canonical_smiles_saver.h"
#include "formats/molecule_auto_loader.h"
#include "formats/molfile_loader.h"
#include "formats/molfile_saver.h"
#include "molecule/molecule.h"
#include "molecule/molecule_tgroups.h"
#include "sequence_document_text.h"

using namespace velmor;
using sequence_test::errorOf;

namespace
{
    // Template atoms as "name/class:seqid", in atom order, and the bond count.
    std::string templateAtomsOf(Molecule& mol)
    {
        // The seqid is part of the text because the round trip may change it while names, classes
        // and order stay the same.
        std::string text;
        for (int v = mol.vertexBegin(); v != mol.vertexEnd(); v = mol.vertexNext(v))
        {
            if (!text.empty())
                text += " ";
            text += std::string(mol.getTemplateAtom(v)) + "/" + mol.getTemplateAtomClass(v) + ":" +
                    std::to_string(mol.getTemplateAtomSeqid(v));
        }
        return text + " bonds " + std::to_string(mol.edgeCount());
    }
}

TEST(SequenceAutoLoaderTest, ReadsSequencesThatWriteAndReadBackAsV3000)
{
    // Installed in each test rather than once, so that a test also works when it is run alone.
    SequenceLoader::installAutoLoaderReader();
    struct Case
    {
        const char* input;
        const char* atoms;
        const char* written; // as read back: the writer numbers each chain, nucleotide by nucleotide
    };
    // RNA:ACGU has four sugars, four bases and three phosphates, since the last nucleotide carries
    // none: 11 atoms in one tree, hence 10 bonds. The numbering differs by reader: IDT counts from
    // 0, and HELM gives every monomer its own number. After the round trip R(A)P.R(C) goes from 1
    // 2 3 4 5 to 1 1 1 2 2. A leading 5' phosphate takes number 1 there, so the first sugar
    // becomes 2.
    const Case cases[] = {
        {"RNA:ACGU",
         "R/SUGAR:1 A/BASE:1 R/SUGAR:2 C/BASE:2 P/PHOSPHATE:1 R/SUGAR:3 G/BASE:3 P/PHOSPHATE:2 R/SUGAR:4 U/BASE:4 "
         "P/PHOSPHATE:3 bonds 10",
         "R/SUGAR:1 A/BASE:1 R/SUGAR:2 C/BASE:2 P/PHOSPHATE:1 R/SUGAR:3 G/BASE:3 P/PHOSPHATE:2 R/SUGAR:4 U/BASE:4 "
         "P/PHOSPHATE:3 bonds 10"},
        {"PEPTIDE:ACDE", "Ala/AA:1 Cys/AA:2 Asp/AA:3 Glu/AA:4 bonds 3", "Ala/AA:1 Cys/AA:2 Asp/AA:3 Glu/AA:4 bonds 3"},
        {"DNA:AC", "dR/SUGAR:1 A/BASE:1 dR/SUGAR:2 C/BASE:2 P/PHOSPHATE:1 bonds 4",
         "dR/SUGAR:1 A/BASE:1 dR/SUGAR:2 C/BASE:2 P/PHOSPHATE:1 bonds 4"},
        {"IDT:ACG",
         "dR/SUGAR:0 A/BASE:0 P/PHOSPHATE:0 dR/SUGAR:1 C/BASE:1 P/PHOSPHATE:1 dR/SUGAR:2 G/BASE:2 bonds 7",
         "dR/SUGAR:1 A/BASE:1 P/PHOSPHATE:1 dR/SUGAR:2 C/BASE:2 P/PHOSPHATE:2 dR/SUGAR:3 G/BASE:3 bonds 7"},
        // A 5' phosphate is the built-in phosphate on the first sugar.
        {"IDT:/5Phos/AC", "P/PHOSPHATE:0 dR/SUGAR:1 A/BASE:1 P/PHOSPHATE:1 dR/SUGAR:2 C/BASE:2 bonds 5",
         "P/PHOSPHATE:1 dR/SUGAR:2 A/BASE:2 P/PHOSPHATE:2 dR/SUGAR:3 C/BASE:3 bonds 5"},
        {"HELM:PEPTIDE1{A.C.G}$$$$V2.0", "A/AA:1 C/AA:2 G/AA:3 bonds 2", "A/AA:1 C/AA:2 G/AA:3 bonds 2"},
        {"HELM:RNA1{R(A)P.R(C)}$$$$V2.0", "R/SUGAR:1 A/BASE:2 P/PHOSPHATE:3 R/SUGAR:4 C/BASE:5 bonds 4",
         "R/SUGAR:1 A/BASE:1 P/PHOSPHATE:1 R/SUGAR:2 C/BASE:2 bonds 4"},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        MoleculeAutoLoader loader(c.input);
        loader.loadMolecule(mol);
        EXPECT_EQ(c.atoms, templateAtomsOf(mol)) << c.input;
        // The atoms hold only names; the structures behind them are the template groups, which
        // must come along for the written file to define them.
        EXPECT_GT(mol.tgroups.getTGroupCount(), 0) << c.input;

        std::string text;
        StringOutput output(text);
        MolfileSaver saver(output);
        // The template block is part of the V3000 format, so the mode is set and not left to the
        // saver.
        saver.format_mode = MolfileSaver::MODE_3000;
        saver.saveMolecule(mol);
        EXPECT_NE(std::string::npos, text.find("M  V30 BEGIN TEMPLATE")) << c.input;

        Molecule again;
        BufferScanner scanner(text.c_str());
        MolfileLoader reader(scanner);
        reader.loadMolecule(again);
        EXPECT_EQ(c.written, templateAtomsOf(again)) << c.input << "\n" << text;
        // Equal counts show that no template definition was lost or doubled on the way through the
        // file.
        EXPECT_EQ(mol.tgroups.getTGroupCount(), again.tgroups.getTGroupCount()) << c.input;
    }
}

TEST(SequenceAutoLoaderTest, ReportsSequenceErrorsAsLoaderErrors)
{
    SequenceLoader::installAutoLoaderReader();
    struct Case
    {
        const char* input;
        const char* message;
    };
    // Each text starts with the sequence loader's own prefix, so the auto loader must pass the
    // message on unchanged. An exception from the standard library would fail the comparison too,
    // because errorOf marks it with "std: ".
    const Case cases[] = {
        {"RNA:ACXU", "SEQUENCE loader: Invalid symbols in the sequence: X"},
        {"IDT:A*", "SEQUENCE loader: Invalid IDT sequence: '*' couldn't be the last symbol."},
        {"HELM:PEPTIDE1{A}$$$", "SEQUENCE loader: Unexpected end of data"},
        {"HELM:PEPTIDE1{A.C}$PEPTIDE1,PEPTIDE1,x:R3-2:R3$$$", "SEQUENCE loader: Monomer number 'x' is not a number."},
        // A monomer the library does not hold is named when the sequence is read.
        {"HELM:PEPTIDE1{G.[am]}$$$$",
         "SEQUENCE loader: Unknown monomer 'am': the monomer library does not hold it"},
        {"HELM:PEPTIDE1{C.Y.I.Q.N.C.P.L.G.[am]}$PEPTIDE1,PEPTIDE1,1:R3-6:R3$$$",
         "SEQUENCE loader: Unknown monomer 'am': the monomer library does not hold it"},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        MoleculeAutoLoader loader(c.input);
        EXPECT_EQ(c.message, errorOf([&] { loader.loadMolecule(mol); })) << c.input;
    }
}

namespace
{
    std::string canonicalSmiles(Molecule& mol)
    {
        std::string text;
        StringOutput output(text);
        CanonicalSmilesSaver saver(output);
        saver.saveMolecule(mol);
        return text;
    }

    // Both sides of a comparison pass through the same saver, so the expected SMILES need not be
    // written in canonical form. Expansion is asked for only on the HELM side, where residues are
    // still template atoms.
    std::string canonicalSmilesOf(const char* input, bool expand)
    {
        Molecule mol;
        MoleculeAutoLoader loader(input);
        loader.loadMolecule(mol);
        if (expand)
            mol.transformSCSRtoFullCTAB();
        return canonicalSmiles(mol);
    }
}

// Two monomers joined twice: a ring of two residues, a disulfide beside the peptide bond.
TEST(SequenceAutoLoaderTest, BuildsMonomersJoinedTwice)
{
    SequenceLoader::installAutoLoaderReader();
    struct Case
    {
        const char* helm;
        const char* smiles;
    };
    // Ring closure 9 opens on the sulfur of one cysteine and closes on that of another, which
    // writes the disulfide as a bond between the two. In G.G the link 2:R2-1:R1 uses up both chain
    // ends, so the product is a six-membered ring without a free acid or amine.
    const Case cases[] = {
        {"HELM:PEPTIDE1{G.G}$PEPTIDE1,PEPTIDE1,2:R2-1:R1$$$", "O=C1CNC(=O)CN1"},
        {"HELM:PEPTIDE1{C.C}$PEPTIDE1,PEPTIDE1,1:R3-2:R3$$$", "N[C@@H](CS9)C(=O)N[C@@H](CS9)C(=O)O"},
        {"HELM:PEPTIDE1{A.G}$PEPTIDE1,PEPTIDE1,2:R2-1:R1$$$", "C[C@@H]1NC(=O)CNC1=O"},
        // The disulfide of oxytocin's ring, without the amide.
        {"HELM:PEPTIDE1{C.Y.I.Q.N.C.P.L.G}$PEPTIDE1,PEPTIDE1,1:R3-6:R3$$$",
         "N[C@@H](CS9)C(=O)N[C@@H](CC2=CC=C(O)C=C2)C(=O)N[C@@H]([C@@H](C)CC)C(=O)N[C@@H](CCC(N)=O)C(=O)"
         "N[C@@H](CC(N)=O)C(=O)N[C@@H](CS9)C(=O)N1CCC[C@H]1C(=O)N[C@@H](CC(C)C)C(=O)NCC(=O)O"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(canonicalSmilesOf(c.smiles, false), canonicalSmilesOf(c.helm, true)) << c.helm;
    }
}
