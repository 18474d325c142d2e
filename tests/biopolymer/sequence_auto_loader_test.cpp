#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/string_output.h"
#include "biopolymer/sequence_loader.h"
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
    SequenceLoader::installAutoLoaderReader();
    struct Case
    {
        const char* input;
        const char* atoms;
    };
    const Case cases[] = {
        {"RNA:ACGU",
         "R/SUGAR:1 A/BASE:1 R/SUGAR:2 C/BASE:2 P/PHOSPHATE:1 R/SUGAR:3 G/BASE:3 P/PHOSPHATE:2 R/SUGAR:4 U/BASE:4 "
         "P/PHOSPHATE:3 bonds 10"},
        {"PEPTIDE:ACDE", "Ala/AA:1 Cys/AA:2 Asp/AA:3 Glu/AA:4 bonds 3"},
        {"DNA:AC", "dR/SUGAR:1 A/BASE:1 dR/SUGAR:2 C/BASE:2 P/PHOSPHATE:1 bonds 4"},
        {"IDT:ACG",
         "dR/SUGAR:0 A/BASE:0 P/PHOSPHATE:0 dR/SUGAR:1 C/BASE:1 P/PHOSPHATE:1 dR/SUGAR:2 G/BASE:2 bonds 7"},
        {"HELM:PEPTIDE1{A.C.G}$$$$V2.0", "A/AA:1 C/AA:2 G/AA:3 bonds 2"},
        {"HELM:RNA1{R(A)P.R(C)}$$$$V2.0", "R/SUGAR:1 A/BASE:2 P/PHOSPHATE:3 R/SUGAR:4 C/BASE:5 bonds 4"},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        MoleculeAutoLoader loader(c.input);
        loader.loadMolecule(mol);
        EXPECT_EQ(c.atoms, templateAtomsOf(mol)) << c.input;
        EXPECT_GT(mol.tgroups.getTGroupCount(), 0) << c.input;

        std::string text;
        StringOutput output(text);
        MolfileSaver saver(output);
        saver.format_mode = MolfileSaver::MODE_3000;
        saver.saveMolecule(mol);
        EXPECT_NE(std::string::npos, text.find("M  V30 BEGIN TEMPLATE")) << c.input;

        Molecule again;
        BufferScanner scanner(text.c_str());
        MolfileLoader reader(scanner);
        reader.loadMolecule(again);
        EXPECT_EQ(c.atoms, templateAtomsOf(again)) << c.input << "\n" << text;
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
    const Case cases[] = {
        {"RNA:ACXU", "SEQUENCE loader: Invalid symbols in the sequence: X"},
        {"IDT:A*", "SEQUENCE loader: Invalid IDT sequence: '*' couldn't be the last symbol."},
        {"HELM:PEPTIDE1{A}$$$", "SEQUENCE loader: Unexpected end of data"},
        {"HELM:PEPTIDE1{A.C}$PEPTIDE1,PEPTIDE1,x:R3-2:R3$$$", "SEQUENCE loader: stoi"},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        MoleculeAutoLoader loader(c.input);
        EXPECT_EQ(c.message, errorOf([&] { loader.loadMolecule(mol); })) << c.input;
    }
}
