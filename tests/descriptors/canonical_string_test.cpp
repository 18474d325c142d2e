// Layered canonical string: texts of small molecules, grouping of equal components, stereo
// layers, and the law that renumbering the atoms does not change the text.

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

#include "../formats/formats_test_support.h"
#include "base/array_output.h"
#include "base/string_output.h"
#include "descriptors/molecule_inchi.h"
#include "descriptors/molecule_inchi_layers.h"
#include "descriptors/molecule_inchi_utils.h"
#include "molecule/element.h"
#include "molecule/molecule.h"
#include "../base/test_data.h"

using namespace velmor;
using formats_test_support::loadSmiles;

namespace
{
    // The output object writes into the local string, so the text can be returned as soon as
    // outputInChI comes back. Each call builds its own writer; reusing one writer for several
    // molecules is checked separately by OneWriterServesManyMolecules.
    std::string canonicalString(Molecule& mol)
    {
        std::string text;
        StringOutput out(text);
        MoleculeInChI writer(out);
        writer.outputInChI(mol);
        return text;
    }

    std::string canonicalStringOfSmiles(const std::string& smiles)
    {
        Molecule mol;
        loadSmiles(smiles, mol);
        return canonicalString(mol);
    }
}

TEST(CanonicalString, WritesTheLayersOfSmallMolecules)
{
    struct Case
    {
        const char* smiles;
        const char* text;
    };
    // A layer with nothing to hold is left out: methane has no bond between heavy atoms, so its
    // text goes from the formula to /h, and KBr has no hydrogen, so it stops after /c. Component
    // order does not follow the input, which is why "CC.C" and "C.CC" share a text, and equal
    // components are folded under a count: two waters give 2H2O and h2*1H2. The empty molecule and
    // [H][H] both end at the prefix.
    const Case cases[] = {
        {"", "Velmor=1.1"},
        {"CC", "Velmor=1.1/C2H6/c1-2/h1-2H3"},
        {"CC.C", "Velmor=1.1/C2H6.CH4/c1-2;/h1-2H3;1H4"},
        {"C.CC", "Velmor=1.1/C2H6.CH4/c1-2;/h1-2H3;1H4"},
        {"O.O", "Velmor=1.1/2H2O/h2*1H2"},
        {"[H][H]", "Velmor=1.1"},
        {"C", "Velmor=1.1/CH4/h1H4"},
        {"CCO", "Velmor=1.1/C2H6O/c1-2-3/h3H,2H2,1H3"},
        {"Cl", "Velmor=1.1/ClH/h1H"},
        {"[K]Br", "Velmor=1.1/BrK/c1-2"},
        {"CC(C)C", "Velmor=1.1/C4H10/c1-4(2)3/h4H,1-3H3"},
        {"OC(=O)C", "Velmor=1.1/C2H4O2/c1-2(3)4/h3H,1H3"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(canonicalStringOfSmiles(c.smiles), c.text) << c.smiles;
}

TEST(CanonicalString, CisAndTransDifferWithoutCoordinates)
{
    const std::string trans = canonicalStringOfSmiles("C/C=C/C");
    const std::string cis = canonicalStringOfSmiles("C/C=C\\C");
    const std::string plain = canonicalStringOfSmiles("CC=CC");
    EXPECT_NE(cis, trans);
    EXPECT_NE(trans.find("/b"), std::string::npos) << trans;
    EXPECT_NE(cis.find("/b"), std::string::npos) << cis;
    EXPECT_EQ(plain.find("/b"), std::string::npos) << plain;
    struct Case
    {
        const char* smiles;
        const std::string* expected;
    };
    // A direction mark is read from the atom before it to the atom after it, so flipping both
    // marks keeps the geometry: C\C=C\C is trans like C/C=C/C. In C(/C)=C/C the first mark leaves
    // the double-bond atom instead of arriving at it, which reverses its meaning and makes the
    // spelling cis.
    const Case cases[] = {
        {"C\\C=C\\C", &trans},
        {"C(/C)=C/C", &cis},
        {"C\\C=C/C", &cis},
    };
    for (const Case& c : cases)
        EXPECT_EQ(canonicalStringOfSmiles(c.smiles), *c.expected) << c.smiles;
}

TEST(CanonicalString, StereoLayersFollowMeaningfulStereo)
{
    struct Case
    {
        const char* smiles;
        bool hasTetrahedral;
        bool hasDoubleBond;
    };
    // A written mark is not enough to get a layer: C[C@@H](C)O carries two equal methyl groups, so
    // its centre is not stereogenic and /t must be missing. /s1 is expected exactly where /t is.
    const Case cases[] = {
        {"C[C@@H](N)O", true, false},
        {"C[C@H](N)O", true, false},
        {"C[C@@H](C)O", false, false},
        {"C1CC=CCC1", false, false},
        {"F/C=C/F", false, true},
        {"CC", false, false},
    };
    for (const Case& c : cases)
    {
        const std::string text = canonicalStringOfSmiles(c.smiles);
        EXPECT_EQ(text.find("/t") != std::string::npos, c.hasTetrahedral) << c.smiles << " " << text;
        EXPECT_EQ(text.find("/s1") != std::string::npos, c.hasTetrahedral) << c.smiles << " " << text;
        EXPECT_EQ(text.find("/b") != std::string::npos, c.hasDoubleBond) << c.smiles << " " << text;
    }
}

TEST(CanonicalString, MirrorImagesDifferOnlyInTheMirrorFlag)
{
    const std::string a = canonicalStringOfSmiles("C[C@@H](N)O");
    const std::string b = canonicalStringOfSmiles("C[C@H](N)O");
    ASSERT_NE(a, b);
    // The text is cut at the mirror flag: everything before it must agree, and the three
    // characters from here, "/m" and its digit, must differ.
    const size_t at = a.find("/m");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(a.substr(0, at), b.substr(0, at));
    EXPECT_NE(a.substr(at, 3), b.substr(at, 3));
}

TEST(CanonicalString, RenumberedAtomsGiveTheSameText)
{
    std::ifstream in(std::string(testData("")) + "/nci-5k.smi");
    ASSERT_TRUE(in.good());
    // The fixed seed makes the permutations the same on each run, so a failing molecule can be
    // reproduced.
    std::mt19937 random(5);
    std::string line;
    int compared = 0;
    while (std::getline(in, line))
    {
        // Only the part before the first blank or tab is the SMILES. Without a separator
        // find_first_of gives npos, and substr then keeps the whole line.
        const std::string smiles = line.substr(0, line.find_first_of(" \t"));
        Molecule mol;
        try
        {
            loadSmiles(smiles, mol);
        }
        catch (const Exception&)
        {
            continue;
        }
        std::string text;
        try
        {
            text = canonicalString(mol);
        }
        catch (const Exception&)
        {
            // Pseudo atoms and R-sites have no place in the formula layer.
            continue;
        }
        // Both rounds draw from the same running generator, so a molecule is normally tried under
        // two different numberings.
        for (int round = 0; round < 2; round++)
        {
            Molecule shuffled;
            formats_test_support::shuffled(mol, shuffled, random);
            EXPECT_EQ(canonicalString(shuffled), text) << smiles;
        }
        compared++;
    }
    // Molecules that fail to load or to be written are skipped, so this lower bound keeps the test
    // from passing with hardly anything compared.
    EXPECT_GT(compared, 4500);
}

TEST(CanonicalString, ElementOrderPutsCarbonFirstAndHydrogenAfterGermanium)
{
    const Array<int>& ranks = MoleculeInChIUtils::elementOrderRanks();
    const Array<int>& order = MoleculeInChIUtils::lexicographicElementOrder();
    EXPECT_EQ(ranks[6], 0);
    EXPECT_EQ(ranks[0], -1);
    EXPECT_GT(ranks[1], ranks[Element::fromString("Ge")]);
    EXPECT_LT(ranks[1], ranks[Element::fromString("He")]);
    struct Case
    {
        int position;
        const char* symbol;
    };
    // Carbon is taken out of the alphabetical run and put at position 0. That is why Ca, at 16,
    // directly follows Br, at 15, with no C between them.
    const Case cases[] = {{0, "C"}, {1, "Ac"}, {2, "Ag"}, {9, "B"}, {15, "Br"}, {16, "Ca"}};
    for (const Case& c : cases)
        EXPECT_STREQ(Element::toString(order[c.position]), c.symbol) << c.position;
}

TEST(CanonicalString, ZeroHydrogenCountWeighsMost)
{
    struct Case
    {
        int a;
        int b;
        int expected;
    };
    // The results match b minus a with a zero count taken as 256: (2, 3) gives 3 - 2 = 1, while
    // (0, 5) gives 5 - 256 = -251. Two zeros still compare equal.
    const Case cases[] = {{0, 5, -251}, {5, 0, 251}, {0, 0, 0}, {2, 3, 1}, {3, 2, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(MoleculeInChIUtils::compareCountsZeroHigh(c.a, c.b), c.expected) << c.a << " " << c.b;
}

TEST(CanonicalString, UtilityAndLayerErrorsCarryTheirPrefixes)
{
    Molecule mol;
    loadSmiles("CC", mol);
    std::string message = "no error";
    try
    {
        // Ethane has a single bond and no other, so asking for its side parity must be refused.
        MoleculeInChIUtils::doubleBondSideParity(mol, mol.edgeBegin());
    }
    catch (const Exception& e)
    {
        message = e.message();
    }
    EXPECT_EQ(message, "InChI utility: Specified bond ins't stereogenic");

    MoleculeInChILayers::HydrogensLayer layer;
    Array<char> text;
    // The text is reset so that a missing second exception shows up as "no error" and not as the
    // first message.
    message = "no error";
    try
    {
        layer.printHydrogenText(text);
    }
    catch (const Exception& e)
    {
        message = e.message();
    }
    EXPECT_EQ(message, "InChI layer: _mol == 0 (internal error)");
}

TEST(CanonicalString, OneWriterServesManyMolecules)
{
    Array<char> buffer;
    ArrayOutput out(buffer);
    MoleculeInChI writer(out);
    Molecule a;
    loadSmiles("CC.C", a);
    Molecule b;
    loadSmiles("CC", b);
    writer.outputInChI(a);
    writer.outputInChI(b);
    // The second text starts right after the first, with neither separator nor terminator, and
    // shows no trace of the first molecule's CH4 component.
    EXPECT_EQ(std::string(buffer.ptr(), buffer.size()), "Velmor=1.1/C2H6.CH4/c1-2;/h1-2H3;1H4Velmor=1.1/C2H6/c1-2/h1-2H3");
}
