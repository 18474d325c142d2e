// CHEM similarity bits: the atom and bond codes, the bits a molecule's codes set, and the
// fingerprint builder's sim part once the calculator is installed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "descriptors/molecule_fingerprint_chem.h"
#include "formats/smiles_loader.h"
#include "molecule/molecule.h"
#include "search/molecule_fingerprint_bits.h"
#include "search/molecule_fingerprint_builder.h"
#include "search/molecule_fingerprint_parameters.h"

using namespace velmor;

namespace
{
    // Shared by the direct calculation and the builder: 64 bytes are the 8 qwords set in
    // chemParameters. The two results can be compared byte for byte only while both use this size.
    const int SIM_BYTES = 64;

    void loadSmiles(const char* smiles, Molecule& mol)
    {
        BufferScanner scanner(smiles);
        SmilesLoader loader(scanner);
        loader.loadMolecule(mol);
    }

    Array<int> descriptorOf(std::initializer_list<int> values)
    {
        Array<int> out;
        for (int v : values)
            out.push(v);
        return out;
    }

    // The buffer starts zeroed, so the bits found in it afterwards come from calcBits alone.
    std::vector<unsigned char> chemBits(Molecule& mol)
    {
        std::vector<unsigned char> sim(SIM_BYTES, 0);
        MoleculeFingerprintChem::calcBits(mol, sim.data(), SIM_BYTES);
        return sim;
    }

    std::vector<unsigned char> chemBits(const char* smiles)
    {
        Molecule mol;
        loadSmiles(smiles, mol);
        return chemBits(mol);
    }

    int onesCount(const std::vector<unsigned char>& bits)
    {
        int count = 0;
        for (unsigned char byte : bits)
            for (int i = 0; i < 8; i++)
                count += (byte >> i) & 1;
        return count;
    }

    // The braces value-initialise the structure, so fields not assigned below do not hold leftover
    // memory. The size of the sim part is given in qwords, hence the division by 8.
    MoleculeFingerprintParameters chemParameters()
    {
        MoleculeFingerprintParameters parameters{};
        parameters.ext = true;
        parameters.similarity_type = SimilarityType::CHEM;
        parameters.ord_qwords = 4;
        parameters.any_qwords = 2;
        parameters.tau_qwords = 2;
        parameters.sim_qwords = SIM_BYTES / 8;
        return parameters;
    }

    // The bytes are copied out while the builder still exists, so the result does not depend on
    // its lifetime.
    std::vector<unsigned char> builderSim(const char* smiles)
    {
        Molecule mol;
        loadSmiles(smiles, mol);
        const MoleculeFingerprintParameters parameters = chemParameters();
        MoleculeFingerprintBuilder builder(mol, parameters);
        builder.process();
        return std::vector<unsigned char>(builder.getSim(), builder.getSim() + SIM_BYTES);
    }
}

TEST(ChemFingerprint, AtomCodeFoldsElementIsotopeChargeRadicalAndConnectivity)
{
    struct Case
    {
        const char* name;
        Array<int> descriptor;
        uint32_t code;
    };
    // The first two rows differ in entries 5, 6 and 8 to 12, counted from zero, yet share one
    // code, so those entries must not be folded in. The carbon 13 row differs from the first in
    // entries 4 and 8; since entry 8 has no influence, its new code comes from the 13 in entry 4.
    const Case cases[] = {
        {"methyl carbon", descriptorOf({6, 4, 0, 0, 0, 2, 0, 4, 1, 0, 0, 0, 0}), 80588927u},
        // The bond counts and lone pairs do not enter.
        {"methyl carbon, other bonds", descriptorOf({6, 4, 0, 0, 0, 1, 5, 4, 0, 3, 2, 1, 1}), 80588927u},
        {"oxide, charge wraps modulo 2^32", descriptorOf({8, 1, -1, 0, 0, 2, 3, 1, 1, 0, 0, 0, 0}), 84335877u},
        {"carbon 13", descriptorOf({6, 4, 0, 0, 13, 2, 0, 4, 0, 0, 0, 0, 0}), 81247416u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MoleculeFingerprintChem::atomCode(c.descriptor), c.code);
    }
}

TEST(ChemFingerprint, BondAndItsReverseGiveTheSameCode)
{
    const Array<int> methyl = descriptorOf({6, 4, 0, 0, 0, 2, 0, 4, 1, 0, 0, 0, 0});
    const Array<int> hydroxyl = descriptorOf({8, 2, 0, 0, 0, 2, 2, 2, 1, 0, 0, 0, 0});
    const Array<int> anion = descriptorOf({8, 1, -1, 0, 0, 2, 3, 1, 1, 0, 0, 0, 0});
    const Array<int> cation = descriptorOf({8, 1, 1, 0, 0, 2, 1, 1, 1, 0, 0, 0, 0});
    struct Case
    {
        const char* name;
        int order;
        int direction;
        // The two ends are references to the arrays declared above, which therefore have to
        // outlive the table.
        const Array<int>& begin;
        const Array<int>& end;
        uint32_t code;
    };
    const Case cases[] = {
        {"C-O", 1, 0, methyl, hydroxyl, 2490130698u},
        {"C-C", 1, 0, methyl, methyl, 2486382378u},
        // The drawn direction still counts.
        {"C-O drawn up", 1, 1, methyl, hydroxyl, 1607489091u},
        // Bytes compare unsigned: the -1 charge (0xFF...) sorts after +1.
        {"O- to O+", 1, 0, anion, cation, 3373464904u},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MoleculeFingerprintChem::bondCode(c.order, c.direction, c.begin, c.end), c.code);
        // The ends are swapped while order and direction stay, so the code has to put the two
        // descriptors into an order of its own before folding them.
        EXPECT_EQ(MoleculeFingerprintChem::bondCode(c.order, c.direction, c.end, c.begin), c.code);
    }
}

TEST(ChemFingerprint, RepeatedCodesSetTheNextStatesOfTheirSequence)
{
    // Two identical methyl groups: the atom code counts twice, the bond once.
    std::vector<unsigned char> expected(SIM_BYTES, 0);
    // The last argument is how often the code occurs. Ethane's two carbons have the same atom
    // code, hence 2, while its one bond is entered once.
    MoleculeFingerprintBits::setBits(80588927u, expected.data(), SIM_BYTES, 2);
    MoleculeFingerprintBits::setBits(2486382378u, expected.data(), SIM_BYTES, 1);
    EXPECT_EQ(chemBits("CC"), expected);

    std::vector<unsigned char> once(SIM_BYTES, 0);
    MoleculeFingerprintBits::setBits(80588927u, once.data(), SIM_BYTES, 1);
    MoleculeFingerprintBits::setBits(2486382378u, once.data(), SIM_BYTES, 1);
    // Counting the carbon once must give other bits; otherwise the comparison above could pass
    // even if repeats were ignored.
    EXPECT_NE(chemBits("CC"), once);
}

TEST(ChemFingerprint, SameStructureWrittenOtherwiseSetsTheSameBits)
{
    struct Case
    {
        const char* first;
        const char* second;
        bool same;
    };
    // The last three rows guard the other side: a changed element, a charge and an isotope each
    // have to alter the bits, or a calculation that ignored them would pass the equal pairs.
    const Case cases[] = {
        {"CO", "OC", true},
        {"CCN", "NCC", true},
        {"OC(=O)C", "CC(=O)O", true},
        {"c1ccccc1O", "Oc1ccccc1", true},
        // Hydrogen atoms and their bonds contribute nothing.
        {"[H]C([H])([H])[H]", "C", true},
        {"[H]OC", "CO", true},
        {"CCO", "CCN", false},
        {"CC[O-]", "CCO", false},
        {"C[13CH3]", "CC", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.first) + " / " + c.second);
        EXPECT_EQ(chemBits(c.first) == chemBits(c.second), c.same);
        // Two empty results would also compare equal, so the first structure must set at least one
        // bit.
        EXPECT_GT(onesCount(chemBits(c.first)), 0);
    }
}

TEST(ChemFingerprint, RefusedAtomsAndTheirBondsSetNoBits)
{
    Molecule pseudoOnly;
    const int a = pseudoOnly.addAtom(Molecule::ELEM_PSEUDO);
    pseudoOnly.setPseudoAtom(a, "Pol");
    const int b = pseudoOnly.addAtom(Molecule::ELEM_PSEUDO);
    pseudoOnly.setPseudoAtom(b, "Pol");
    pseudoOnly.addBond(a, b, 1);
    // Both atoms are refused, and their bond goes with them, so nothing at all is set.
    EXPECT_EQ(onesCount(chemBits(pseudoOnly)), 0);

    // A refused atom drops itself and its bond, whatever kind of atom it is.
    Molecule withPseudo;
    loadSmiles("CCO", withPseudo);
    // Atom 2 is the oxygen of CCO. Replacing it by a pseudo atom here and by an R-site below
    // leaves the same two carbons and the bond between them to be counted, so the bits must agree.
    withPseudo.setPseudoAtom(2, "Pol");
    Molecule withRSite;
    loadSmiles("CCO", withRSite);
    withRSite.resetAtom(2, Molecule::ELEM_RSITE);
    EXPECT_EQ(chemBits(withPseudo), chemBits(withRSite));
    EXPECT_GT(onesCount(chemBits(withPseudo)), 0);
}

TEST(ChemFingerprint, BuilderFillsTheSimPartThroughTheInstalledCalculator)
{
    // The calculator is static state of the builder class and outlives a single test. Clearing it
    // first makes the refusal below independent of what ran earlier in the process.
    MoleculeFingerprintBuilder::setChemBitsCalculator(nullptr);
    {
        Molecule mol;
        loadSmiles("CCO", mol);
        const MoleculeFingerprintParameters parameters = chemParameters();
        MoleculeFingerprintBuilder builder(mol, parameters);
        try
        {
            builder.process();
            ADD_FAILURE() << "CHEM bits without a calculator";
        }
        catch (const Exception& e)
        {
            EXPECT_STREQ(e.message(), "fingerprint builder: CHEM similarity bits need the pKa model's atom "
                                      "descriptors, which are not available");
        }
    }

    // Installing comes after the refusal has been checked, since the builders made from here on
    // rely on the calculator.
    MoleculeFingerprintChem::install();
    struct Case
    {
        const char* first;
        const char* second;
        bool same;
    };
    const Case cases[] = {
        {"CCO", "OCC", true},
        {"CC(=O)O", "OC(C)=O", true},
        {"CCO", "CCN", false},
        {"c1ccccc1", "C1CCCCC1", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.first) + " / " + c.second);
        const std::vector<unsigned char> first = builderSim(c.first);
        // The sim part must be exactly what calcBits produces for the same molecule, with no
        // further bits added by the builder. Comparing two builder results alone would not show
        // that.
        EXPECT_EQ(first, chemBits(c.first));
        EXPECT_EQ(first == builderSim(c.second), c.same);
    }
}
