// Name to structure: names loaded as molecules, compared by canonical SMILES with the
// structures they stand for; the names that build no structure; names and InChI texts
// read through MoleculeAutoLoader.

#include <gtest/gtest.h>

#include <string>

#include "../formats/formats_test_support.h"
#include "descriptors/inchi_wrapper.h"
#include "descriptors/name_parser.h"
#include "formats/molecule_auto_loader.h"
#include "molecule/molecule.h"

using namespace velmor;
using formats_test_support::canonicalSmiles;
using formats_test_support::loadSmiles;

namespace
{
    // Gives the expected side of a comparison. Since this text and the parsed name both end in the
    // same canonical form, the tables may write a structure in any valid way, with any atom order
    // or ring digits.
    std::string canonicalOf(const std::string& smiles)
    {
        Molecule mol;
        loadSmiles(smiles, mol);
        return canonicalSmiles(mol);
    }

    // Gives the parsed side. Errors are not caught here, so a name that should load but throws
    // fails the test that called it.
    std::string structureOf(MoleculeNameParser& parser, const char* name)
    {
        Molecule mol;
        parser.parseMolecule(name, mol);
        return canonicalSmiles(mol);
    }

    // Returns the message of a failed parse or "no error". If atomsAfter is given, it receives the
    // number of atoms left in the molecule, whether the parse threw or not.
    std::string errorOf(MoleculeNameParser& parser, const char* name, int* atomsAfter = nullptr)
    {
        Molecule mol;
        // The molecule starts with three atoms, so a count of 0 afterwards can only mean that the
        // parse emptied it. With a new molecule, 0 would prove nothing.
        loadSmiles("CCO", mol);
        std::string message = "no error";
        try
        {
            parser.parseMolecule(name, mol);
        }
        catch (const Exception& e)
        {
            message = e.message();
        }
        // This stands after the try block so that the count is also taken when the parse threw.
        if (atomsAfter != nullptr)
            *atomsAfter = mol.vertexCount();
        return message;
    }
}

TEST(NameStructure, NamesGiveTheirStructures)
{
    // The name is read by the parser and the SMILES by the SMILES loader. Upper and lower case in
    // a name make no difference, as "Benzene" and "Acetic Acid" show.
    struct Case
    {
        const char* name;
        const char* smiles;
    } cases[] = {
        {"benzene", "C1C=CC=CC=1"},
        {"Benzene", "C1=CC=CC=C1"},
        {"Acetic Acid", "CC(O)(=O)"},
        {"formic acid", "OC=O"},
        {"p-cymene", "CC(C)C1=CC=C(C)C=C1"},
        {"proline", "N1CCC[C@H]1C(O)=O"},
        {"methane", "C"},
        {"ethane", "CC"},
        {"propene", "C=CC"},
        {"ethyne", "C#C"},
        {"propyne", "C#CC"},
        {"propyn", "C#CC"},
        {"pentane", "CCCCC"},
        {"dodecane", "CCCCCCCCCCCC"},
        {"henicosane", "CCCCCCCCCCCCCCCCCCCCC"},
        {"tetracontane", "CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC"},
        {"cyclohexane", "C1CCCCC1"},
        {"cyclohexene", "C1=CCCCC1"},
        {"2-methylpropane", "CC(C)C"},
        {"2,2-dimethylpropane", "CC(C)(C)C"},
        {"2,3-dimethylbutane", "CC(C)C(C)C"},
        {"12-methyltridecane", "CCCCCCCCCCCC(C)C"},
        {"but-2-ene", "CC=CC"},
        {"2-butene", "CC=CC"},
        {"2-methylbut-2-ene", "CC(C)=CC"},
        {"2-(2-methylpropyl)butane", "CC(CC(C)C)CC"},
        {"2-oxapropane", "COC"},
        {"1-silapropane", "[SiH3]CC"},
        {"3-silapropane", "CC[SiH3]"},
        {"2-silapropane", "C[SiH2]C"},
        {"1,4-dioxacyclohexane", "C1COCCO1"},
        {"sodium", "[Na]"},
        {"cis-but-2-ene", "CC=CC"},
        {"trans-but-2-ene", "CC=CC"},
        // A replacement on a ring atom keeps its ring closure.
        {"1-oxacyclohexane", "O1CCCCC1"},
        {"oxacyclopentane", "C1CCOC1"},
        {"1-azacyclohexane", "N1CCCCC1"},
        // A ring inside a substituent of a ring gets a digit of its own.
        {"1-(cyclopropyl)cyclohexane", "C1CCC(CC1)C1CC1"},
        {"1,4-di(cyclopropyl)cyclohexane", "C1CC1C1CCC(CC1)C1CC1"},
        {"2,3-di(2-methylpropyl)butane", "CC(CC(C)C)C(C)CC(C)C"},
        // As many substituents as an atom's valence leaves room for.
        {"1,1,1-trimethylethane", "CC(C)(C)C"},
        // Blank-separated parts are components.
        {"methane ethane", "C.CC"},
        {"sodium  methane", "[Na].C"},
        {"2-methylpropane cyclohexane", "CC(C)C.C1CCCCC1"},
    };
    MoleculeNameParser parser;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Multiplier parts add up, so "henicosane" is 1 + 20 = 21 carbons. A skeletal prefix swaps
        // an atom of the chain and adds none: "1-silapropane" keeps three heavy atoms, [SiH3]CC.
        // The cis and trans names are expected to equal the plain CC=CC, without a bond direction.
        EXPECT_EQ(structureOf(parser, c.name), canonicalOf(c.smiles));
    }
}

// The same two spellings both load as CC=CC without the option. With it, a locant counts for the
// double bond only when it stands after the stem, as in "but-2-ene".
TEST(NameStructure, StrictModeNumbersOnlyTheSuffixAfterTheStem)
{
    MoleculeNameParser parser;
    char strict[] = "+IUPAC_STRICT";
    parser.setOptions(strict);
    EXPECT_EQ(structureOf(parser, "but-2-ene"), canonicalOf("CC=CC"));
    // Any error will do here. In strict mode "2-butene" is read as a four-carbon group at position
    // 2 of a chain that has no atoms, so there is nothing to attach it to.
    EXPECT_NE(errorOf(parser, "2-butene"), "no error");
}

TEST(NameStructure, NamesWithoutACompleteStructureFail)
{
    // The messages tell at which stage a name fails: in the lexer ("Cannot parse input"), while
    // the tree is built ("Cannot construct the build tree", or the locant message thrown by
    // TreeBuilder), or when the tree is turned into atoms ("Cannot build a resulting structure"
    // and the "Bad structure name" texts).
    struct Case
    {
        const char* name;
        const char* message;
    } cases[] = {
        {"benzene-toluene", "velmor::MoleculeNameParser: Cannot construct the build tree for name benzene-toluene"},
        {"benzenetoluene", "velmor::MoleculeNameParser: Cannot construct the build tree for name benzenetoluene"},
        {"0-methylpropane", "velmor::MoleculeNameParser: Cannot construct the build tree for name 0-methylpropane"},
        {"methyl()propane", "velmor::MoleculeNameParser: Cannot construct the build tree for name methyl()propane"},
        {"2,3,4-dimethylpentane", "MoleculeNameParser::TreeBuilder: Locants and fragment multiplier don't match"},
        // Several locants and no multiplier, for a chain, a bracket, a prefix and a suffix.
        {"1,1,1-methylethane", "MoleculeNameParser::TreeBuilder: Locants and fragment multiplier don't match"},
        {"2,3-(methyl)butane", "MoleculeNameParser::TreeBuilder: Locants and fragment multiplier don't match"},
        {"1,4-oxacyclohexane", "MoleculeNameParser::TreeBuilder: Locants and fragment multiplier don't match"},
        {"but-1,3-ene", "MoleculeNameParser::TreeBuilder: Locants and fragment multiplier don't match"},
        // More substituents than the atom's valence takes.
        {"2,2,2,2,2-pentamethylpropane",
         "velmor::MoleculeNameParser: Cannot build a resulting structure for name 2,2,2,2,2-pentamethylpropane"},
        {"2,2,2-trimethylpropane",
         "velmor::MoleculeNameParser: Cannot build a resulting structure for name 2,2,2-trimethylpropane"},
        {"2,2-dimethyl-2-azapropane",
         "velmor::MoleculeNameParser: Cannot build a resulting structure for name 2,2-dimethyl-2-azapropane"},
        // A locant past the end of its chain.
        {"2-methylmethane", "velmor::MoleculeNameParser: Cannot build a resulting structure for name 2-methylmethane"},
        {"5-oxabutane", "Error at calcHydrogen. Bad structure name."},
        {"5-silabutane", "Error at calcHydrogen. Bad structure name."},
        {"5-carbabutane", "velmor::MoleculeNameParser: Cannot build a resulting structure for name 5-carbabutane"},
        {"but-5-ene", "velmor::MoleculeNameParser: Cannot build a resulting structure for name but-5-ene"},
        {"5-(methyl)butane", "velmor::MoleculeNameParser: Cannot build a resulting structure for name 5-(methyl)butane"},
        {"2-methyl", "velmor::MoleculeNameParser: Cannot build a resulting structure for name 2-methyl"},
        {"-", "velmor::MoleculeNameParser: Cannot build a resulting structure for name -"},
        {"(methane ethane)", "velmor::MoleculeNameParser: Cannot build a resulting structure for name (methane ethane)"},
        {"methane %s", "velmor::MoleculeNameParser: Cannot parse input methane %s due to errors: %s "},
        {"cyclo", "Error at _processBaseNode. Bad structure name."},
        {"jjj", "velmor::MoleculeNameParser: Cannot parse input jjj due to errors: jjj "},
    };
    MoleculeNameParser parser;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        int atoms = -1;
        // In "2,3,4-dimethylpentane" three locants meet a multiplier of 2. In
        // "2,2,2-trimethylpropane" the middle carbon would need two chain bonds plus three methyl
        // bonds, 5 where 4 are possible; with nitrogen in "2,2-dimethyl-2-azapropane" it is 2 + 2
        // = 4 where 3 are possible. "5-oxabutane" asks for the fifth atom of a chain of four.
        EXPECT_EQ(errorOf(parser, c.name, &atoms), c.message);
    }
    // The same parser goes on reading names after every failure.
    EXPECT_EQ(structureOf(parser, "ethane"), canonicalOf("CC"));
}

// The names fail at different stages: the first gets no tree, the other two get one that cannot be
// turned into atoms. The old contents must be gone in each case.
TEST(NameStructure, FailedBuildLeavesTheMoleculeEmpty)
{
    MoleculeNameParser parser;
    for (const char* name : {"benzene-toluene", "2-methylmethane", "2-methyl"})
    {
        SCOPED_TRACE(name);
        // -1 can never be an atom count, so the 0 checked below must have been written by errorOf.
        int atoms = -1;
        errorOf(parser, name, &atoms);
        EXPECT_EQ(atoms, 0);
    }
}

// An empty name is not an error: its stream holds just the end lexeme. The parse still replaces
// what the molecule held, so the three atoms loaded by errorOf have to disappear.
TEST(NameStructure, EmptyNameGivesAnEmptyMolecule)
{
    MoleculeNameParser parser;
    int atoms = -1;
    EXPECT_EQ(errorOf(parser, "", &atoms), "no error");
    EXPECT_EQ(atoms, 0);
}

TEST(NameStructure, AutoLoaderReadsNamesAndInchi)
{
    // Both readers are installed before the first loader is used, since the name and InChI rows
    // below depend on them.
    MoleculeNameParser::installAutoLoaderReader();
    InchiWrapper::installAutoLoaderReader();
    // The inputs mix three notations, and the loader has to tell them apart by itself. The row
    // ending in "\r\n" checks that a line end after a name does not become part of it.
    struct Case
    {
        const char* input;
        const char* smiles;
    } cases[] = {
        {"InChI=1S/C2H6O/c1-2-3/h3H,2H2,1H3", "CCO"},
        {"2-methylpropane", "CC(C)C"},
        {"2-methylpropane\r\n", "CC(C)C"},
        {"benzene", "C1=CC=CC=C1"},
        {"acetic acid", "CC(=O)O"},
        {"methane ethane", "C.CC"},
        // SMILES still comes first.
        {"CCN", "CCN"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.input);
        // A loader is tied to the text it is constructed with, so each row makes its own.
        MoleculeAutoLoader loader(c.input);
        Molecule mol;
        loader.loadMolecule(mol);
        EXPECT_EQ(canonicalSmiles(mol), canonicalOf(c.smiles));
    }

    // A text that is neither SMILES nor a name fails with the SMILES reader's message.
    MoleculeAutoLoader loader("benzene-toluene");
    Molecule mol;
    // This name breaks down into known tokens but the grammar refuses it, so the name reader has
    // no structure to offer either.
    EXPECT_THROW(loader.loadMolecule(mol), Exception);
}
