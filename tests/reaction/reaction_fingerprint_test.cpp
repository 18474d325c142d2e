// Reaction fingerprints: the layout (sizes, offsets, which side goes where), the type words,
// and the screening law: a query reaction found in a target sets only "sub" bits that the
// target has.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/exception.h"
#include "base/string_output.h"
#include "formats/smiles_saver.h"
#include "molecule/molecule.h"
#include "reaction/reaction_fingerprint_builder.h"
#include "reaction/reaction_substructure_matcher.h"
#include "reaction_match_test_support.h"
#include "search/molecule_fingerprint_builder.h"

#include "../search/fingerprint_test_support.h"
#include "../base/test_data.h"

using namespace velmor;
using namespace reaction_match_test;

namespace
{
    // Sizes are counted in 8-byte words. The reaction builder lays the ordinary and similarity
    // parts down twice, once per side. The any and tau sizes are still passed, so that a test can
    // show that they do not change the layout.
    MoleculeFingerprintParameters parameters(bool ext, int ord, int any, int tau, int sim)
    {
        MoleculeFingerprintParameters p;
        p.ext = ext;
        p.similarity_type = SimilarityType::SIM;
        p.ord_qwords = ord;
        p.any_qwords = any;
        p.tau_qwords = tau;
        p.sim_qwords = sim;
        return p;
    }

    std::vector<unsigned char> fingerprint(BaseReaction& rxn, const MoleculeFingerprintParameters& p, const char* type,
                                           bool isQuery)
    {
        // The type word and query switch come before process(), since they decide which parts it
        // fills. The bytes are copied out because the builder is gone when the function returns.
        ReactionFingerprintBuilder builder(rxn, p);
        builder.parseFingerprintType(type, isQuery);
        builder.process();
        return std::vector<unsigned char>(builder.get(), builder.get() + builder.size());
    }

    // What the reaction builder must put in place: the molecule fingerprints of one side,
    // built with the same switches, ORed; extra and ordinary parts, then the similarity part.
    void sideParts(BaseReaction& rxn, int side, const MoleculeFingerprintParameters& p, const char* type,
                   bool isQuery, std::vector<unsigned char>& sub, std::vector<unsigned char>& sim)
    {
        // With ext on, 2 ordinary words and 1 similarity word, sub is 3 + 16 = 19 bytes and sim is
        // 8. Starting from zeros gives a side without molecules zero parts of full length, which
        // is what the reaction fingerprint must hold there.
        sub.assign(p.extSize() + 8 * p.ord_qwords, 0);
        sim.assign(8 * p.sim_qwords, 0);
        for (int i = rxn.sideBegin(side); i < rxn.sideEnd(); i = rxn.sideNext(side, i))
        {
            MoleculeFingerprintBuilder builder(rxn.getBaseMolecule(i), p);
            builder.parseFingerprintType(type, isQuery);
            // Set after the type word is parsed, so that process() sees these values whatever the
            // word chose. The reaction fingerprint has no room for tau and any bits, so they are
            // kept out of the expected bytes.
            builder.skip_tau = true;
            builder.skip_any_atoms = true;
            builder.skip_any_bonds = true;
            builder.skip_any_atoms_bonds = true;
            builder.process();
            // Reads just the head of the molecule fingerprint, which relies on the ext and
            // ordinary bytes coming first there. The similarity bytes are fetched through
            // getSim(), so no offset is needed for them.
            for (size_t k = 0; k < sub.size(); k++)
                sub[k] |= builder.get()[k];
            for (size_t k = 0; k < sim.size(); k++)
                sim[k] |= builder.getSim()[k];
        }
    }

    // The caller must keep from + length within the vector.
    std::vector<unsigned char> slice(const std::vector<unsigned char>& bytes, size_t from, size_t length)
    {
        return std::vector<unsigned char>(bytes.begin() + from, bytes.begin() + from + length);
    }

    bool allZero(const std::vector<unsigned char>& bytes)
    {
        for (unsigned char b : bytes)
            if (b != 0)
                return false;
        return true;
    }



    // A line without a blank or tab is returned whole, because find_first_of() then gives npos and
    // substr() stops at the end.
    std::string firstField(const std::string& line)
    {
        return line.substr(0, line.find_first_of(" \t"));
    }
}

TEST(ReactionFingerprintTest, LengthAndSimilarityOffsetFollowThePartSizes)
{
    struct Case
    {
        bool ext;
        int ord;
        int any;
        int tau;
        int sim;
        int length;
        int simOffset;
    };
    // Length is 2 * (ext + 8 * ord) + 2 * 8 * sim, where ext is 3 bytes or 0, and the similarity
    // part starts after the first term. For 25 and 8 with ext: 2 * (3 + 200) = 406, and 128 more
    // gives 534. With no similarity words the offset equals the length, as in the last row.
    const Case cases[] = {
        {false, 2, 0, 0, 1, 48, 32},
        {true, 25, 0, 0, 8, 534, 406},
        // The any and tau sizes of the molecule parameters take no room here.
        {true, 25, 15, 10, 8, 534, 406},
        {false, 0, 0, 0, 4, 64, 0},
        {true, 3, 0, 0, 0, 54, 54},
    };
    auto rxn = target("CCO.c1ccccc1>>CC=O");
    for (const Case& c : cases)
    {
        const MoleculeFingerprintParameters p = parameters(c.ext, c.ord, c.any, c.tau, c.sim);
        ReactionFingerprintBuilder builder(*rxn, p);
        builder.parseFingerprintType("full", false);
        builder.process();
        EXPECT_EQ(builder.size(), c.length) << c.ord << "/" << c.sim;
        EXPECT_EQ(builder.getSim() - builder.get(), c.simOffset) << c.ord << "/" << c.sim;
    }
}

// The expected parts come from sideParts(), which uses the molecule builder alone. The order
// checked is reactant sub, product sub, reactant sim, product sim: with ext these are bytes 0-18,
// 19-37, 38-45 and 46-53, without it 0-15, 16-31, 32-39 and 40-47.
TEST(ReactionFingerprintTest, SidesGoToTheirOwnParts)
{
    struct Case
    {
        const char* reaction;
        const char* type;
        bool ext;
        // Read as reaction SMARTS and fingerprinted as a query.
        bool query;
    };
    const Case cases[] = {
        {"CCO.c1ccccc1>>CC=O", "full", false, false}, {"CCO.c1ccccc1>>CC=O", "full", true, false},
        {"CCO.c1ccccc1>>CC=O", "sub", true, false},   {"CCO.c1ccccc1>>CC=O", "sim", true, false},
        {"N.C(=O)Cl>>NC=O.Cl", "full", true, false},  {"CCCCCl>O>CCCCO", "full", true, false},
        {">>c1ccncc1", "full", true, false},          {"OC1CCCCC1>>", "full", false, false},
        // Indefinite query atoms and bonds are hashed only with the query switch.
        {"[C,N]CC~O.c1ccccc1>>C=O", "sub", true, true}, {"[#6]~[#6]>>[C,N]~*", "sub", true, true},
        {"[C,N]CC~O>>C=O", "sim", false, true},
    };
    for (const Case& c : cases)
    {
        const MoleculeFingerprintParameters p = parameters(c.ext, 2, 0, 0, 1);
        std::unique_ptr<BaseReaction> rxn;
        if (c.query)
            rxn = query(c.reaction, true);
        else
            rxn = target(c.reaction);
        const std::vector<unsigned char> fp = fingerprint(*rxn, p, c.type, c.query);
        std::vector<unsigned char> reactantSub, reactantSim, productSub, productSim;
        sideParts(*rxn, BaseReaction::REACTANT, p, c.type, c.query, reactantSub, reactantSim);
        sideParts(*rxn, BaseReaction::PRODUCT, p, c.type, c.query, productSub, productSim);
        const size_t sub = reactantSub.size();
        const size_t sim = reactantSim.size();
        // An ASSERT, because the slices below would run past the end of a shorter fingerprint.
        ASSERT_EQ(fp.size(), 2 * sub + 2 * sim) << c.reaction;
        EXPECT_EQ(slice(fp, 0, sub), reactantSub) << c.reaction << " " << c.type;
        EXPECT_EQ(slice(fp, sub, sub), productSub) << c.reaction << " " << c.type;
        EXPECT_EQ(slice(fp, 2 * sub, sim), reactantSim) << c.reaction << " " << c.type;
        EXPECT_EQ(slice(fp, 2 * sub + sim, sim), productSim) << c.reaction << " " << c.type;
    }
}

TEST(ReactionFingerprintTest, OnlyReactantsAndProductsCount)
{
    const MoleculeFingerprintParameters p = parameters(true, 2, 0, 0, 1);
    struct Case
    {
        const char* reaction;
        const char* same;
    };
    // The first two pairs differ only in the catalysts. The last shows that the order of molecules
    // within a side does not matter, since their bits are ORed.
    const Case cases[] = {
        {"CC>O>CO", "CC>>CO"},
        {"CC>c1ccccc1.[Na+].[Cl-]>CO", "CC>>CO"},
        {"CC.O>>CO", "O.CC>>CO"},
    };
    for (const Case& c : cases)
    {
        auto rxn = target(c.reaction);
        auto same = target(c.same);
        EXPECT_EQ(fingerprint(*rxn, p, "full", false), fingerprint(*same, p, "full", false)) << c.reaction;
    }

    auto empty = target(">>");
    const std::vector<unsigned char> fp = fingerprint(*empty, p, "full", false);
    EXPECT_EQ(fp.size(), 54u);
    EXPECT_TRUE(allZero(fp));
    // Swapping the sides moves the bytes.
    auto forward = target("CC>>CO");
    auto backward = target("CO>>CC");
    EXPECT_NE(fingerprint(*forward, p, "full", false), fingerprint(*backward, p, "full", false));
}

TEST(ReactionFingerprintTest, TypeWordsChooseTheParts)
{
    struct Case
    {
        const char* type;
        bool query;
        const char* error;
        bool subFilled;
        bool simFilled;
    };
    // Letter case is ignored, and a null or empty word acts as "sim". Only whole words count, so
    // "subs" is an error and not "sub". In the rows with an error the two filled flags are not
    // read.
    const Case cases[] = {
        {nullptr, false, nullptr, false, true},
        {"", false, nullptr, false, true},
        {"sim", false, nullptr, false, true},
        {"SIM", true, nullptr, false, true},
        {"sub", false, nullptr, true, false},
        {"Sub", true, nullptr, true, false},
        {"full", false, nullptr, true, true},
        {"FULL", false, nullptr, true, true},
        {"full", true, "fingerprint builder: there can not be 'full' fingerprint of a query reaction", false, false},
        {"Full", true, "fingerprint builder: there can not be 'full' fingerprint of a query reaction", false, false},
        {"sub-tau", false, "fingerprint builder: unknown molecule fingerprint type: sub-tau", false, false},
        {"subs", true, "fingerprint builder: unknown molecule fingerprint type: subs", false, false},
    };
    const MoleculeFingerprintParameters p = parameters(true, 2, 0, 0, 1);
    auto rxn = target("CCO>>CC=O");
    auto queryRxn = query("CCO>>CC=O", true);
    for (const Case& c : cases)
    {
        BaseReaction& used = c.query ? static_cast<BaseReaction&>(*queryRxn) : *rxn;
        ReactionFingerprintBuilder builder(used, p);
        if (c.error != nullptr)
        {
            try
            {
                builder.parseFingerprintType(c.type, c.query);
                ADD_FAILURE() << "no error for " << c.type;
            }
            catch (const Exception& e)
            {
                EXPECT_STREQ(e.message(), c.error);
            }
            continue;
        }
        builder.parseFingerprintType(c.type, c.query);
        EXPECT_EQ(builder.query, c.query);
        builder.process();
        const std::vector<unsigned char> fp(builder.get(), builder.get() + builder.size());
        // Building a std::string from a null pointer is undefined, hence the separate label for
        // the null row.
        const std::string label = c.type == nullptr ? "(null)" : c.type;
        // Two sub parts of 3 + 16 bytes end at 38, and two similarity parts of 8 bytes fill the
        // remaining 16.
        EXPECT_EQ(!allZero(slice(fp, 0, 38)), c.subFilled) << label;
        EXPECT_EQ(!allZero(slice(fp, 38, 16)), c.simFilled) << label;
    }
}

TEST(ReactionFingerprintTest, FoundQueriesSetOnlySubBitsOfTheirTarget)
{
    // Reactions "A.B>>C" from consecutive records; queries a piece of A >> a piece of C,
    // written from the aromatized molecules and read back as reaction SMARTS.
    const MoleculeFingerprintParameters p = parameters(true, 25, 15, 10, 8);
    std::ifstream in(std::string(testData("")) + "/nci-5k.smi");
    ASSERT_TRUE(in.good());
    std::vector<std::string> records;
    for (std::string line; std::getline(in, line) && records.size() < 1500;)
        records.push_back(firstField(line));

    int found = 0;
    // Records are used in threes, and an incomplete last group is dropped: 1500 records give 500
    // reactions.
    for (size_t i = 0; i + 2 < records.size(); i += 3)
    {
        const std::string text = records[i] + "." + records[i + 1] + ">>" + records[i + 2];
        std::unique_ptr<Reaction> targetRxn;
        std::unique_ptr<QueryReaction> queryRxn;
        std::string queryText;
        try
        {
            targetRxn = target(text);
            const int a = moleculeOf(*targetRxn, BaseReaction::REACTANT, 0);
            const int c = targetRxn->productBegin();
            if (a < 0 || c >= targetRxn->productEnd())
                continue;
            Molecule& first = targetRxn->getMolecule(a);
            Molecule& last = targetRxn->getMolecule(c);
            if (first.vertexCount() == 0 || last.vertexCount() == 0)
                continue;
            const int seed = static_cast<int>(i);
            // Start and size depend only on the record index and the molecules, so a failure
            // repeats on each run. For i = 300 the size arguments are 2 + 300 % 7 = 8 and 2 + 300
            // % 5 = 2. The vertexCount() checks above keep the modulus from dividing by zero.
            queryText = fingerprint_test_support::fragmentSmiles(first, seed % first.vertexCount(), 2 + seed % 7) + ">>" +
                        fingerprint_test_support::fragmentSmiles(last, (seed / 3) % last.vertexCount(), 2 + seed % 5);
            queryRxn = query(queryText, true);
        }
        catch (const Exception&)
        {
            // Text that cannot be processed is skipped, not failed; the count at the end limits
            // how much may be lost this way.
            continue;
        }

        // Only the matcher works on the transposed copy; the fingerprint below is taken from the
        // query as read.
        QueryReaction transposed;
        transposed.makeTransposedForSubstructure(*queryRxn);
        ReactionSubstructureMatcher matcher(*targetRxn);
        matcher.setQuery(transposed);
        // The law runs one way: a query that is not found may still pass the screen, so such a
        // pair proves nothing.
        if (!matcher.find())
            continue;
        found++;
        EXPECT_EQ(fingerprint_test_support::missingBits(fingerprint(*queryRxn, p, "sub", true), fingerprint(*targetRxn, p, "sub", false)),
                  std::vector<int>())
            << queryText << " in " << text;
    }
    // Guards against a law that holds because nothing was found.
    EXPECT_GE(found, 300);
}
