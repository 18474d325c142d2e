// Gross formulas: counting, the plain, Hill and IUPAC texts, reading formulas back and
// comparing counts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "base/cancellation_handler.h"
#include "base/exception.h"
#include "descriptors/gross_formula.h"
#include "formats/molfile_loader.h"
#include "formats/smiles_loader.h"
#include "molecule/molecule.h"
#include "molecule/sgroup.h"

#include "../base/always_cancelled.h"

using namespace velmor;

namespace
{
    // Pyrrole drawn with aromatic bonds and no hydrogen on its nitrogen: the count must be
    // restored through a Kekule structure before anything is counted.
    const char* const AROMATIC_PYRROLE = "\n"
                                         "  test\n"
                                         "\n"
                                         "  5  5  0  0  0  0  0  0  0  0999 V2000\n"
                                         "    0.0000    1.0000    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                         "    0.9511    0.3090    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                         "    0.5878   -0.8090    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                         "   -0.5878   -0.8090    0.0000 C   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                         "   -0.9511    0.3090    0.0000 N   0  0  0  0  0  0  0  0  0  0  0  0\n"
                                         "  1  2  4  0\n"
                                         "  2  3  4  0\n"
                                         "  3  4  4  0\n"
                                         "  4  5  4  0\n"
                                         "  5  1  4  0\n"
                                         "M  END\n";

    // Used for the pyrrole drawn with aromatic bonds, which needs bond order 4 in the input.
    void loadMolfile(const char* text, Molecule& mol)
    {
        BufferScanner scanner(text);
        MolfileLoader loader(scanner);
        loader.loadMolecule(mol);
    }

    void loadSmiles(const std::string& smiles, Molecule& mol)
    {
        BufferScanner scanner(smiles.c_str());
        SmilesLoader loader(scanner);
        loader.loadMolecule(mol);
    }

    // An array without a single character is reported as "<nothing>", which tells it apart from an
    // empty text that still has its terminator. The terminator is checked and then cut off. EXPECT
    // is used because a fatal gtest assertion cannot stand in a function that returns a value.
    std::string text(const Array<char>& out)
    {
        if (out.size() == 0)
            return "<nothing>";
        EXPECT_EQ(0, out[out.size() - 1]) << "not zero-terminated";
        return std::string(out.ptr(), out.size() - 1);
    }

    // Takes the route through the flat count array. Its size is checked on each call, as the
    // writer reads it by fixed entry numbers.
    std::string plainText(Molecule& mol, bool rsites = false)
    {
        Array<int> gross;
        MoleculeGrossFormula::collect(mol, gross);
        EXPECT_EQ(MoleculeGrossFormula::COLLECTED_SIZE, gross.size());
        Array<char> out;
        MoleculeGrossFormula::toString(gross, out, rsites);
        return text(out);
    }

    // Takes the route through formula units, which can keep isotopes and repeating units apart.
    // The argument order differs from toString_Hill, which expects rsites before iupac.
    std::string hillText(Molecule& mol, bool isotopes, bool iupac, bool rsites = false)
    {
        auto units = MoleculeGrossFormula::collect(mol, isotopes);
        Array<char> out;
        MoleculeGrossFormula::toString_Hill(*units, out, rsites, iupac);
        return text(out);
    }

    // Copies the counts into a vector, whose comparison covers the length as well as the values.
    std::vector<int> parsed(const char* formula)
    {
        Array<int> gross;
        MoleculeGrossFormula::fromString(formula, gross);
        return std::vector<int>(gross.ptr(), gross.ptr() + gross.size());
    }

    // Builds an expected array from pairs of atomic number and count, with zero elsewhere. The
    // index is not checked, so the atomic number has to be below PARSED_SIZE.
    std::vector<int> counts(std::initializer_list<std::pair<int, int>> entries)
    {
        std::vector<int> gross(MoleculeGrossFormula::PARSED_SIZE, 0);
        for (const auto& entry : entries)
            gross[entry.first] = entry.second;
        return gross;
    }

    void toArray(const std::vector<int>& values, Array<int>& out)
    {
        out.copy(values.data(), static_cast<int>(values.size()));
    }
}

TEST(GrossFormula, PlainTextPutsHydrogenLastAndHillTextsFollowHillOrder)
{
    struct Case
    {
        const char* smiles;
        const char* plain;
        const char* hill;
        const char* iupac;
    } cases[] = {
        {"CCO", "C2 O H6", "C2 H6 O", "C2H6O"},
        {"Cl", "Cl H", "Cl H", "ClH"},
        {"O", "O H2", "H2 O", "H2O"},
        {"c1ccccc1", "C6 H6", "C6 H6", "C6H6"},
        {"[Na+].[Cl-]", "Na Cl", "Cl Na", "ClNa"},
        {"BrCCl", "C Cl Br H2", "C H2 Br Cl", "CH2BrCl"},
        // Without carbon every element, hydrogen too, sorts by its symbol: B before Br
        // before Cl, and a symbol before the longer ones it begins.
        {"BrB(Cl)Cl", "B Cl2 Br", "B Br Cl2", "BBrCl2"},
        {"NS(=O)(=O)O", "N O3 S H3", "H3 N O3 S", "H3NO3S"},
        {"[H]OC", "C O H4", "C H4 O", "CH4O"},
        {"C[13CH3]", "C2 H6", "C2 H6", "C2H6"},
        // The hydrogen of the aromatic nitrogen is restored before counting.
        {"c1ccnc1", "C4 N H5", "C4 H5 N", "C4H5N"},
        {"Cc1ccnc1.c1ccccc1", "C11 N H13", "C11 H13 N", "C11H13N"},
        {"", "", "", ""},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        loadSmiles(c.smiles, mol);
        // The same molecule is collected three times, so collecting must not disturb the counts
        // for the next call, even where aromatic hydrogens have to be restored first.
        EXPECT_EQ(c.plain, plainText(mol)) << c.smiles;
        EXPECT_EQ(c.hill, hillText(mol, false, false)) << c.smiles;
        EXPECT_EQ(c.iupac, hillText(mol, false, true)) << c.smiles;
    }
}

TEST(GrossFormula, IsotopesAreKeptApartWhenAsked)
{
    struct Case
    {
        const char* smiles;
        const char* hill;
        const char* iupac;
        const char* plainUnits;
    } cases[] = {
        {"C[13CH3]", "C 13C H6", "C[13C]H6", "C 13C H6"},
        {"[2H]O", "H D O", "H[D]O", "O H D"},
        {"[2H]O[2H]", "D2 O", "[D2]O", "O D2"},
        {"[3H]C", "C H3 T", "CH3[T]", "C H3 T"},
        {"[13CH3][13CH3]", "13C2 H6", "[13C2]H6", "13C2 H6"},
        {"[18OH2]", "H2 18O", "H2[18O]", "18O H2"},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        loadSmiles(c.smiles, mol);
        EXPECT_EQ(c.hill, hillText(mol, true, false)) << c.smiles;
        EXPECT_EQ(c.iupac, hillText(mol, true, true)) << c.smiles;
        // The plain writer also accepts units, and there too the hydrogen isotopes follow the
        // other elements.
        auto units = MoleculeGrossFormula::collect(mol, true);
        Array<char> out;
        MoleculeGrossFormula::toString(*units, out, false);
        EXPECT_EQ(c.plainUnits, text(out)) << c.smiles;
    }
}

TEST(GrossFormula, RSitesAreCountedAndWrittenOnlyWhenAsked)
{
    struct Case
    {
        const char* smiles;
        const char* withRSites;
        const char* withoutRSites;
        const char* hillWithRSites;
        const char* iupac;
        int rsites;
    } cases[] = {
        {"*CC |$_R1;;$|", "C2 H5 R#", "C2 H5", "C2 H5 R#", "C2H5", 1},
        {"*CC* |$_R1;;;_R2$|", "C2 H4 R#2", "C2 H4", "C2 H4 R#2", "C2H4", 2},
        {"* |$_R1$|", " R#", "", " R#", "", 1},
        {"*.* |$_R1;_R2$|", " R#2", "", " R#2", "", 2},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        loadSmiles(c.smiles, mol);
        Array<int> gross;
        MoleculeGrossFormula::collect(mol, gross);
        // R-sites are counted whether or not they will be written; the flag matters only to the
        // writer.
        EXPECT_EQ(c.rsites, gross[MoleculeGrossFormula::RSITE_ENTRY]) << c.smiles;
        EXPECT_EQ(c.withRSites, plainText(mol, true)) << c.smiles;
        EXPECT_EQ(c.withoutRSites, plainText(mol, false)) << c.smiles;
        EXPECT_EQ(c.hillWithRSites, hillText(mol, false, false, true)) << c.smiles;
        // The IUPAC style never writes R-sites.
        EXPECT_EQ(c.iupac, hillText(mol, false, true, true)) << c.smiles;
    }
}

TEST(GrossFormula, PseudoAtomsAndTemplateAtomsAreNotCounted)
{
    Molecule mol;
    loadSmiles("*CC* |$Pol_p;;;star_e$|", mol);
    // R-sites are asked for, so either end atom would show up if it were mistaken for one. Each
    // end still takes up a valence of its carbon, which leaves two CH2 groups and thus C2 H4.
    EXPECT_EQ("C2 H4", plainText(mol, true));
    EXPECT_EQ("C2 H4", hillText(mol, true, false, true));
}

TEST(GrossFormula, OnlySelectedAtomsCountWhenSomeAreSelected)
{
    struct Case
    {
        const char* smiles;
        std::vector<int> selected;
        const char* plain;
    } cases[] = {
        {"CCO", {1, 2}, "C O H3"},
        {"CCO", {0}, "C H3"},
        {"CCO", {}, "C2 O H6"},
        {"[Na+].[Cl-]", {1}, "Cl"},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        loadSmiles(c.smiles, mol);
        for (int atom : c.selected)
            mol.selectAtom(atom);
        EXPECT_EQ(c.plain, plainText(mol)) << c.smiles;
        // Counting by units must respect the selection in the same way as the flat array, so both
        // are held against one expected text.
        EXPECT_EQ(c.plain,
                  [&]
                  {
                      auto units = MoleculeGrossFormula::collect(mol, false);
                      Array<char> out;
                      MoleculeGrossFormula::toString(*units, out, false);
                      return text(out);
                  }())
            << c.smiles;
    }
}

TEST(GrossFormula, RepeatingUnitsAreWrittenApartAndLeftOutOfTheGrossArray)
{
    struct Case
    {
        const char* smiles;
        std::vector<int> unitAtoms;
        const char* subscript;
        const char* plain;
        const char* hill;
        const char* iupac;
    } cases[] = {
        {"CCOC", {1, 2}, "n", "C2 H6", "C2 H6(C H2 O)n", "C2H6(CH2O)n"},
        {"OCCO", {1, 2}, "k", "O2 H2", "H2 O2(C2 H4)k", "H2O2(C2H4)k"},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        loadSmiles(c.smiles, mol);
        SGroup& unit = mol.sgroups.getSGroup(mol.sgroups.addSGroup("SRU"));
        for (int atom : c.unitAtoms)
            unit.atoms.push(atom);
        unit.label.readString(c.subscript, true);
        EXPECT_EQ(c.plain, plainText(mol)) << c.smiles;
        EXPECT_EQ(c.hill, hillText(mol, false, false)) << c.smiles;
        EXPECT_EQ(c.iupac, hillText(mol, false, true)) << c.smiles;

        auto units = MoleculeGrossFormula::collect(mol, false);
        // One unit for the atoms outside and one for the repeating unit. The check is fatal
        // because both are accessed below.
        ASSERT_EQ(2, units->size());
        // Two characters are compared, a blank and its terminator: the unit for the outside atoms
        // has a blank as its subscript.
        EXPECT_EQ(std::string(" ", 2), std::string(units->at(0).subscript_text.ptr(), 2));
        EXPECT_EQ(c.subscript, std::string(units->at(1).subscript_text.ptr(), units->at(1).subscript_text.size()));
    }
}

TEST(GrossFormula, HillTextOfNoUnitIsEmptyWithoutTerminator)
{
    PtrArray<GrossFormulaUnit> none;
    Array<char> out;
    // A leftover character shows that the writer empties the array itself. Without units it adds
    // no terminator either, unlike the empty molecule, whose text is an empty string with one.
    out.push('x');
    MoleculeGrossFormula::toString_Hill(none, out, true, false);
    EXPECT_EQ(0, out.size());
}

TEST(GrossFormula, ReadsFormulasAddingRepeatedElements)
{
    struct Case
    {
        const char* formula;
        std::vector<int> expected;
    } cases[] = {
        {"C2 H6 O", counts({{6, 2}, {1, 6}, {8, 1}})},
        {"CH3 CH2 OH", counts({{6, 2}, {1, 6}, {8, 1}})},
        {"C2H6O", counts({{6, 2}, {1, 6}, {8, 1}})},
        {"Cl2", counts({{17, 2}})},
        {"\t Na \n Cl\r\n", counts({{11, 1}, {17, 1}})},
        {"C 12 H 22 O 11", counts({{6, 12}, {1, 22}, {8, 11}})},
        {"Og", counts({{118, 1}})},
        {"", counts({})},
        {"   ", counts({})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, parsed(c.formula)) << c.formula;
}

TEST(GrossFormula, RefusesTextThatIsNoFormula)
{
    struct Case
    {
        const char* formula;
        const char* message;
    } cases[] = {
        {"cl", "element: fromString(): element cl not supported"},
        {"C2 Xx", "element: fromString(): element Xx not supported"},
        {"C-2", "element: fromString(): element - not supported"},
        {"(CH2)n", "element: fromString(): element ( not supported"},
        {"C2147483647 C", "gross formula: fromString(): the count of C is too large"},
        {"N2000000000 N2000000000", "gross formula: fromString(): the count of N is too large"},
    };
    for (const Case& c : cases)
    {
        try
        {
            parsed(c.formula);
            ADD_FAILURE() << c.formula << " was read";
        }
        catch (const Exception& e)
        {
            EXPECT_STREQ(c.message, e.what()) << c.formula;
        }
    }
}

TEST(GrossFormula, ComparesEntriesOneToOneHundredEighteen)
{
    struct Case
    {
        std::vector<int> a;
        std::vector<int> b;
        bool equal;
        bool leq;
        bool geq;
    } cases[] = {
        {counts({{6, 2}, {1, 6}, {8, 1}}), counts({{6, 2}, {1, 6}, {8, 1}}), true, true, true},
        {counts({{6, 2}, {1, 6}}), counts({{6, 2}, {1, 6}, {8, 1}}), false, true, false},
        {counts({{6, 2}, {1, 6}, {8, 1}}), counts({{6, 2}, {1, 6}}), false, false, true},
        {counts({{6, 3}, {1, 6}}), counts({{6, 2}, {1, 8}}), false, false, false},
        // Everything is at least the empty formula.
        {counts({{6, 3}}), counts({}), false, false, true},
        {counts({}), counts({}), true, true, true},
        {counts({{118, 1}}), counts({{118, 2}}), false, true, false},
    };
    for (const Case& c : cases)
    {
        Array<int> a;
        Array<int> b;
        toArray(c.a, a);
        toArray(c.b, b);
        EXPECT_EQ(c.equal, MoleculeGrossFormula::equal(a, b));
        EXPECT_EQ(c.leq, MoleculeGrossFormula::leq(a, b));
        EXPECT_EQ(c.geq, MoleculeGrossFormula::geq(a, b));
    }
}

TEST(GrossFormula, EqualityIgnoresRSites)
{
    Molecule withRSite;
    loadSmiles("*CC |$_R1;;$|", withRSite);
    Array<int> a;
    Array<int> b;
    MoleculeGrossFormula::collect(withRSite, a);
    MoleculeGrossFormula::fromString("C2 H5", b);
    // The collected array holds an R-site and the parsed one does not. Both argument orders are
    // tried because the arrays come from different sources and the result must not depend on which
    // is first.
    EXPECT_TRUE(MoleculeGrossFormula::equal(a, b));
    EXPECT_TRUE(MoleculeGrossFormula::equal(b, a));
}

TEST(GrossFormula, ShortGrossArraysFailWithTheArrayError)
{
    struct Case
    {
        int size;
        bool rsites;
        const char* message;
    } cases[] = {
        {100, false, "array: invalid index 100 (size=100)"},
        {119, true, "array: invalid index 121 (size=119)"},
    };
    for (const Case& c : cases)
    {
        Array<int> gross;
        gross.expandFill(c.size, 1);
        Array<char> out;
        try
        {
            MoleculeGrossFormula::toString(gross, out, c.rsites);
            ADD_FAILURE() << c.size;
        }
        catch (const Exception& e)
        {
            EXPECT_STREQ(c.message, e.what());
        }
    }
    Array<int> good;
    // 119 entries reach index 118 and are enough for a comparison, so the exception has to come
    // from the array of 50.
    good.expandFill(119, 0);
    Array<int> bad;
    bad.expandFill(50, 0);
    EXPECT_THROW(MoleculeGrossFormula::equal(good, bad), Exception);
}

TEST(GrossFormula, WrittenPlainTextReadsBackToTheSameCounts)
{
    // The heavy hydrogen in the last entry is counted as ordinary hydrogen by the flat array, so
    // its text can be read back without loss. Charges are not part of the counts and do not
    // disturb the comparison.
    const char* smiles[] = {"CCO", "c1ccccc1C(=O)[O-].[Na+]", "ClC(Cl)(Cl)Br", "OS(=O)(=O)O", "[2H]C"};
    for (const char* s : smiles)
    {
        Molecule mol;
        loadSmiles(s, mol);
        Array<int> gross;
        MoleculeGrossFormula::collect(mol, gross);
        Array<char> out;
        MoleculeGrossFormula::toString(gross, out, false);
        Array<int> back;
        // The writer's terminator is what allows its buffer to be passed on directly as a C
        // string.
        MoleculeGrossFormula::fromString(out.ptr(), back);
        EXPECT_TRUE(MoleculeGrossFormula::equal(gross, back)) << s;
    }
}

TEST(GrossFormula, AromaticHydrogensAreRestoredBeforeCounting)
{
    Molecule mol;
    loadMolfile(AROMATIC_PYRROLE, mol);
    EXPECT_EQ("C4 N H5", plainText(mol));
    // A second copy is loaded so that the Hill text starts from a structure whose hydrogens no
    // earlier call has restored.
    Molecule again;
    loadMolfile(AROMATIC_PYRROLE, again);
    EXPECT_EQ("C4 H5 N", hillText(again, false, false));
}

// A query formula is as long as its text (the server takes one of 50,000,000 atoms): its
// reading answers a cancel.
TEST(GrossFormula, ReadingAnswersACancel)
{
    // Each letter is a carbon of its own, so the text is valid and its count stays far below the
    // int limit. The cancel is therefore the only reason for the reading to stop.
    const std::string formula(100000, 'C');
    Array<int> gross;
    // The handler has to be in place before the reading starts. Its text, "stop now", must appear
    // at the end of the error message.
    ScopedCancellationHandler scope(std::make_shared<test_support::AlwaysCancelled>("stop now"));
    try
    {
        MoleculeGrossFormula::fromString(formula.c_str(), gross);
        ADD_FAILURE() << "the formula was read";
    }
    catch (const Exception& e)
    {
        EXPECT_STREQ("gross formula: reading the formula has been cancelled: stop now", e.what());
    }
}
