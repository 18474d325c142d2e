// Nucleotides built from the built-in templates keep their natural configuration: every
// base on ribose and on deoxyribose, read as a one-letter sequence and as HELM, gives the
// InChI of the natural beta-D nucleoside or 3'-nucleotide written as SMILES.
#include <gtest/gtest.h>

#include <string>

#include "base/buffer_scanner.h"
#include "biopolymer/dov_document.h"
#include "biopolymer/monomer_template_library.h"
#include "biopolymer/sequence_builtin_library.h"
#include "biopolymer/sequence_loader.h"
#include "descriptors/inchi_wrapper.h"
#include "formats/smiles_loader.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    std::string inchiOf(Molecule& mol)
    {
        InchiWrapper wrapper;
        Array<char> text;
        wrapper.saveMoleculeIntoInchi(mol, text);
        return std::string(text.ptr());
    }

    std::string inchiOfSmiles(const std::string& smiles)
    {
        BufferScanner scanner(smiles.c_str());
        SmilesLoader loader(scanner);
        Molecule mol;
        loader.loadMolecule(mol);
        return inchiOf(mol);
    }

    MonomerTemplateLibrary& library()
    {
        static MonomerTemplateLibrary* made = [] {
            auto* result = new MonomerTemplateLibrary();
            addBuiltinTemplates(*result);
            return result;
        }();
        return *made;
    }

    std::string inchiOfSequence(const std::string& text, const char* type)
    {
        BufferScanner scanner(text.c_str());
        SequenceLoader loader(scanner, library());
        Molecule mol;
        loader.loadSequence(mol, type);
        return inchiOf(mol);
    }

    std::string inchiOfHelm(const std::string& text)
    {
        BufferScanner scanner(text.c_str());
        SequenceLoader loader(scanner, library());
        DovDocument document;
        loader.loadHELM(document);
        Molecule mol;
        mol.clone(document.getBaseMolecule(), nullptr, nullptr);
        return inchiOf(mol);
    }

    // The sugars written after the base's glycosidic nitrogen: C1' beta, D-erythro (and
    // D-ribo) pentofuranose; the 3'-phosphates as HELM writes R(X)P.
    const char* const RIBOSIDE = "[C@@H]1O[C@H](CO)[C@@H](O)[C@H]1O";
    const char* const RIBOSIDE_3P = "[C@@H]1O[C@H](CO)[C@@H](OP(=O)(O)O)[C@H]1O";
    const char* const DEOXYRIBOSIDE = "[C@@H]1O[C@H](CO)[C@@H](O)C1";
    const char* const DEOXYRIBOSIDE_3P = "[C@@H]1O[C@H](CO)[C@@H](OP(=O)(O)O)C1";
}

// The SMILES themselves: adenosine and 2'-deoxyadenosine as the IUPAC program names them.
TEST(NucleotideStereoTest, NaturalNucleosideSmilesGiveTheirKnownInchi)
{
    EXPECT_EQ("InChI=1S/C10H13N5O4/c11-8-5-9(13-2-12-8)15(3-14-5)10-7(18)6(17)4(1-16)19-10/"
              "h2-4,6-7,10,16-18H,1H2,(H2,11,12,13)/t4-,6-,7-,10-/m1/s1",
              inchiOfSmiles(std::string("Nc1ncnc2c1ncn2") + RIBOSIDE));
    EXPECT_EQ("InChI=1S/C10H13N5O3/c11-9-8-10(13-3-12-9)15(4-14-8)7-1-5(17)6(2-16)18-7/"
              "h3-7,16-17H,1-2H2,(H2,11,12,13)/t5-,6+,7+/m0/s1",
              inchiOfSmiles(std::string("Nc1ncnc2c1ncn2") + DEOXYRIBOSIDE));
}

TEST(NucleotideStereoTest, EveryBaseExpandsToTheNaturalNucleotide)
{
    struct Case
    {
        const char* letter; // one-letter code and HELM alias of the base
        const char* base;   // the base, ending at the nitrogen bonded to C1'
        bool rna;           // the RNA alphabet holds the letter
        bool dna;           // the DNA alphabet holds the letter
    };
    const Case cases[] = {
        {"A", "Nc1ncnc2c1ncn2", true, true},
        {"C", "Nc1ccn(c(=O)n1)", true, true},
        {"G", "O=c1[nH]c(N)nc2c1ncn2", true, true},
        {"T", "Cc1cn(c(=O)[nH]c1=O)", false, true},
        {"U", "O=c1ccn(c(=O)[nH]1)", true, false},
        {"I", "O=c1[nH]cnc2c1ncn2", false, false},
    };
    for (const Case& c : cases)
    {
        const std::string letter = c.letter;
        const std::string riboside = inchiOfSmiles(c.base + std::string(RIBOSIDE));
        const std::string deoxyriboside = inchiOfSmiles(c.base + std::string(DEOXYRIBOSIDE));
        if (c.rna)
        {
            EXPECT_EQ(riboside, inchiOfSequence(letter, "RNA")) << "RNA " << letter;
        }
        if (c.dna)
        {
            EXPECT_EQ(deoxyriboside, inchiOfSequence(letter, "DNA")) << "DNA " << letter;
        }
        EXPECT_EQ(riboside, inchiOfHelm("RNA1{R(" + letter + ")}$$$$")) << "R(" << letter << ")";
        EXPECT_EQ(inchiOfSmiles(c.base + std::string(RIBOSIDE_3P)), inchiOfHelm("RNA1{R(" + letter + ")P}$$$$"))
            << "R(" << letter << ")P";
        EXPECT_EQ(deoxyriboside, inchiOfHelm("RNA1{[dR](" + letter + ")}$$$$")) << "[dR](" << letter << ")";
        EXPECT_EQ(inchiOfSmiles(c.base + std::string(DEOXYRIBOSIDE_3P)),
                  inchiOfHelm("RNA1{[dR](" + letter + ")P}$$$$"))
            << "[dR](" << letter << ")P";
    }
}

// A strand: every C1' of a longer chain, in both sugars.
TEST(NucleotideStereoTest, StrandsKeepEveryAnomericCentre)
{
    const std::string a = "Nc1ncnc2c1ncn2";
    const std::string c = "Nc1ccn(c(=O)n1)";
    // 5'-C-A-3': the 3'-oxygen of C and the 5'-oxygen of A joined by one phosphate (ring
    // bond 9, which touches no stereocentre).
    const std::string ribo = c + "[C@@H]1O[C@H](CO)[C@@H](OP9(=O)O)[C@H]1O." + a + "[C@@H]1O[C@H](CO9)[C@@H](O)[C@H]1O";
    const std::string deoxy = c + "[C@@H]1O[C@H](CO)[C@@H](OP9(=O)O)C1." + a + "[C@@H]1O[C@H](CO9)[C@@H](O)C1";
    EXPECT_EQ(inchiOfSmiles(ribo), inchiOfSequence("CA", "RNA"));
    EXPECT_EQ(inchiOfSmiles(deoxy), inchiOfSequence("CA", "DNA"));
}
