// Fingerprint bytes that follow by hand from the hashing and bit rules: fragment hashes,
// bit placement, the buffer layout, the ext thresholds and the Morgan features of ethane.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "fingerprint_test_support.h"
#include "search/molecule_morgan_fingerprint_builder.h"

using namespace velmor;
using namespace fingerprint_test_support;

namespace
{
    struct Fragment
    {
        int vertices;
        int edges;
        bool atoms;
        bool bonds;
        unsigned hash;
        bool operator==(const Fragment& o) const
        {
            return std::tie(vertices, edges, atoms, bonds, hash) == std::tie(o.vertices, o.edges, o.atoms, o.bonds, o.hash);
        }
    };

    // Collects the fragments the builder reports while it runs. The observer has to be set before
    // process(), and setting one also moves the builder to the general edge-subgraph enumeration,
    // so the hashes seen here come from that path.
    std::vector<Fragment> fragmentsOf(BaseMolecule& mol, const MoleculeFingerprintParameters& p, const char* type)
    {
        std::vector<Fragment> seen;
        MoleculeFingerprintBuilder builder(mol, p);
        builder.parseFingerprintType(type, false);
        builder.cb_fragment = [&seen](BaseMolecule&, const Array<int>& v, const Array<int>& e, bool atoms, bool bonds,
                                      unsigned hash) { seen.push_back({v.size(), e.size(), atoms, bonds, hash}); };
        builder.process();
        return seen;
    }
}

TEST(FingerprintWorkedValues, FragmentHashesFollowTheCodeRounds)
{
    struct Case
    {
        const char* smiles;
        Fragment fragment;
    };
    // A lone carbon hashes to 41159 with its atom code and to 29 without it; the bonds flag does
    // not change the 29, since a single atom has no bond.
    const Case cases[] = {
        {"C", {1, 0, true, true, 41159u}},
        {"C", {1, 0, false, false, 29u}},
        {"C", {1, 0, false, true, 29u}},
        {"CC", {2, 1, true, true, 1385659602u}},
    };
    const MoleculeFingerprintParameters p = parameters(false, 8, 8, 8, 8);
    for (const Case& c : cases)
    {
        auto mol = molecule(c.smiles);
        const std::vector<Fragment> seen = fragmentsOf(*mol, p, "full");
        bool found = false;
        for (const Fragment& f : seen)
            found = found || f == c.fragment;
        EXPECT_TRUE(found) << c.smiles << " hash " << c.fragment.hash;
    }
}

TEST(FingerprintWorkedValues, HashedBitRuleSelectsTheGivenBits)
{
    struct Case
    {
        unsigned seed;
        int count;
        std::vector<int> bits;
    };
    // Each state is the previous one * 134775813 + 1 modulo 2^32, and the seed itself selects no
    // bit. Seed 0 gives states 1 and 134775814, which scale to positions 0 and 16 of 512. Seed
    // 41159 reaches 290 first and then 183; bitsOf lists them ascending.
    const Case cases[] = {
        {0u, 2, {0, 16}},
        {41159u, 2, {183, 290}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expectedBits({{c.seed, c.count}}, 64), c.bits) << c.seed;
}

TEST(FingerprintWorkedValues, LastStateTakesTheLastBitOfItsPart)
{
    struct Case
    {
        unsigned state;
        int nbits;
        int index;
    };
    // The index is nbits * state / (2^32 - 1), rounded down and held to nbits - 1: state
    // 0xFFFFFFFF would land on 512 and is pulled back to 511. The divisor matters, as 286331153 is
    // (2^32 - 1) / 15 and gives exactly 64 of 960 bits, whereas dividing by 2^32 would give 63.
    const Case cases[] = {
        {0xFFFFFFFFu, 512, 511},
        {0xFFFFFFFFu, 8, 7},
        {0xFFFFFFFEu, 512, 511},
        {0u, 512, 0},
        {0x7FFFFFFFu, 512, 255},
        {0x80000000u, 512, 256},
        // nbits * state an exact multiple of 2^32 - 1, and one state below it.
        {286331153u, 960, 64},
        {286331152u, 960, 63},
        {858993459u, 640, 128},
        {858993458u, 640, 127},
        {0xFFFFFFFEu, 960, 959},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MoleculeFingerprintBits::bitIndex(c.state, c.nbits), c.index) << c.state;

    // The seed whose first state is 0xFFFFFFFF: (0xFFFFFFFF - 1) times the multiplier's inverse.
    unsigned inverse = 134775813u;
    // Newton steps for the inverse modulo 2^32, relying on unsigned wrap-around. An odd number is
    // its own inverse modulo 8, so the start has 3 correct bits and each step doubles them: 6, 12,
    // 24, 48. The fourth step already covers 32 bits.
    for (int i = 0; i < 5; i++)
        inverse *= 2u - 134775813u * inverse;
    ASSERT_EQ(inverse * 134775813u, 1u);
    const unsigned seed = 0xFFFFFFFEu * inverse;
    ASSERT_EQ(MoleculeFingerprintBits::nextState(seed), 0xFFFFFFFFu);
    EXPECT_EQ(expectedBits({{seed, 1}}, 64), std::vector<int>{511});
}

TEST(FingerprintWorkedValues, MethaneSetsItsSingleAtomBitsInEveryPart)
{
    const MoleculeFingerprintParameters p = parameters(false, 8, 8, 8, 8);
    struct Case
    {
        const char* smiles;
    };
    // Explicit hydrogens must give the same bits as implicit ones.
    const Case cases[] = {{"C"}, {"[H]C([H])([H])[H]"}};
    for (const Case& c : cases)
    {
        auto mol = molecule(c.smiles);
        MoleculeFingerprintBuilder builder(*mol, p);
        builder.process();
        EXPECT_EQ(bitsOf(builder.getOrd(), 64), (std::vector<int>{183, 290})) << c.smiles;
        // Sim takes one state of this hash where ord takes two, which leaves bit 290 alone. Any
        // and tau also receive 29, the hash without the atom code.
        EXPECT_EQ(bitsOf(builder.getSim(), 64), expectedBits({{41159u, 1}}, 64)) << c.smiles;
        EXPECT_EQ(bitsOf(builder.getAny(), 64), expectedBits({{41159u, 2}, {29u, 2}}, 64)) << c.smiles;
        EXPECT_EQ(bitsOf(builder.getTau(), 64), expectedBits({{41159u, 2}, {29u, 2}}, 64)) << c.smiles;
    }
}

TEST(FingerprintWorkedValues, RepeatedFragmentsAddLogarithmicOrdBits)
{
    struct Case
    {
        const char* smiles;
        std::vector<std::pair<unsigned, int>> seeds;
    };
    // A fragment found n times takes 2 + floor(log2 n) states: 2 for one, 3 for two or three, 4
    // for four, 5 for eight. The states of a seed run in sequence, so a larger count keeps the
    // bits of a smaller one. The charged fragment adds a second seed, its hash xor a constant.
    const Case cases[] = {
        {"C", {{41159u, 2}}},
        {"C.C", {{41159u, 3}}},
        {"C.C.C", {{41159u, 3}}},
        {"C.C.C.C", {{41159u, 4}}},
        {"C.C.C.C.C.C.C.C", {{41159u, 5}}},
        {"[CH3-]", {{41159u, 2}, {41159u ^ 0x526E7E24u, 2}}},
    };
    const MoleculeFingerprintParameters p = parameters(false, 8, 0, 0, 0);
    for (const Case& c : cases)
    {
        auto mol = molecule(c.smiles);
        MoleculeFingerprintBuilder builder(*mol, p);
        builder.process();
        EXPECT_EQ(bitsOf(builder.getOrd(), 64), expectedBits(c.seeds, 64)) << c.smiles;
    }
}

TEST(FingerprintWorkedValues, EthaneCarbonPairSetsFiveOrdBits)
{
    auto mol = molecule("CC");
    const MoleculeFingerprintParameters p = parameters(false, 8, 0, 0, 0);
        MoleculeFingerprintBuilder builder(*mol, p);
    builder.process();
    // Two single carbons (count 2: 2 + 2 - 1 bits) and the pair (one distinct code: 5 bits).
    EXPECT_EQ(bitsOf(builder.getOrd(), 64), expectedBits({{41159u, 3}, {1385659602u, 5}}, 64));
}

TEST(FingerprintWorkedValues, LayoutPlacesPartsInBufferOrder)
{
    struct Case
    {
        bool ext;
        int size;
        int ord;
        int sim;
        int tau;
        int any;
    };
    // Ext takes 3 bytes and a qword 8, so with ext the parts start at 3, 3 + 16 = 19, 27 and 35,
    // and the total is 43. This order is not the argument order of parameters(), which is ord,
    // any, tau, sim.
    const Case cases[] = {
        {false, 40, 0, 16, 24, 32},
        {true, 43, 3, 19, 27, 35},
    };
    for (const Case& c : cases)
    {
        const MoleculeFingerprintParameters p = parameters(c.ext, 2, 1, 1, 1);
        auto mol = molecule("CCO");
        MoleculeFingerprintBuilder builder(*mol, p);
        builder.process();
        EXPECT_EQ(p.fingerprintSize(), c.size);
        EXPECT_EQ(builder.getOrd() - builder.get(), c.ord);
        EXPECT_EQ(builder.getSim() - builder.get(), c.sim);
        EXPECT_EQ(builder.getTau() - builder.get(), c.tau);
        EXPECT_EQ(builder.getAny() - builder.get(), c.any);
    }
}

TEST(FingerprintWorkedValues, AbsentPartHasNoBytes)
{
    const MoleculeFingerprintParameters p = parameters(false, 2, 1, 0, 1);
    auto mol = molecule("c1ccccc1O");
    MoleculeFingerprintBuilder builder(*mol, p);
    builder.process();
    EXPECT_EQ(p.fingerprintSize(), 32);
    // An absent part is an empty range: its pointer equals the start of the next part, here 16 + 8
    // = 24 bytes in.
    EXPECT_EQ(builder.getTau(), builder.getAny());
    EXPECT_EQ(builder.getAny() - builder.get(), 24);
}

TEST(FingerprintWorkedValues, EmptyMoleculeGivesZeroBuffer)
{
    Molecule mol;
    const MoleculeFingerprintParameters p = parameters(true, 4, 2, 2, 2);
    MoleculeFingerprintBuilder builder(mol, p);
    builder.process();
    EXPECT_TRUE(bitsOf(builder.get(), 3 + 80).empty());
}

TEST(FingerprintWorkedValues, ExtBitsCountElementsChargesAndIsotopes)
{
    struct Case
    {
        const char* smiles;
        unsigned char byte0;
        unsigned char byte1;
        bool skipCharge;
    };
    // Bits of an element add up as its count passes further thresholds: 13 carbons set nothing, 14
    // set 0x01, 17 set 0x03 and 20 set 0x07. F, Cl and Br share one count, and Si and Se another.
    // One isotope sets nothing, two set 0x80.
    const Case cases[] = {
        {"CCCCCCCCCCCCCCCCCCCC", 0x07, 0x00, false},
        {"CCCCCCCCCCCCCC", 0x01, 0x00, false},
        {"CCCCCCCCCCCCCCCCC", 0x03, 0x00, false},
        {"CCCCCCCCCCCCC", 0x00, 0x00, false},
        {"[13CH4]", 0x00, 0x00, false},
        {"[13CH4].[13CH4]", 0x00, 0x80, false},
        {"[2H]C", 0x00, 0x00, false},
        {"NN", 0x08, 0x00, false},
        {"NNN", 0x18, 0x00, false},
        {"OOOO", 0x20, 0x00, false},
        {"OOOOO", 0x60, 0x00, false},
        {"P", 0x80, 0x00, false},
        {"S", 0x00, 0x01, false},
        {"SS", 0x00, 0x03, false},
        {"FCl", 0x00, 0x04, false},
        {"FClBr", 0x00, 0x0C, false},
        {"[Si]", 0x00, 0x10, false},
        {"[Si][Se]", 0x00, 0x30, false},
        {"[NH4+]", 0x00, 0x40, false},
        {"[NH4+]", 0x00, 0x00, true},
        {"*", 0x00, 0x10, false},
    };
    for (const Case& c : cases)
    {
        auto mol = molecule(c.smiles);
        const MoleculeFingerprintParameters p = parameters(true, 1, 0, 0, 0);
        MoleculeFingerprintBuilder builder(*mol, p);
        builder.skip_ext_charge = c.skipCharge;
        builder.process();
        EXPECT_EQ(builder.get()[0], c.byte0) << c.smiles;
        EXPECT_EQ(builder.get()[1], c.byte1) << c.smiles;
        EXPECT_EQ(builder.get()[2], 0) << c.smiles;
    }
}

TEST(FingerprintWorkedValues, QueryAtomThatMayBeHydrogenIsNotCounted)
{
    struct Case
    {
        const char* smarts;
        unsigned char byte1;
    };
    // Counting [#1,Si] would give 0x30, but a target that matches it with a hydrogen may hold a
    // single silicon and only 0x10, and the screen would lose that hit.
    const Case cases[] = {
        {"[#1,Si].[Si]", 0x10},
        {"[Si].[Si]", 0x30},
    };
    for (const Case& c : cases)
    {
        auto query = smarts(c.smarts);
        const MoleculeFingerprintParameters p = parameters(true, 1, 0, 0, 0);
        MoleculeFingerprintBuilder builder(*query, p);
        builder.parseFingerprintType("sub", true);
        builder.process();
        EXPECT_EQ(builder.get()[1], c.byte1) << c.smarts;
    }
}

TEST(FingerprintWorkedValues, EthaneEcfp2IsOneFeature)
{
    struct Case
    {
        SimilarityType type;
        int iterations;
    };
    const Case cases[] = {{SimilarityType::ECFP2, 1}, {SimilarityType::ECFP4, 2}, {SimilarityType::ECFP8, 4}};
    for (const Case& c : cases)
    {
        auto mol = molecule("CC");
        const MoleculeFingerprintParameters p = parameters(false, 0, 0, 0, 8, c.type);
        MoleculeFingerprintBuilder builder(*mol, p);
        builder.process();
        // Bit 198 comes from the feature checked below by the same rule as in the other parts:
        // 2099476477 * 134775813 + 1 wraps to 1668795378, which scales to 198 of 512. Further
        // rounds add no feature to ethane, so the three kinds agree.
        EXPECT_EQ(bitsOf(builder.getSim(), 64), std::vector<int>{198}) << c.iterations;
        EXPECT_EQ(builder.countBits_Sim(), 1);

        MoleculeMorganFingerprintBuilder morgan(*mol);
        Array<unsigned> features;
        morgan.calculateDescriptorsECFP(c.iterations, features);
        ASSERT_EQ(features.size(), 1);
        EXPECT_EQ(features[0], 2099476477u);
    }
}
