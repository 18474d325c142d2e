// The core's molecule matchers answer as the toolkit matchers they wrap, over 200 molecules
// of the NCI fixture, for targets given as text, as stored compact forms and as the
// uncompressed compact forms that a row's check prepares.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "base/bit_array.h"
#include "base/buffer_scanner.h"
#include "core_test_support.h"
#include "descriptors/gross_formula.h"
#include "formats/molecule_auto_loader.h"
#include "formats/smiles_loader.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "molecule_search_test_support.h"
#include "search/molecule_exact_matcher.h"
#include "search/molecule_fingerprint_builder.h"
#include "search/molecule_substructure_matcher.h"
#include "search/molecule_tautomer_matcher.h"
#include "search/query_molecule.h"
#include "search/query_molecule_aromatizer.h"
#include "session_registry.h"
#include "zolta_context.h"

using namespace velmor;
using namespace molecule_search_test;
using core_test_support::inNewSession;

namespace
{
    constexpr int FIXTURE_SIZE = 200;

    // Valid only inside a session with a bound context, since the pointer is dereferenced
    // unchecked. The helpers below all go through it and share that requirement.
    zolta::ZoltaContext& context()
    {
        return *zolta::currentSessionCore().boundContext();
    }

    // Targets the fixture can read; the few it cannot are the loaders' business.
    struct Target
    {
        std::string smiles;
        // The unique pointer makes a Target movable but not copyable, so it is moved into the list
        // and later read by reference.
        std::unique_ptr<Molecule> molecule;
        StoredTarget stored;
    };

    // Loads each fixture line twice: as a toolkit molecule for the expected answers and as the
    // stored form for the core. Call it after configureSession(), because the loader options come
    // from the bound context.
    std::vector<Target> loadTargets()
    {
        std::vector<Target> targets;
        for (const std::string& smiles : nciSmiles(FIXTURE_SIZE))
        {
            Target target;
            target.smiles = smiles;
            target.molecule = std::make_unique<Molecule>();
            // An exception at any step, including the making of the stored form, drops the whole
            // target, so every entry of the list has both forms.
            try
            {
                BufferScanner scanner(smiles.c_str());
                MoleculeAutoLoader loader(scanner);
                context().setLoaderOptions(loader);
                loader.loadMolecule(*target.molecule);
                Molecule::checkForConsistency(*target.molecule);
                target.molecule->aromatize(AromaticityOptions());
                target.stored = storedTarget(smiles);
            }
            catch (const Exception&)
            {
                continue;
            }
            targets.push_back(std::move(target));
        }
        // Guards against the tests passing on a nearly empty list: at least 191 of the 200 lines
        // have to load. The check does not stop the test, and later loops index the first 25
        // entries directly.
        EXPECT_GT(targets.size(), 190u);
        return targets;
    }

    // Builds the query as the toolkit wants it for the two query types. SMARTS is used as written,
    // while an ordinary structure has its bonds aromatized, so that a ring drawn with alternating
    // double bonds can match the aromatized targets.
    std::unique_ptr<QueryMolecule> toolkitQuery(const char* text, bool smarts)
    {
        auto query = std::make_unique<QueryMolecule>();
        BufferScanner scanner(text);
        if (smarts)
        {
            SmilesLoader loader(scanner);
            context().setSmilesLoaderOptions(loader);
            loader.loadSMARTS(*query);
        }
        else
        {
            MoleculeAutoLoader loader(scanner);
            context().setLoaderOptions(loader);
            loader.loadQueryMolecule(*query);
            QueryMoleculeAromatizer::aromatizeBonds(*query, AromaticityOptions());
        }
        return query;
    }

    bool toolkitSubstructure(QueryMolecule& query, Molecule& target)
    {
        // The matcher holds only a pointer to the cache, so the cache is declared first and
        // thereby destroyed last. Being local, it carries nothing over to the next query and
        // target pair.
        MoleculeSubstructureMatcher::FragmentMatchCache cache;
        MoleculeSubstructureMatcher matcher(target);
        matcher.fragmentMatchCache = &cache;
        matcher.setQuery(query);
        return matcher.find();
    }

    // Returns a copy of the bits because the buffer belongs to the local builder. A null type
    // leaves the builder's default selection of parts, while "sim" restricts it through
    // parseFingerprintType.
    std::vector<unsigned char> fingerprint(BaseMolecule& molecule, const char* type, bool query)
    {
        MoleculeFingerprintBuilder builder(molecule, context().fp_parameters);
        if (type != nullptr)
            builder.parseFingerprintType(type, query);
        builder.process();
        return std::vector<unsigned char>(builder.get(), builder.get() + context().fp_parameters.fingerprintSize());
    }
}

TEST(MoleculeSearchAgreement, SubstructureAnswersAsTheToolkitMatcher)
{
    struct Case
    {
        const char* type;
        const char* query;
    };
    const Case cases[] = {
        {"SUB", "c1ccccc1"},      {"SUB", "C(=O)O"},         {"SUB", "c1ccncc1"}, {"SUB", "Cl"},
        {"SUB", "NC=O"},          {"SUB", "c1ccc2ccccc2c1"}, {"SUB", "C1CCCCC1"}, {"SUB", "O=[N+][O-]"},
        {"SUB", "CC(C)C"},        {"SUB", "S"},              {"SMARTS", "[#6]-[#8;H1]"},
        {"SMARTS", "[N;R]"},      {"SMARTS", "c:c-[Cl,Br]"}, {"SMARTS", "[$(C=O)]N"},
    };
    inNewSession([&] {
        configureSession();
        const std::vector<Target> targets = loadTargets();
        for (const Case& c : cases)
        {
            const bool smarts = std::string(c.type) == "SMARTS";
            std::unique_ptr<QueryMolecule> query = toolkitQuery(c.query, smarts);
            ASSERT_EQ(pexalSetupMatch(c.type, c.query, ""), 1) << error();
            const char* bytes = nullptr;
            int length = 0;
            ASSERT_EQ(pexalGetQueryFingerprint(&bytes, &length), 1);
            // Copied before the match loop, so the comparison of bits does not depend on the
            // core's pointer staying valid through the match calls.
            const std::vector<unsigned char> queryBits(bytes, bytes + length);

            int found = 0;
            for (const Target& target : targets)
            {
                // The toolkit's answer is worked out once per pair and then compared with three
                // routes through the core: the raw text, the stored form and the form a row's
                // check prepares.
                const bool expected = toolkitSubstructure(*query, *target.molecule);
                found += expected;
                EXPECT_EQ(matchText(target.smiles), expected ? 1 : 0) << c.query << " in " << target.smiles;
                EXPECT_EQ(matchStored(target.stored), expected ? 1 : 0) << c.query << " in stored " << target.smiles;
                EXPECT_EQ(matchChecked(target.smiles), expected ? 1 : 0) << c.query << " in checked " << target.smiles;
                // Only matching pairs are held to the screening rule, since a target that does not
                // match may pass or fail the screen freely. SMARTS queries are left out of it.
                if (expected && !smarts)
                {
                    // Screening must never drop a match: the query's bits lie inside the target's.
                    const std::vector<unsigned char> targetBits = fingerprint(*target.molecule, nullptr, false);
                    // Any bit left over belongs to the query but not to the target. Query 0110
                    // against target 0100 leaves 0010, and a screen would lose that match. The
                    // loop runs over the query's length, so the target's fingerprint must be at
                    // least as long.
                    for (int i = 0; i < length; i++)
                        ASSERT_EQ(queryBits[i] & ~targetBits[i], 0) << c.query << " in " << target.smiles;
                }
            }
            // Without a hit, a matcher that answers 0 to everything would pass this case.
            EXPECT_GT(found, 0) << c.query;
        }
    });
}

TEST(MoleculeSearchAgreement, ExactAnswersAsTheToolkitMatcher)
{
    struct Case
    {
        const char* options;
        int conditions;
    };
    // Pairs each option text with the toolkit flags it must stand for. No options means 15, that
    // is 1 + 2 + 4 + 8, and "ALL -FRA" means 7, the same set without the 8.
    const Case cases[] = {{"", 15}, {"ELE", 1}, {"ALL -FRA", 7}};
    inNewSession([&] {
        configureSession();
        const std::vector<Target> targets = loadTargets();
        for (const Case& c : cases)
        {
            for (int q = 0; q < 25; q++)
            {
                const std::string& query = targets[q].smiles;
                ASSERT_EQ(pexalSetupMatch("EXACT", query.c_str(), c.options), 1) << error();
                int found = 0;
                for (const Target& target : targets)
                {
                    // The query is the first argument and the target the second, both already
                    // aromatized by loadTargets().
                    MoleculeExactMatcher matcher(*targets[q].molecule, *target.molecule);
                    matcher.conditionFlags = c.conditions;
                    const bool expected = matcher.find();
                    found += expected;
                    EXPECT_EQ(matchText(target.smiles), expected ? 1 : 0) << query << " vs " << target.smiles;
                    EXPECT_EQ(matchStored(target.stored), expected ? 1 : 0) << query << " vs stored " << target.smiles;
                    EXPECT_EQ(matchChecked(target.smiles), expected ? 1 : 0) << query << " vs checked " << target.smiles;
                }
                // The query is itself one of the targets, so at least that one has to match.
                EXPECT_GE(found, 1) << query;
            }
        }
    });
}

TEST(MoleculeSearchAgreement, SimilarityScoresAsTheFingerprints)
{
    struct Case
    {
        const char* metric;
        float bottom;
        float top;
    };
    // The Tversky weights 0.2 and 0.8 are repeated as constants in the formula below and must be
    // changed in both places.
    const Case cases[] = {{"tanimoto", 0.3f, 1.0f}, {"tversky 0.2 0.8", 0.5f, 0.9f}, {"euclid-sub", 0.2f, 0.7f}};
    inNewSession([&] {
        configureSession();
        const std::vector<Target> targets = loadTargets();
        for (const Case& c : cases)
        {
            for (int q = 0; q < 10; q++)
            {
                const std::string& query = targets[q].smiles;
                ASSERT_EQ(pexalSetupMatch("SIM", query.c_str(), c.metric), 1) << error();
                // The bounds follow the query setup. They decide the answer for stored targets
                // only: matching by text is expected to return 1 whatever the score, so that the
                // score can be read.
                ASSERT_EQ(pexalSimilaritySetMinMaxBounds(c.bottom, c.top), 1);
                const std::vector<unsigned char> queryFp = fingerprint(*targets[q].molecule, "sim", false);
                const int qBits = bitGetOnesCount(queryFp.data(), static_cast<int>(queryFp.size()));
                for (const Target& target : targets)
                {
                    const std::vector<unsigned char> targetFp = fingerprint(*target.molecule, "sim", false);
                    const int t = bitGetOnesCount(targetFp.data(), static_cast<int>(targetFp.size()));
                    const int common = bitCommonOnes(queryFp.data(), targetFp.data(), static_cast<int>(queryFp.size()));
                    float denominator = static_cast<float>(qBits);
                    // The second letter tells the metrics apart: a for tanimoto, v for tversky,
                    // otherwise euclid-sub, which keeps the query's count. With 10 query bits, 20
                    // target bits and 8 in common, the denominators are 22, 18 and 10 and the
                    // scores about 0.36, 0.44 and 0.8. Of these only the first lies within its
                    // bounds.
                    if (c.metric[1] == 'a')
                        denominator = static_cast<float>(qBits + t - common);
                    else if (c.metric[1] == 'v')
                        denominator = 0.2f * qBits + 0.8f * t + (1 - 0.2f - 0.8f) * common;
                    // No common bits gives 0 directly, which also avoids dividing zero by zero
                    // when the query has no bits.
                    const float expected = common == 0 ? 0 : common / denominator;

                    ASSERT_EQ(matchText(target.smiles), 1);
                    // The start value of -1 lies outside the range of scores, so a call that wrote
                    // nothing would be noticed.
                    float score = -1;
                    ASSERT_EQ(pexalSimilarityGetScore(&score), 1);
                    EXPECT_NEAR(score, expected, 1e-5) << query << " vs " << target.smiles;

                    const bool inside = expected >= c.bottom - 1e-5f && expected <= c.top + 1e-5f;
                    const int stored = matchStored(target.stored);
                    // Scores within 1e-4 of a bound are not judged, because float rounding could
                    // put them on either side: with a bottom of 0.3, a score of 0.30005 is
                    // skipped.
                    if (std::fabs(expected - c.bottom) > 1e-4f && std::fabs(expected - c.top) > 1e-4f)
                    {
                        EXPECT_EQ(stored, inside ? 1 : 0) << query << " vs stored " << target.smiles;
                    }

                    // The bit-count bounds never reject a target within the bounds.
                    const int* lower = nullptr;
                    const int* upper = nullptr;
                    // The bounds are asked for an array of one target, given by its bit count
                    // alone. An accepted target's common count has to lie between them, otherwise
                    // a search screening by counts would lose it.
                    ASSERT_EQ(pexalSimilarityGetBitMinMaxBoundsArray(1, &t, &lower, &upper), 1);
                    if (stored == 1)
                    {
                        EXPECT_LE(lower[0], common) << query << " vs " << target.smiles;
                        EXPECT_GE(upper[0], common) << query << " vs " << target.smiles;
                    }
                }
            }
        }
    });
}

TEST(MoleculeSearchAgreement, TautomerAnswersAsTheToolkitMatcher)
{
    struct Case
    {
        const char* type;
        const char* query;
        const char* options;
    };
    // Substructure and exact queries with different rule selections, one of them with HYD. The
    // same option text goes to the core and to the toolkit's parser.
    const Case cases[] = {
        {"SUB", "Oc1ccccc1", "TAU R*"},
        {"SUB", "NC=O", "TAU R1 R2 R3"},
        {"SUB", "O=C1C=CC(=O)C=C1", "TAU HYD R*"},
        {"EXACT", "Oc1ccccn1", "TAU R*"},
        {"EXACT", "CC(=O)C", "TAU R*"},
    };
    inNewSession([&] {
        configureSession();
        const std::vector<Target> targets = loadTargets();
        for (const Case& c : cases)
        {
            ASSERT_EQ(pexalSetupMatch(c.type, c.query, c.options), 1) << error();
            const bool substructure = std::string(c.type) == "SUB";
            std::unique_ptr<BaseMolecule> query;
            // The object's real type follows the substructure flag, and the cast to QueryMolecule
            // below is valid only because it tests the same flag.
            if (substructure)
                query = std::make_unique<QueryMolecule>();
            else
                query = std::make_unique<Molecule>();
            {
                BufferScanner scanner(c.query);
                MoleculeAutoLoader loader(scanner);
                context().setLoaderOptions(loader);
                if (substructure)
                    loader.loadQueryMolecule(static_cast<QueryMolecule&>(*query));
                else
                    loader.loadMolecule(*query);
            }
            int mask = 0;
            bool hyd = false;
            bool ringChain = false;
            bool inner = false;
            TautomerMethod method = TautomerMethod::BASIC;
            // Turns the option text into the rule mask and switches handed to the toolkit matcher,
            // so the expected side follows the same options as pexalSetupMatch.
            MoleculeTautomerMatcher::parseConditions(c.options, mask, hyd, ringChain, method, inner);
            int found = 0;
            for (const Target& target : targets)
            {
                // The matcher works on a clone, so whatever it does to its molecule cannot reach
                // the shared target that later cases use.
                Molecule copy;
                copy.clone(*target.molecule, nullptr, nullptr);
                MoleculeTautomerMatcher matcher(copy, substructure);
                // The rule list is passed by pointer and stays owned by the context. Both rule
                // calls come before the query is set and find() runs.
                matcher.setRulesList(&context().tautomer_rules);
                matcher.setRules(mask, hyd, ringChain, TautomerMethod::RSMARTS, inner);
                matcher.setQuery(*query);
                const bool expected = matcher.find();
                found += expected;
                EXPECT_EQ(matchText(target.smiles), expected ? 1 : 0) << c.query << " in " << target.smiles;
                EXPECT_EQ(matchStored(target.stored), expected ? 1 : 0) << c.query << " in stored " << target.smiles;
                EXPECT_EQ(matchChecked(target.smiles), expected ? 1 : 0) << c.query << " in checked " << target.smiles;
            }
            // Only the substructure cases must find something; an exact tautomer of the query need
            // not occur among the fixture molecules.
            if (substructure)
            {
                EXPECT_GT(found, 0) << c.query;
            }
        }
    });
}

TEST(MoleculeSearchAgreement, GrossAnswersAsTheFormulaComparison)
{
    inNewSession([&] {
        configureSession();
        const std::vector<Target> targets = loadTargets();
        // The first target's own formula becomes the "=" query, which guarantees that case at
        // least one match.
        Array<int> first;
        MoleculeGrossFormula::collect(*targets[0].molecule, first);
        Array<char> firstText;
        MoleculeGrossFormula::toString(first, firstText, false);
        const std::string queries[] = {">= C6", "<= C10 H20 N2 O4", "= " + std::string(firstText.ptr()), ">= C2 Cl"};
        for (const std::string& text : queries)
        {
            const char* query = text.c_str();
            ASSERT_EQ(pexalSetupMatch("GROSS", query, nullptr), 1) << error();
            Array<int> wanted;
            // Skipping two characters suits both operator forms: ">= C6" leaves " C6" with a
            // leading space, and "= C6" leaves "C6".
            MoleculeGrossFormula::fromString(query + 2, wanted);
            int found = 0;
            for (const Target& target : targets)
            {
                Array<int> gross;
                MoleculeGrossFormula::collect(*target.molecule, gross);
                // The formula is written to text and parsed back because the core is given text,
                // so both sides compare what survives that round trip. This name hides the query
                // text of the outer loop, which is still reached through query.
                Array<char> text;
                MoleculeGrossFormula::toString(gross, text, false);
                Array<int> parsed;
                MoleculeGrossFormula::fromString(text.ptr(), parsed);
                // The first character picks the comparison, and anything other than > or < is
                // taken as equality.
                bool expected = query[0] == '>'   ? MoleculeGrossFormula::geq(parsed, wanted)
                                : query[0] == '<' ? MoleculeGrossFormula::leq(parsed, wanted)
                                                  : MoleculeGrossFormula::equal(parsed, wanted);
                found += expected;
                // The size counts the terminating zero, so one is taken off to pass the length of
                // the formula alone.
                EXPECT_EQ(pexalMatchTarget(text.ptr(), text.size() - 1), expected ? 1 : 0) << query << " " << text.ptr();
            }
            EXPECT_GT(found, 0) << query;
        }
    });
}
