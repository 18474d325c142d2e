// Molecular weight, monoisotopic mass and most abundant mass.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "base/file_scanner.h"
#include "descriptors/molecule_mass.h"
#include "formats/molfile_loader.h"
#include "formats/sdf_loader.h"
#include "formats/smiles_loader.h"
#include "molecule/element.h"
#include "molecule/molecule.h"
#include "molecule/sgroup.h"
#include "../base/test_data.h"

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

    double weight(int element)
    {
        return Element::getStandardAtomicWeight(element);
    }

    double nuclide(int element, int isotope)
    {
        return Element::getRelativeIsotopicMass(element, isotope);
    }

    std::string repeated(const char* atom, int count)
    {
        std::string smiles;
        for (int i = 0; i < count; i++)
            smiles += (i > 0 ? "." : "") + std::string(atom);
        return smiles;
    }

    using MassFunction = double (MoleculeMass::*)(BaseMolecule&);
    const MassFunction ALL_MASSES[] = {&MoleculeMass::molecularWeight, &MoleculeMass::monoisotopicMass,
                                       &MoleculeMass::mostAbundantMass};
}

TEST(MoleculeMass, WeightOfWaterIsTheSameWithImplicitAndExplicitHydrogens)
{
    const double water = 2 * weight(1) + weight(8);
    struct Case
    {
        const char* smiles;
        std::map<int, double> overrides;
        double expected;
    } cases[] = {
        {"O", {}, water},
        {"[H]O[H]", {}, water},
        {"[OH2]", {}, water},
        // An override takes the place of the element's weight; implicit hydrogens always
        // take the standard weight of hydrogen.
        {"O", {{8, 16.5}}, 2 * weight(1) + 16.5},
        {"[H]O[H]", {{8, 16.5}}, 2 * weight(1) + 16.5},
        {"[H]O[H]", {{1, 1.5}}, 2 * 1.5 + weight(8)},
        {"O", {{1, 1.5}}, water},
        {"[H]O", {{1, 1.5}}, 1.5 + weight(1) + weight(8)},
        // The hydrogen of the aromatic nitrogen is restored before weighing.
        {"c1ccnc1", {}, 5 * weight(1) + 4 * weight(6) + weight(7)},
        {"", {}, 0},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        loadSmiles(c.smiles, mol);
        MoleculeMass mass;
        if (!c.overrides.empty())
            mass.atomic_weight_overrides = &c.overrides;
        EXPECT_DOUBLE_EQ(c.expected, mass.molecularWeight(mol)) << c.smiles;
    }
}

TEST(MoleculeMass, MonoisotopicAndMostAbundantMassesUseNuclideMasses)
{
    struct Case
    {
        const char* smiles;
        double monoisotopic;
        double mostAbundant;
    } cases[] = {
        {"O", nuclide(8, 16) + 2 * nuclide(1, 1), nuclide(8, 16) + 2 * nuclide(1, 1)},
        {"[H]O[H]", nuclide(8, 16) + 2 * nuclide(1, 1), nuclide(8, 16) + 2 * nuclide(1, 1)},
        {"[2H]O[2H]", nuclide(8, 16) + 2 * nuclide(1, 2), nuclide(8, 16) + 2 * nuclide(1, 2)},
        // A single atom of an element whose main isotope has at least half of the atoms
        // counts as that isotope.
        {"[Cl-]", nuclide(17, 35), nuclide(17, 35)},
        {"[Br-]", nuclide(35, 79), nuclide(35, 79)},
        {"", 0, 0},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        loadSmiles(c.smiles, mol);
        MoleculeMass mass;
        EXPECT_DOUBLE_EQ(c.monoisotopic, mass.monoisotopicMass(mol)) << c.smiles;
        EXPECT_DOUBLE_EQ(c.mostAbundant, mass.mostAbundantMass(mol)) << c.smiles;
    }
}

TEST(MoleculeMass, IsotopeLabelledAtomsAddTheirIsotopeMassInEveryMass)
{
    Molecule mol;
    loadSmiles("[13CH4]", mol);
    MoleculeMass mass;
    EXPECT_DOUBLE_EQ(nuclide(6, 13) + 4 * weight(1), mass.molecularWeight(mol));
    EXPECT_DOUBLE_EQ(nuclide(6, 13) + 4 * nuclide(1, 1), mass.monoisotopicMass(mol));
    EXPECT_DOUBLE_EQ(nuclide(6, 13) + 4 * nuclide(1, 1), mass.mostAbundantMass(mol));
    // An override does not apply to an atom with an isotope.
    const std::map<int, double> overrides = {{6, 100.0}};
    mass.atomic_weight_overrides = &overrides;
    EXPECT_DOUBLE_EQ(nuclide(6, 13) + 4 * weight(1), mass.molecularWeight(mol));
}

TEST(MoleculeMass, MostAbundantMassDistributesAtomsOverNaturalIsotopes)
{
    struct Case
    {
        const char* atom;
        int count;
        double expected;
    } cases[] = {
        // Shares 99 and 1 of carbon-12 and carbon-13 add up to the count.
        {"[C]", 100, 99 * nuclide(6, 12) + 1 * nuclide(6, 13)},
        {"[C]", 10, 10 * nuclide(6, 12)},
        // Lead: rounded shares 4, 2 and 2 exceed seven atoms, so one mass of the most
        // abundant isotope is taken off again.
        {"[Pb]", 7, 4 * nuclide(82, 208) + 2 * nuclide(82, 206) + 2 * nuclide(82, 207) - nuclide(82, 208)},
        // Tin's most abundant isotope holds a third of the atoms: a single atom gets no
        // share and counts as that isotope.
        {"[Sn]", 1, nuclide(50, 120)},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        loadSmiles(repeated(c.atom, c.count), mol);
        MoleculeMass mass;
        EXPECT_NEAR(c.expected, mass.mostAbundantMass(mol), 1e-9) << c.atom << " x" << c.count;
    }
}

TEST(MoleculeMass, OnlySelectedAtomsCount)
{
    Molecule mol;
    loadSmiles("CO", mol);
    mol.selectAtom(1);
    MoleculeMass mass;
    EXPECT_DOUBLE_EQ(weight(1) + weight(8), mass.molecularWeight(mol));
    EXPECT_DOUBLE_EQ(nuclide(1, 1) + nuclide(8, 16), mass.monoisotopicMass(mol));
}

TEST(MoleculeMass, SpecialAtomsAreLeftOutUnlessTheOptionsSayOtherwise)
{
    struct Case
    {
        const char* smiles;
        int selected; // -1: no selection
    } cases[] = {
        {"*O |$Pol_p;$|", -1},
        {"*O |$_R1;$|", -1},
        // The special atom fails the calculation even when it is not selected.
        {"*O |$Pol_p;$|", 1},
    };
    for (const Case& c : cases)
    {
        Molecule mol;
        loadSmiles(c.smiles, mol);
        if (c.selected >= 0)
            mol.selectAtom(c.selected);
        MoleculeMass mass;
        EXPECT_DOUBLE_EQ(weight(8) + weight(1), mass.molecularWeight(mol)) << c.smiles;
        mass.options.ignore_special_atoms = false;
        for (MassFunction f : ALL_MASSES)
        {
            try
            {
                (mass.*f)(mol);
                ADD_FAILURE() << c.smiles;
            }
            catch (const MoleculeMass::Error& e)
            {
                EXPECT_STREQ("calculation error: Cannot calculate mass for structure with pseudoatoms, template atoms "
                             "or RSites",
                             e.what());
            }
        }
        mass.options.reset();
        EXPECT_TRUE(mass.options.ignore_special_atoms);
    }
}

TEST(MoleculeMass, RepeatingUnitsAreRefusedWhateverTheSelection)
{
    for (int selected : {-1, 0})
    {
        Molecule mol;
        loadSmiles("CCO", mol);
        mol.sgroups.getSGroup(mol.sgroups.addSGroup("SRU")).atoms.push(1);
        if (selected >= 0)
            mol.selectAtom(selected);
        MoleculeMass mass;
        for (MassFunction f : ALL_MASSES)
        {
            try
            {
                (mass.*f)(mol);
                ADD_FAILURE() << "mass of a polymer";
            }
            catch (const MoleculeMass::Error& e)
            {
                EXPECT_STREQ("calculation error: Cannot calculate mass for structure with repeating units", e.what());
            }
        }
    }
}

TEST(MoleculeMass, IsotopesMissingFromTheTableFailWithTheElementError)
{
    Molecule mol;
    loadSmiles("[1C]", mol);
    MoleculeMass mass;
    try
    {
        mass.molecularWeight(mol);
        ADD_FAILURE() << "carbon-1 has a mass";
    }
    catch (const Element::Error& e)
    {
        EXPECT_STREQ("element: getRelativeIsotopicMass: isotope (C, 1) not found", e.what());
    }
}

// The SD file's AMW field was computed with the standard atomic weights of the late 1990s
// (nitrogen 14.00674, oxygen 15.9994, sulfur 32.066, chlorine 35.4527, iodine 126.9045, ...),
// while the element table holds today's conventional values (14.007, 15.999, 32.06, 35.45,
// 126.9). With those older weights given as overrides every record agrees to 0.01; the
// remaining gap is the implicit hydrogens, which always take today's weight. With the
// table's own weights the records with several sulfur, selenium, chlorine or iodine atoms
// differ by up to about 0.023.
TEST(MoleculeMass, WeightsAgreeWithTheAverageWeightsOfTheNciRecords)
{
    const std::map<int, double> olderWeights = {
        {1, 1.00794}, {6, 12.011},   {7, 14.00674}, {8, 15.9994}, {9, 18.9984}, {14, 28.0855}, {15, 30.97376},
        {16, 32.066}, {17, 35.4527}, {29, 63.546},  {34, 78.96},  {35, 79.904}, {53, 126.9045}};
    FileScanner file("%s", testData("/nci-200.sdf"));
    SdfLoader sdf(file);
    int records = 0;
    while (!sdf.isEOF())
    {
        sdf.readNext();
        records++;
        const char* amw = sdf.properties.at("AMW");
        ASSERT_NE(nullptr, amw);
        BufferScanner text(sdf.data.ptr(), sdf.data.size());
        MolfileLoader loader(text);
        Molecule mol;
        loader.loadMolecule(mol);
        MoleculeMass mass;
        EXPECT_NEAR(std::atof(amw), mass.molecularWeight(mol), 0.025) << "record " << records;
        mass.atomic_weight_overrides = &olderWeights;
        EXPECT_NEAR(std::atof(amw), mass.molecularWeight(mol), 0.01) << "record " << records;
    }
    EXPECT_EQ(200, records);
}

TEST(MoleculeMass, AromaticHydrogensAreRestoredBeforeWeighing)
{
    for (MassFunction f : ALL_MASSES)
    {
        Molecule mol;
        loadMolfile(AROMATIC_PYRROLE, mol);
        Molecule reference;
        loadSmiles("c1cc[nH]c1", reference);
        MoleculeMass mass;
        EXPECT_DOUBLE_EQ((mass.*f)(reference), (mass.*f)(mol));
    }
}
