// Ionization: the charges each pKa model sets at a pH and tolerance, the strict
// comparisons, the refused model and the once-only loading of the model data.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "descriptors/molecule_ionizer.h"
#include "descriptors/molecule_ionizer_options.h"
#include "descriptors/molecule_pka_model.h"
#include "formats/smiles_loader.h"
#include "molecule/molecule.h"

#include "../formats/formats_test_support.h"

using namespace velmor;

namespace
{
    using formats_test_support::loadSmiles;

    // Joins the formal charges in vertex order, so acetic acid that has lost its proton reads "0 0
    // 0 -1". The separator goes in only once the string has content, which leaves no leading
    // space; a molecule with no atoms gives "".
    std::string charges(Molecule& mol)
    {
        std::string out;
        for (int v : mol.vertices())
            out += (out.empty() ? "" : " ") + std::to_string(mol.getAtomCharge(v));
        return out;
    }

    // Loads a fresh molecule for each call, so no charge or aromatization carries over between
    // cases or threads. A false return from ionize is reported but does not stop the call: the
    // fatal gtest assertions need a void function, and this one returns the charges.
    std::string ionized(const char* smiles, IonizeOptions options, float pH, float tolerance)
    {
        Molecule mol;
        loadSmiles(smiles, mol);
        EXPECT_TRUE(mol.ionize(pH, tolerance, options));
        return charges(mol);
    }

    // The using-declaration makes _setCharges public here, so a test can pass site lists and pKa
    // values directly, without a model having to produce them.
    class IonizerProbe : public MoleculeIonizer
    {
    public:
        using MoleculeIonizer::_setCharges;
    };

    Array<int> ints(std::initializer_list<int> values)
    {
        Array<int> out;
        for (int v : values)
            out.push(v);
        return out;
    }

    Array<float> floats(std::initializer_list<float> values)
    {
        Array<float> out;
        for (float v : values)
            out.push(v);
        return out;
    }
}

// First in this program on purpose: both threads find the model data not built yet.
TEST(Ionizer, ModelDataIsBuiltOnceWhenTwoThreadsAskFirst)
{
    for (int model : {PKA_MODEL_SIMPLE, PKA_MODEL_ADVANCED})
    {
        SCOPED_TRACE(model);
        const IonizeOptions options{model, 1, 0};
        std::string first, second;
        // Each thread builds its own molecule and writes its own string; only the options are
        // shared, and they are const. Both joins must come before the strings are read.
        std::thread a([&] { first = ionized("CC(=O)O", options, 7.0f, 0.0f); });
        std::thread b([&] { second = ionized("CC(=O)O", options, 7.0f, 0.0f); });
        a.join();
        b.join();
        EXPECT_EQ(first, "0 0 0 -1");
        // Comparing with the first result, already checked against the literal, requires both
        // threads to be right and not merely equal.
        EXPECT_EQ(second, first);
    }
}

TEST(Ionizer, SetsChargesOfSitesAcrossThePh)
{
    const IonizeOptions simple{PKA_MODEL_SIMPLE, 0, 0};
    struct Case
    {
        const char* name;
        const char* smiles;
        IonizeOptions options;
        float pH;
        float tolerance;
        const char* charges;
    };
    // An acid site loses a proton when its pKa is below pH plus tolerance, and a basic site gains
    // one when its pKa is above pH minus tolerance. For the acid at 4.8 with tolerance 0.5, pH 4.8
    // gives 4.8 < 5.3 and a charge of -1, while pH 4.2 gives a limit of 4.7 and no change. For the
    // base at 10.5, pH 10.5 gives 10.5 > 10.0 and +1.
    const Case cases[] = {
        // Only the hydroxyl (row 31, 4.8) changes; the methyl (50) and the carbonyl oxygen
        // (basic -1.74) stay.
        {"acetic acid at pH 7", "CC(=O)O", simple, 7.0f, 0.0f, "0 0 0 -1"},
        {"acetic acid at pH 2", "CC(=O)O", simple, 2.0f, 0.0f, "0 0 0 0"},
        // The basic oxygen of row 28 takes the proton back; its ring carbon stays neutral.
        {"phenolate at pH 7", "[O-]c1ccccc1", simple, 7.0f, 0.0f, "0 0 0 0 0 0 0"},
        {"phenolate at pH 12", "[O-]c1ccccc1", simple, 12.0f, 0.0f, "-1 0 0 0 0 0 0"},
        {"methylamine at pH 7", "CN", simple, 7.0f, 0.0f, "0 1"},
        // A pKa equal to the pH changes nothing, for acids and for bases.
        {"acid pKa equal to pH", "CC(=O)O", simple, 4.8f, 0.0f, "0 0 0 0"},
        {"basic pKa equal to pH", "CN", simple, 10.5f, 0.0f, "0 0"},
        // The tolerance widens both conditions.
        {"acid within tolerance", "CC(=O)O", simple, 4.8f, 0.5f, "0 0 0 -1"},
        {"base within tolerance", "CN", simple, 10.5f, 0.5f, "0 1"},
        {"acid beyond tolerance", "CC(=O)O", simple, 4.2f, 0.5f, "0 0 0 0"},
        // Only charges change: the explicit hydrogen atom stays.
        {"explicit hydrogen", "[H]OC(C)=O", simple, 7.0f, 0.0f, "0 -1 0 0 0"},
        {"no site", "[Na+]", simple, 7.0f, 0.0f, "1"},
        // Chloride is a basic site of row 1 (-6.5) and stays.
        {"chloride", "[Na+].[Cl-]", simple, 7.0f, 0.0f, "1 -1"},
        {"advanced acetic acid", "CC(=O)O", {PKA_MODEL_ADVANCED, 1, 0}, 7.0f, 0.0f, "0 0 0 -1"},
        {"advanced acetic acid, full key only", "CC(=O)O", {PKA_MODEL_ADVANCED, 2, 2}, 7.0f, 0.0f, "0 0 0 0"},
        {"advanced methylamine", "CN", {PKA_MODEL_ADVANCED, 0, 0}, 7.0f, 0.0f, "0 1"},
        {"advanced methylamine at its pKa", "CN", {PKA_MODEL_ADVANCED, 0, 0}, 7.52f, 0.0f, "0 0"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ionized(c.smiles, c.options, c.pH, c.tolerance), c.charges);
    }
}

TEST(Ionizer, SiteListedTwiceChangesEachTimeItsConditionHolds)
{
    struct Case
    {
        const char* name;
        Array<int> acids;
        Array<float> acidPkas;
        Array<int> bases;
        Array<float> basicPkas;
        const char* charges;
    };
    const Case cases[] = {
        // An acid and a basic site meeting both conditions end where they started.
        {"acid and base", ints({1}), floats({3.0f}), ints({1}), floats({9.0f}), "0 0"},
        {"two acid sites", ints({1, 1}), floats({3.0f, 4.0f}), ints({}), floats({}), "0 -2"},
        {"acid only", ints({1}), floats({3.0f}), ints({1}), floats({5.0f}), "0 -1"},
        {"base only", ints({1}), floats({8.0f}), ints({1}), floats({9.0f}), "0 1"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Molecule mol;
        loadSmiles("CN", mol);
        const IonizeOptions options{PKA_MODEL_ADVANCED, 0, 0};
        // Both site lists come before both pKa lists, unlike the field order of Case. The lists of
        // each kind share a type, so swapping acids with bases would still compile. Each pKa
        // belongs to the site at the same index.
        IonizerProbe::_setCharges(mol, 7.0f, 0.0f, options, c.acids, c.bases, c.acidPkas, c.basicPkas);
        EXPECT_EQ(charges(mol), c.charges);
    }
}

TEST(Ionizer, SimpleModelLeavesTheInputAromatized)
{
    Molecule mol;
    loadSmiles("C1=CC=CC=C1", mol);
    // Without this precondition, a loader that aromatized by itself would let the checks below
    // pass whatever ionize did.
    ASSERT_FALSE(mol.isAromatized());
    mol.ionize(7.0f, 0.0f, IonizeOptions{PKA_MODEL_SIMPLE, 0, 0});
    EXPECT_TRUE(mol.isAromatized());
    EXPECT_EQ(mol.getBondOrder(0), Molecule::BOND_AROMATIC);
    EXPECT_EQ(charges(mol), "0 0 0 0 0 0");
}

TEST(Ionizer, RefusesAnUnknownModelWithoutChangingTheMolecule)
{
    for (int model : {2, -1})
    {
        SCOPED_TRACE(model);
        Molecule mol;
        // The Kekule ring would show an early aromatization and the carboxylic acid an early
        // charge change, since its hydroxyl would become -1 at pH 7 under a working model.
        loadSmiles("C1=CC=CC=C1C(=O)O", mol);
        try
        {
            MoleculeIonizer::ionize(mol, 7.0f, 0.0f, IonizeOptions{model, 0, 0});
            ADD_FAILURE() << "model accepted";
        }
        catch (const MoleculePkaModel::Error& e)
        {
            EXPECT_EQ(std::string(e.message()), "Molecule Pka Model: Unsupported pKa model: " + std::to_string(model));
        }
        EXPECT_FALSE(mol.isAromatized());
        EXPECT_EQ(charges(mol), "0 0 0 0 0 0 0 0 0");
    }
}

// The hydroxyl oxygen, atom 3, would normally end at -1 here, so four zeros show that the failure
// on atom 0 came before any charge was written.
TEST(Ionizer, PkaModelErrorsPassThroughBeforeAnyChargeChanges)
{
    Molecule mol;
    loadSmiles("CC(=O)O", mol);
    mol.setPseudoAtom(0, "Pol");
    try
    {
        mol.ionize(7.0f, 0.0f, IonizeOptions{PKA_MODEL_ADVANCED, 1, 0});
        ADD_FAILURE() << "pseudo-atom accepted";
    }
    catch (const MoleculePkaModel::Error& e)
    {
        const std::string prefix = "Molecule Pka Model: pKa model can't used with atom : ";
        // Only the start of the message is compared; what follows the prefix is left open. A
        // message shorter than the prefix compares unequal, so it fails the check.
        EXPECT_EQ(std::string(e.message()).compare(0, prefix.size(), prefix), 0) << e.message();
    }
    EXPECT_EQ(charges(mol), "0 0 0 0");
}

// The sodium ion has no site and keeps its charge, so the revision must change even when
// ionization alters no charge.
TEST(Ionizer, IonizeBumpsTheEditRevision)
{
    Molecule mol;
    loadSmiles("[Na+]", mol);
    const int before = mol.getEditRevision();
    mol.ionize(7.0f, 0.0f, IonizeOptions{PKA_MODEL_SIMPLE, 0, 0});
    EXPECT_NE(mol.getEditRevision(), before);
}
