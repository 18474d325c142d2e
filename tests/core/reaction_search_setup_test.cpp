// Reaction search setup: the search-type words, the exact-flag grammar, the messages, and
// the query accessors that depend on the search type.
#include <gtest/gtest.h>

#include <string>

#include "base/buffer_scanner.h"
#include "formats/reaction_smiles_loader.h"
#include "molecule/aromaticity_options.h"
#include "reaction/reaction.h"
#include "reaction_search_session.h"
#include "session_registry.h"
#include "tovan_context.h"
#include "tovan_exact.h"
#include "zolta_context.h"
#include "zolta_core.h"

using namespace reaction_search_session;
using namespace velmor;
using namespace zolta;

namespace
{
    // Pins down what tovanSetupMatch accepts and what it leaves behind: return code, error text,
    // handler calls, search type and query. It returns 1 on success, -1 for a query that cannot be
    // read, which keeps the earlier search, and -2 for a refused search word, option or context.
    // The accessor tests then show which calls the current search type allows, and the fingerprint
    // and hash tests check the values a successful setup provides. The tests that go through the C
    // API use a new session for each table row, so no search or message carries over; countCalls
    // counts error reports through the pointer registered with it.
    void countCalls(const char* /*message*/, void* context)
    {
        ++*static_cast<int*>(context);
    }
}

TEST(ReactionSearchSetup, SearchTypeWordsAndTheirFailures)
{
    struct Case
    {
        const char* type;
        const char* query;
        const char* options;
        int result;
        const char* error;
        int handlerCalls;
        int searchType;
    };
    // The search type becomes 1 for both RSUB and RSMARTS and 3 for REXACT. It stays 0 after a
    // failure because the session is new and had no earlier search to keep. Words are accepted in
    // either case, but the message repeats them as they were given, and null options are printed
    // as an empty string.
    const Case cases[] = {
        {"RSUB", "CC>>CO", " \t ", 1, "", 0, 1},
        {"rsub", "CC>>CO", nullptr, 1, "", 0, 1},
        {"RSMARTS", "[#6]>>[#8]", "", 1, "", 0, 1},
        // A substructure search knows no option word, and refuses any as the molecule one does.
        {"RSUB", "CC>>CO", "anything at all 12", -2,
         "zolta: Unknown search type 'RSUB' or options string 'anything at all 12'", 1, 0},
        {"rSmArTs", "[#6:1]>>[#6:1]", "HIGHLIGHT", -2,
         "zolta: Unknown search type 'rSmArTs' or options string 'HIGHLIGHT'", 1, 0},
        {"REXACT", "CC>>CO", "", 1, "", 0, 3},
        {"rexact", "CC>>CO", "ALL -AAM", 1, "", 0, 3},
        {"RSIM", "CC>>CO", "x", -2, "zolta: Unknown search type 'RSIM' or options string 'x'", 1, 0},
        {"SUB", "CC>>CO", nullptr, -2, "zolta: Unknown search type 'SUB' or options string ''", 1, 0},
        {"REXACT", "CC>>CO", "ALL ELE", -2, "Tovan exact: only negative flags are allowed together with ALL", 1, 0},
        {"REXACT", "CC>>CO", "NONE ELE", -2, "Tovan exact: no flags are allowed together with NONE", 1, 0},
        {"REXACT", "CC>>CO", "ALL NONE", -2, "Tovan exact: NONE conflicts with ALL", 1, 0},
        {"REXACT", "CC>>CO", "NONE ALL", -2, "Tovan exact: ALL conflicts with NONE", 1, 0},
        {"REXACT", "CC>>CO", "ELE FOO", -2, "Tovan exact: unknown token FOO", 1, 0},
        {"REXACT", "CC>>CO", "-FRA", -2, "Tovan exact: unknown token -FRA", 1, 0},
        // An unreadable query is -1 with its message, and the handler is not told.
        {"RSUB", "C1CC>>C", nullptr, -1, nullptr, 0, 0},
        {"REXACT", "C1CC>>C", "", -1, nullptr, 0, 0},
        {"RSMARTS", "[#6>>C", nullptr, -1, nullptr, 0, 0},
    };
    for (const Case& c : cases)
    {
        inConfiguredSession([&] {
            // Declared inside the lambda, so counting starts at 0 for each row. The handler
            // receives this address, so the variable has to live through the calls that follow.
            int calls = 0;
            zoltaSetErrorHandler(countCalls, &calls);
            EXPECT_EQ(tovanSetupMatch(c.type, c.query, c.options), c.result) << c.type << " " << c.query;
            if (c.error != nullptr)
            {
                EXPECT_EQ(lastError(), c.error) << c.type << " " << c.query;
            }
            else
            {
                // A null error in the table means that the wording comes from the loader: only the
                // presence of a message is checked, not its text.
                EXPECT_FALSE(lastError().empty()) << c.query;
            }
            EXPECT_EQ(calls, c.handlerCalls) << c.type << " " << c.query;
            EXPECT_EQ(currentSessionCore().reactionSearchType(), c.searchType) << c.type;
        });
    }
}

TEST(ReactionSearchSetup, ExactFlagsFromOptionWords)
{
    struct Case
    {
        const char* options;
        int flags;
    };
    // Flags are bits: ELE is 1, AAM 256 and RCT 512, so "ALL -ELE -RCT" is 783 - 1 - 512 = 270.
    // Blank options mean the same as ALL, but a minus word alone starts from nothing, so "-STE"
    // gives 0 and not 783 without stereo. Removing a flag twice is harmless: "ALL -AAM -AAM" is
    // still 527.
    const Case cases[] = {
        {nullptr, 783}, {"", 783},       {"  \t ", 783},         {"ALL", 783},         {"all -aam", 527},
        {"NONE", 0},    {"none", 0},     {"ELE", 1},             {"ele mas ste", 7},   {"AAM RCT", 0x300},
        {"ALL -ELE -RCT", 270}, {"MAS -MAS", 0}, {"-STE", 0}, {"ALL -AAM -AAM", 527},
    };
    for (const Case& c : cases)
    {
        // The parser is used directly on a context of its own, so this test needs no session and
        // no query.
        ZoltaContext context(0);
        TovanExact exact(context);
        exact.setParameters(c.options);
        EXPECT_EQ(exact.getFlags(), c.flags) << (c.options == nullptr ? "(null)" : c.options);
    }
}

TEST(ReactionSearchSetup, ContextGuardComesFirst)
{
    struct Case
    {
        const char* unset;
        const char* error;
    };
    const Case cases[] = {
        {nullptr, "zolta: context not set"},
        {"treat-x-as-pseudoatom", "zolta: treat_x_as_pseudoatom option not set"},
        {"ignore-closing-bond-direction-mismatch", "zolta: ignore_closing_bond_direction_mismatch option not set"},
    };
    for (const Case& c : cases)
    {
        // A bare session is used because inConfiguredSession would bind the context and set every
        // flag, leaving nothing for the guard to report.
        core_test_support::inNewSession([&] {
            installReaders();
            if (c.unset != nullptr)
            {
                // Sets every loader flag except the one under test. In the first row even this is
                // skipped, so no context is bound at all.
                zoltaSetContext(0);
                for (const char* flag : LOADER_FLAGS)
                    if (std::string(flag) != c.unset)
                        zoltaSetConfigInt(flag, 0);
            }
            // The query itself is readable, so the failure can only come from the guard. tovanAAM
            // has no code to return and reports the same condition with a null result.
            EXPECT_EQ(tovanSetupMatch("RSUB", "C>>C", ""), -2);
            EXPECT_EQ(lastError(), c.error);
            EXPECT_EQ(tovanAAM("C>>C", 4, "KEEP"), nullptr);
            EXPECT_EQ(lastError(), c.error);
        });
    }
}

TEST(ReactionSearchSetup, FailedQueryKeepsThePreviousSearchTypeAndUnknownWordClearsIt)
{
    inConfiguredSession([] {
        ASSERT_EQ(tovanSetupMatch("REXACT", "CC>>CO", ""), 1);
        // The ring opened by 1 is never closed, so the query cannot be read. The search type stays
        // at 3 and the exact query still matches its own text.
        EXPECT_EQ(tovanSetupMatch("RSUB", "C1CC>>", ""), -1);
        EXPECT_EQ(currentSessionCore().reactionSearchType(), 3);
        EXPECT_EQ(tovanMatchTarget("CC>>CO", 6), 1);

        // An unknown search word goes further than an unreadable query: it drops the earlier
        // search, so the next match is refused.
        EXPECT_EQ(tovanSetupMatch("RFOO", "CC>>CO", ""), -2);
        EXPECT_EQ(tovanMatchTarget("CC>>CO", 6), -2);
        EXPECT_EQ(lastError(), "zolta: Undefined search type");
    });
}

TEST(ReactionSearchSetup, QueryAccessorsDependOnTheSearchType)
{
    struct Case
    {
        const char* type;
        int fingerprint;
        const char* fingerprintError;
        int hash;
        const char* hashError;
        int highlighting;
        const char* highlightingError;
    };
    const char* undefined = "zolta: Undefined search type";
    const char* invalid = "zolta: Invalid search type";
    const char* notExact = "zolta: Hash is valid only for exact search type";
    // The first row makes no setup call. The same missing search is reported in three ways:
    // undefined by the fingerprint call, not exact by the hash call and invalid by the
    // highlighting call.
    const Case cases[] = {
        {nullptr, -2, undefined, -2, notExact, -2, invalid},
        {"RSUB", 1, "", -2, notExact, 1, ""},
        {"RSMARTS", 1, "", -2, notExact, 1, ""},
        {"REXACT", -2, invalid, 1, "", -2, invalid},
    };
    for (const Case& c : cases)
    {
        inConfiguredSession([&] {
            if (c.type != nullptr)
            {
                ASSERT_EQ(tovanSetupMatch(c.type, "CC>>CO", ""), 1);
            }
            const char* bytes = nullptr;
            int size = 0;
            // Each message is read straight after its call, because the next call replaces it; a
            // successful one leaves it empty.
            EXPECT_EQ(tovanGetQueryFingerprint(&bytes, &size), c.fingerprint);
            EXPECT_EQ(lastError(), c.fingerprintError);
            int hash = 0;
            EXPECT_EQ(tovanGetHash(0, &hash), c.hash);
            EXPECT_EQ(lastError(), c.hashError);
            EXPECT_EQ(tovanSetHightlightingMode(1), c.highlighting);
            EXPECT_EQ(lastError(), c.highlightingError);
            // Index 1 asks for the hash of a prepared record. Nothing was indexed in this session,
            // so it fails for every search type, including REXACT.
            EXPECT_EQ(tovanGetHash(1, &hash), -2);
            EXPECT_EQ(lastError(), "zolta: no prepared reaction record");
        });
    }
}

TEST(ReactionSearchSetup, QueryFingerprintIsTheScreeningPartOnly)
{
    struct Case
    {
        const char* type;
        const char* query;
    };
    const Case cases[] = {
        {"RSUB", "CCO>>CC=O"},
        {"RSUB", "c1ccccc1.ClCl>>Clc1ccccc1"},
        {"RSMARTS", "[#6][#8]>>[#6]=[#8]"},
    };
    for (const Case& c : cases)
    {
        inConfiguredSession([&] {
            ASSERT_EQ(tovanSetupMatch(c.type, c.query, ""), 1);
            const char* bytes = nullptr;
            int size = 0;
            ASSERT_EQ(tovanGetQueryFingerprint(&bytes, &size), 1);
            // With ORD_SIZE 25 this is 16 * 25 + 6 = 406 bytes. The whole fingerprint below adds
            // 16 * 8 for the similarity part and comes to 534.
            EXPECT_EQ(size, 16 * ORD_SIZE + 6) << c.query;
            int screening = 0;
            ASSERT_EQ(zoltaGetConfigInt("reaction-fp-size-bytes", &screening), 1);
            EXPECT_EQ(size, screening);
            // The whole fingerprint of the query holds the similarity parts too.
            EXPECT_EQ(currentSessionCore().tovanContext().substructure.getQueryFingerprint().size(),
                      16 * (ORD_SIZE + SIM_SIZE) + 6);
            int bits = 0;
            // The cast keeps a byte above 0x7F from being sign-extended, which would add 24 bits
            // to the count where char is signed.
            for (int i = 0; i < size; i++)
                bits += __builtin_popcount(static_cast<unsigned char>(bytes[i]));
            EXPECT_GT(bits, 0) << c.query;
        });
    }
}

TEST(ReactionSearchSetup, ExactQueryHashIsTheSkeletonWithoutHydrogens)
{
    struct Case
    {
        const char* first;
        const char* second;
        bool same;
    };
    // In the last row the sides are swapped, but each is still a chain of three heavy atoms, so
    // the hash stays the same. The branched alcohol and the extra water do change the skeleton and
    // must give another hash.
    const Case cases[] = {
        {"CCO>>CC=O", "OCC>>O=CC", true},
        {"CCO>>CC=O", "[H]OC([H])([H])C>>CC=O", true},
        {"CCO.N>>CC=O", "N.OCC>>CC=O", true},
        // Only the skeleton counts: the hash narrows exact searches, the matcher decides.
        {"CCO>>CC=O", "CCN>>CC=O", true},
        {"CCO>>CC=O", "CC(C)O>>CC=O", false},
        {"CCO>>CC=O", "CCO>>CC=O.O", false},
        {"CCO>>CC=O", "CC=O>>CCO", true},
    };
    for (const Case& c : cases)
    {
        inConfiguredSession([&] {
            int first = 0;
            int second = 0;
            // The second setup replaces the first query in the same session, so the first hash has
            // to be read before it.
            ASSERT_EQ(tovanSetupMatch("REXACT", c.first, ""), 1);
            ASSERT_EQ(tovanGetHash(0, &first), 1);
            ASSERT_EQ(tovanSetupMatch("REXACT", c.second, ""), 1);
            ASSERT_EQ(tovanGetHash(0, &second), 1);
            EXPECT_EQ(first == second, c.same) << c.first << " / " << c.second;

            // The hash is the one the toolkit-side helper computes on the prepared reaction.
            Reaction reaction;
            BufferScanner scanner(c.second);
            RSmilesLoader loader(scanner);
            loader.loadReaction(reaction);
            // Aromatized before hashing, so that the helper works on the reaction in its prepared
            // form.
            reaction.aromatize(AromaticityOptions());
            EXPECT_EQ(TovanExact::calculateHash(reaction), second);
        });
    }
}

TEST(ReactionSearchSetup, FailedSetupLeavesThePreviousQueryWhole)
{
    struct Case
    {
        const char* type;
        const char* query;
        const char* options;
        const char* badQuery;
        const char* badOptions;
    };
    // The bad queries fail at different stages: an unclosed ring or bracket cannot be parsed,
    // while the carbon with five bonds can be parsed but fails the consistency check. The earlier
    // query and flags must survive both.
    const Case cases[] = {
        {"RSUB", "CO>>C=O", "", "C1CC>>", ""},
        {"RSMARTS", "[#6][#8]>>[#6]=[#8]", "", "[#6>>", ""},
        {"REXACT", "CCO>>CC=O", "", "C1CC>>C", ""},
        // The flags of the failed setup do not stay behind either: NONE would match CCN.
        {"REXACT", "CCO>>CC=O", "", "C1CC>>C", "NONE"},
        {"REXACT", "CCO>>CC=O", "", "C(C)(C)(C)(C)C>>C", "NONE"},
    };
    for (const Case& c : cases)
    {
        inConfiguredSession([&] {
            ASSERT_EQ(tovanSetupMatch(c.type, c.query, c.options), 1);
            EXPECT_EQ(tovanSetupMatch(c.type, c.badQuery, c.badOptions), -1) << c.badQuery;
            // Both answers are needed: 1 shows that the old query still works, and 0 shows that it
            // has not been replaced by something looser.
            EXPECT_EQ(tovanMatchTarget("CCO>>CC=O", 9), 1) << c.type;
            EXPECT_EQ(tovanMatchTarget("CCN>>CC=N", 9), 0) << c.type;
        });
    }
}

TEST(ReactionSearchSetup, ReusedSessionStartsWithoutASearch)
{
    inConfiguredSession([] {
        ASSERT_EQ(tovanSetupMatch("RSUB", "CO>>C=O", ""), 1);
        // The reset must forget the search. Configuring again afterwards rules out an unset
        // context as the reason for the -2 that follows.
        currentSessionCore().resetSession();
        configure();
        EXPECT_EQ(tovanMatchTarget("CCO>>CC=O", 9), -2);
        EXPECT_EQ(lastError(), "zolta: Undefined search type");
    });
}
