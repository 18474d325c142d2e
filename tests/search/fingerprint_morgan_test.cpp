// Morgan (ECFP) features: iteration counts, isolated atoms, hydrogens as atoms, atom order,
// molecules with gaps in their atom indices, and the failures of the pack operations.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fingerprint_test_support.h"
#include "search/molecule_morgan_fingerprint_builder.h"

using namespace velmor;
using namespace fingerprint_test_support;

namespace
{
    // Returns the feature values before they are folded into bits, so tests can count them and
    // compare them one by one. The copy into a vector gives gtest a type it can compare and print.
    std::vector<unsigned> features(BaseMolecule& mol, int iterations)
    {
        MoleculeMorganFingerprintBuilder morgan(mol);
        Array<unsigned> result;
        morgan.calculateDescriptorsECFP(iterations, result);
        return std::vector<unsigned>(result.ptr(), result.ptr() + result.size());
    }

    // The array is given its length before packing, since the pack operation fills the array it
    // receives and refuses an empty one.
    std::string packed(BaseMolecule& mol, int iterations, int bytes = 64)
    {
        MoleculeMorganFingerprintBuilder morgan(mol);
        Array<unsigned char> bits;
        bits.resize(bytes);
        morgan.packFingerprintECFP(iterations, bits);
        return hex(bits.ptr(), bits.size());
    }

    // Turns the outcome into text for a table of cases: the message of a thrown Exception, or an
    // empty string when the call returns normally. Other exception types pass through and fail the
    // test.
    std::string errorOf(const std::function<void()>& call)
    {
        try
        {
            call();
        }
        catch (const Exception& e)
        {
            return e.message();
        }
        return "";
    }
}

TEST(FingerprintMorgan, FeatureCountsFollowBondShells)
{
    struct Case
    {
        const char* smiles;
        int iterations;
        int count;
    };
    // No iterations or no atoms give no features. Equal features are counted once, so the two like
    // carbons of ethane give 1, and a second iteration adds nothing for ethane or propane.
    // Unbonded atoms give one feature together, however many there are.
    const Case cases[] = {
        {"CC", 0, 0},   {"CC", 1, 1},        {"CC", 2, 1},       {"CCC", 1, 3},  {"CCC", 2, 3},
        {"C.C.O", 1, 1}, {"C.C.O", 4, 1},    {"[Na+].[Cl-]", 2, 1}, {"C", 3, 1}, {"", 2, 0},
    };
    for (const Case& c : cases)
    {
        auto mol = molecule(c.smiles);
        EXPECT_EQ(static_cast<int>(features(*mol, c.iterations).size()), c.count) << c.smiles << " " << c.iterations;
    }
}

TEST(FingerprintMorgan, IsolatedAtomsKeepTheSmallestHash)
{
    struct Case
    {
        const char* many;
        std::vector<const char*> singles;
    };
    const Case cases[] = {{"C.O.N", {"C", "O", "N"}}, {"[Na+].[Cl-]", {"[Na+]", "[Cl-]"}}};
    for (const Case& c : cases)
    {
        auto mol = molecule(c.many);
        // Starts at the largest unsigned value so that the first hash replaces it. The comparison
        // has to stay unsigned: as signed numbers, hashes with the top bit set would sort below
        // the others.
        unsigned smallest = 0xFFFFFFFFu;
        for (const char* single : c.singles)
        {
            auto one = molecule(single);
            const std::vector<unsigned> f = features(*one, 1);
            ASSERT_EQ(f.size(), 1u) << single;
            smallest = std::min(smallest, f[0]);
        }
        // The single atoms ran with one iteration and the mixture runs with two, so this also
        // requires that further iterations leave an unbonded atom's hash unchanged.
        EXPECT_EQ(features(*mol, 2), std::vector<unsigned>{smallest}) << c.many;
    }
}

// The opposite of the fragment part, where hydrogens are left out: here methane with drawn
// hydrogens must give more features than the lone carbon.
TEST(FingerprintMorgan, ExplicitHydrogensAreAtomsOfTheirOwn)
{
    auto plain = molecule("C");
    auto withH = molecule("[H]C([H])([H])[H]");
    EXPECT_EQ(features(*plain, 1).size(), 1u);
    EXPECT_GT(features(*withH, 1).size(), 1u);
}

TEST(FingerprintMorgan, AtomOrderDoesNotChangeTheBits)
{
    struct Case
    {
        const char* first;
        const char* second;
    };
    const Case cases[] = {
        {"CCO", "OCC"},
        {"Oc1ccccc1", "c1ccccc1O"},
        {"CC(=O)Oc1ccccc1C(=O)O", "OC(=O)c1ccccc1OC(C)=O"},
        {"NC(Cc1ccccc1)C(O)=O", "OC(=O)C(N)Cc1ccccc1"},
    };
    for (const Case& c : cases)
        for (int iterations = 1; iterations <= 4; iterations++)
        {
            auto a = molecule(c.first);
            auto b = molecule(c.second);
            // Compares packed bits and not the feature lists, so the order in which features are
            // found may follow the atom order.
            EXPECT_EQ(packed(*a, iterations), packed(*b, iterations)) << c.first << " " << iterations;
        }
}

TEST(FingerprintMorgan, MoleculeWithGapsGetsTheFeaturesOfItsCompactedCopy)
{
    struct Case
    {
        const char* smiles;
        std::vector<int> removed;
    };
    // The removed atoms leave gaps at the start, at the end, at both ends and inside the index
    // range. In the last case the atom is a bonded methyl, so its bond goes as well and the bond
    // indices get a gap too.
    const Case cases[] = {
        {"C.CCO", {0}},
        {"CCOC(=O)c1ccccc1.N", {11}},
        {"N.Oc1ccccc1.S", {0, 8}},
        {"CC(C)Cc1ccc(cc1)C(C)C(=O)O", {2}},
    };
    for (const Case& c : cases)
    {
        auto gapped = molecule(c.smiles);
        for (int atom : c.removed)
            gapped->removeAtom(atom);
        Molecule compact;
        compact.clone(*gapped, nullptr, nullptr);
        // Confirms that the copy is numbered without gaps; otherwise the comparison below would
        // set one gapped molecule against another.
        ASSERT_EQ(compact.vertexEnd(), compact.vertexCount());
        for (int iterations = 1; iterations <= 3; iterations++)
        {
            // The raw lists must agree in order as well as in content, which is stricter than
            // equal bits.
            EXPECT_EQ(features(*gapped, iterations), features(compact, iterations)) << c.smiles << " " << iterations;
            EXPECT_EQ(packed(*gapped, iterations), packed(compact, iterations)) << c.smiles;
        }
    }
}

TEST(FingerprintMorgan, PackOperationsRefuseEmptyTargetsAndFcfp)
{
    struct Case
    {
        const char* smiles;
        bool fcfp;
        int bytes;
        const char* message;
    };
    // The rows fix the order of the checks. An empty target is refused first, even for an empty
    // molecule, and FCFP is refused only when there are atoms to work on, so the last row returns
    // without an error.
    const Case cases[] = {
        {"CC", false, 0, "Resulting array [res] must not be empty"},
        {"", true, 0, "Resulting array [res] must not be empty"},
        {"CC", true, 8, "FCFP is not implemented"},
        {"", true, 8, ""},
    };
    for (const Case& c : cases)
    {
        auto mol = molecule(c.smiles);
        MoleculeMorganFingerprintBuilder morgan(*mol);
        Array<unsigned char> bits;
        bits.resize(c.bytes);
        EXPECT_EQ(errorOf([&] {
                      if (c.fcfp)
                          morgan.packFingerprintFCFP(2, bits);
                      else
                          morgan.packFingerprintECFP(2, bits);
                  }),
                  c.message)
            << c.smiles;
    }
}

TEST(FingerprintMorgan, BuilderFillsTheSimPartWithEcfpBits)
{
    struct Case
    {
        const char* smiles;
        SimilarityType type;
        int iterations;
    };
    // The number in an ECFP name is a diameter in bonds, and each iteration widens the radius by
    // one, so ECFP6 takes 3 iterations.
    const Case cases[] = {
        {"CC(=O)Oc1ccccc1C(=O)O", SimilarityType::ECFP2, 1},
        {"CC(=O)Oc1ccccc1C(=O)O", SimilarityType::ECFP4, 2},
        {"CC(=O)Oc1ccccc1C(=O)O", SimilarityType::ECFP6, 3},
        {"CN1C=NC2=C1C(=O)N(C(=O)N2C)C", SimilarityType::ECFP8, 4},
    };
    for (const Case& c : cases)
    {
        auto mol = molecule(c.smiles);
        const MoleculeFingerprintParameters p = parameters(true, 2, 2, 2, 4, c.type);
        MoleculeFingerprintBuilder builder(*mol, p);
        builder.process();
        // A sim size of 4 gives 32 bytes, and the direct packing must use the same length, because
        // the length decides which bit a feature lands on.
        EXPECT_EQ(hex(builder.getSim(), 32), packed(*mol, c.iterations, 32)) << c.smiles;
    }
}
