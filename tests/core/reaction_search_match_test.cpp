// Reaction substructure, SMARTS and exact matching through the core: the answers agree
// with the toolkit matchers on a fixture, stored (compact form) targets answer like text
// ones, unreadable targets become warnings, and the highlighted target comes back.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/array_output.h"
#include "base/buffer_scanner.h"
#include "formats/crf_saver.h"
#include "formats/reaction_auto_loader.h"
#include "formats/reaction_smiles_loader.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "reaction/query_reaction.h"
#include "reaction/reaction.h"
#include "reaction/reaction_atom_neighbourhood_counters.h"
#include "reaction/reaction_automapper.h"
#include "reaction/reaction_exact_matcher.h"
#include "reaction/reaction_substructure_matcher.h"
#include "reaction_search_session.h"
#include "session_registry.h"
#include "tovan_context.h"
#include "zolta_context.h"
#include "zolta_core.h"
#include "../base/test_data.h"

using namespace reaction_search_session;
using namespace velmor;
using namespace zolta;

namespace
{
    // Checks that matching reactions one at a time through the C API gives the same answers as the
    // toolkit matchers called directly. A test opens a configured session, sets a query with
    // tovanSetupMatch, then sends targets as text (coreMatch) or as compact bytes
    // (coreMatchStored, or storeRecord for records made by the index preparer).
    // toolkitSubstructure and toolkitExact compute the expected answer by doing the preparation
    // themselves. The query, loader switches and compression dictionary belong to the session, so
    // helpers that load reactions must run inside one, and setup comes before matching. Other
    // tests cover warnings, highlighting and timers.
    std::vector<std::string> fixture()
    {
        return readLines(std::string(testData("")) + "/core/reactions.rsmi");
    }

    // Looked up on every call instead of being kept in a variable, because the tests run their
    // cases in separate sessions and a context kept from one case would not be the next one's.
    ZoltaContext& options()
    {
        return currentSessionCore().context();
    }

    // Reads the text with the loader switches of the current session, so it must run inside
    // inConfiguredSession. The switches are set before loadReaction because that call does the
    // reading. The loader also accepts a Rxnfile, which the highlighting test relies on to read
    // back what the core wrote.
    void loadTarget(const std::string& text, Reaction& reaction)
    {
        BufferScanner scanner(text.data(), length(text));
        ReactionAutoLoader loader(scanner);
        options().setReactionLoaderOptions(loader);
        loader.loadReaction(reaction);
    }

    // The toolkit's answer, with the query and target prepared as the reaction search
    // prepares them.
    bool toolkitSubstructure(const std::string& query, bool smarts, const std::string& target)
    {
        QueryReaction source;
        BufferScanner scanner(query.data(), length(query));
        // SMARTS goes through the reaction SMILES loader in its SMARTS mode and gets none of the
        // session's switches, while a plain query takes the same automatic loader and switches as
        // a target.
        if (smarts)
        {
            RSmilesLoader loader(scanner);
            loader.smarts_mode = true;
            loader.loadQueryReaction(source);
        }
        else
        {
            ReactionAutoLoader loader(scanner);
            options().setReactionLoaderOptions(loader);
            loader.loadQueryReaction(source);
        }
        QueryReaction prepared;
        // From here on only the copy counts: mapping, aromatization, counters and matcher work on
        // prepared, and source is not used again.
        prepared.makeTransposedForSubstructure(source);
        ReactionAutomapper(prepared).checkMapping(true, false, true);
        // A SMARTS pattern keeps the bonds it was written with. A plain query is aromatized like
        // the target below, so that C1=CC=CC=C1 can find c1ccccc1.
        if (!smarts)
            prepared.aromatize(AromaticityOptions());

        Reaction targetReaction;
        loadTarget(target, targetReaction);
        ReactionAutomapper(targetReaction).checkMapping(true, false, true);
        targetReaction.aromatize(AromaticityOptions());

        // Calculated after aromatization, so that the counts describe the same bonds the matcher
        // will compare. The matcher is given pointers to them, so they are declared before it and
        // outlive it.
        ReactionAtomNeighbourhoodCounters queryCounters;
        ReactionAtomNeighbourhoodCounters targetCounters;
        queryCounters.calculate(prepared);
        targetCounters.calculate(targetReaction);
        ReactionSubstructureMatcher matcher(targetReaction);
        matcher.setNeiCounters(&queryCounters, &targetCounters);
        matcher.setQuery(prepared);
        // The mapping check is on for SMARTS only. That is why KnownAnswers expects C>>C to fail
        // [C:1]>>[C:1] as RSMARTS, yet to pass the mapped query [CH4:1]>>[CH4:1] as RSUB.
        matcher.smarts_aam_check = smarts;
        return matcher.find();
    }

    // The query and every target, stored or text, have their reacting centres rewritten from
    // their mapping, as the index does when it prepares a record.
    bool toolkitExact(const std::string& query, int flags, const std::string& target)
    {
        Reaction queryReaction;
        loadTarget(query, queryReaction);
        // The query and the target go through the same steps in the same order: load, consistency
        // check, mapping, aromatization. Leaving out the mapping or aromatization step on one side
        // could make two equal reactions look different to the matcher.
        Reaction::checkForConsistency(queryReaction);
        ReactionAutomapper(queryReaction).checkMapping(true, false, true);
        queryReaction.aromatize(AromaticityOptions());
        Reaction targetReaction;
        loadTarget(target, targetReaction);
        Reaction::checkForConsistency(targetReaction);
        ReactionAutomapper(targetReaction).checkMapping(true, false, true);
        targetReaction.aromatize(AromaticityOptions());
        ReactionExactMatcher matcher(queryReaction, targetReaction);
        matcher.flags = flags;
        return matcher.find();
    }

    // The stored form of a target as the index prepares it, on the session's dictionary.
    std::string compactForm(const std::string& text)
    {
        Reaction reaction;
        loadTarget(text, reaction);
        Reaction::checkForConsistency(reaction);
        ReactionAutomapper(reaction).checkMapping(true, false, true);
        reaction.aromatize(AromaticityOptions());
        Array<char> bytes;
        ArrayOutput output(bytes);
        // The dictionary is that of the current session, so the bytes are made and matched within
        // one session.
        CrfSaver saver(options().compressionDictionary(), output);
        saver.saveReaction(reaction);
        // Built from pointer and size, since the compact bytes are binary and may contain zeros,
        // which would cut a C string short.
        return std::string(bytes.ptr(), bytes.size());
    }

    // Hands back the core's code unchanged: 1 for a match, 0 for none, -1 for a target that cannot
    // be read and -2 when no search is set up. The tests compare it with 1 or 0 directly, so a
    // failure code never passes for "no match".
    int coreMatch(const std::string& target)
    {
        return tovanMatchTarget(target.data(), length(target));
    }

    // Takes the stored path without the index: compactForm builds the bytes with toolkit calls
    // alone. Bytes from the core's own preparer are covered by storeRecord.
    int coreMatchStored(const std::string& target)
    {
        const std::string crf = compactForm(target);
        return tovanMatchTargetBinary(crf.data(), length(crf));
    }

    // Owns copies of the two parts of a prepared record, so a test can go on calling the core
    // while it compares them.
    struct StoredRecord
    {
        std::string crf;
        std::string fingerprint;
    };

    // Prepares the target as index record 1 through the C API and reads back what is stored.
    void storeRecord(const std::string& target, StoredRecord& record)
    {
        // A fatal assertion only returns from the function it stands in, so this one is void and
        // fills a parameter, and its callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as well.
        // Both callers have opened indexing with zoltaIndexBegin beforehand.
        ASSERT_EQ(zoltaSetIndexRecordData(1, target.data(), length(target)), 0);
        ASSERT_EQ(tovanIndexProcessSingleRecord(), 1) << target << ": " << zoltaGetWarning();
        const char* crf = nullptr;
        const char* fingerprint = nullptr;
        int crfLength = 0;
        int fingerprintLength = 0;
        ASSERT_EQ(tovanIndexReadPreparedReaction(nullptr, &crf, &crfLength, &fingerprint, &fingerprintLength), 1);
        // Both parts are binary, so they are copied by the reported length and not up to the first
        // zero byte.
        record.crf.assign(crf, crfLength);
        record.fingerprint.assign(fingerprint, fingerprintLength);
    }

    struct Query
    {
        const char* type;
        const char* text;
        const char* options;
    };

    // Shared by the toolkit comparison and the prepared-record test. A new row must match at least
    // one fixture line, or the first of these fails on its found count.
    const Query SUBSTRUCTURE_QUERIES[] = {
        {"RSUB", "CO>>C=O", ""},
        {"RSUB", "c1ccccc1>>", ""},
        {"RSUB", "C1=CC=CC=C1>>Clc1ccccc1", ""},
        {"RSUB", ">>C(=O)N", ""},
        {"RSUB", "[CH2:1][OH:2]>>[CH:1]=[O:2]", ""},
        {"RSUB", "N.CC(=O)Cl>>", ""},
        {"RSUB", "C=C>>", ""},
        {"RSUB", ">>C1CCCCC1", ""},
        {"RSMARTS", "[#6][OX2H]>>[#6]=[#8]", ""},
        {"RSMARTS", "[N:1]>>[N:1]C(=O)", ""},
        {"RSMARTS", "[#6:1][#8:2]>>[#6:1]=[#8:2]", ""},
        {"RSMARTS", "[Br]>>", ""},
        {"RSMARTS", "[C@H](N)>>", ""},
    };
}

TEST(ReactionSearchMatch, SubstructureAgreesWithTheToolkitMatcher)
{
    const std::vector<std::string> targets = fixture();
    // readLines gives an empty list when the file cannot be opened. Without this check the loops
    // below would have no targets to compare.
    ASSERT_GE(targets.size(), 10u);
    for (const Query& q : SUBSTRUCTURE_QUERIES)
    {
        inConfiguredSession([&] {
            // Inside the lambda a failed ASSERT leaves only the lambda, so the loop still goes on
            // to the next query in a new session.
            ASSERT_EQ(tovanSetupMatch(q.type, q.text, q.options), 1) << q.text << ": " << lastError();
            int found = 0;
            for (const std::string& target : targets)
            {
                const int expected = toolkitSubstructure(q.text, std::string(q.type) == "RSMARTS", target) ? 1 : 0;
                found += expected;
                EXPECT_EQ(coreMatch(target), expected) << q.text << " in " << target;
                EXPECT_EQ(coreMatchStored(target), expected) << q.text << " in stored " << target;
            }
            // Every query of the list is chosen to find something in the fixture.
            EXPECT_GT(found, 0) << q.text;
        });
    }
}

TEST(ReactionSearchMatch, ExactAgreesWithTheToolkitMatcher)
{
    struct Case
    {
        const char* options;
        int flags;
    };
    // The core parses the words while the toolkit matcher gets the number, so a row also checks
    // how the words are translated. The default 783 is 15 + 256 + 512; removing AAM takes away 256
    // and gives 527, and removing RCT takes away 512 and gives 271.
    const Case cases[] = {
        {"", 783},
        {"NONE", 0},
        {"ALL -AAM", 527},
        {"ELE", 1},
        {"STE MAS", 6},
        {"ALL -RCT", 271},
        {"ALL -AAM", 527},
    };
    const std::vector<std::string> targets = fixture();
    // Each fixture line is matched against every line: the diagonal is the fixture itself.
    for (const Case& c : cases)
    {
        inConfiguredSession([&] {
            for (const std::string& query : targets)
            {
                ASSERT_EQ(tovanSetupMatch("REXACT", query.c_str(), c.options), 1) << query << ": " << lastError();
                for (const std::string& target : targets)
                {
                    const int expected = toolkitExact(query, c.flags, target) ? 1 : 0;
                    EXPECT_EQ(coreMatch(target), expected) << query << " vs " << target << " " << c.options;
                    EXPECT_EQ(coreMatchStored(target), expected)
                        << query << " vs stored " << target << " " << c.options;
                    // Compares addresses, not texts: both references point into the same vector,
                    // so this is true only when a line meets itself. A reaction must equal itself
                    // under every option set, which also guards against a toolkit answer that is
                    // always 0.
                    if (&query == &target)
                    {
                        EXPECT_EQ(expected, 1) << query;
                    }
                }
            }
        });
    }
}

TEST(ReactionSearchMatch, KnownAnswers)
{
    struct Case
    {
        const char* type;
        const char* query;
        const char* options;
        const char* target;
        int expected;
    };
    // The expected values are written out by hand, so these rows would still catch a mistake
    // shared by the core and the toolkit helpers. In the stereo pair, "-STE" with no ALL before it
    // leaves no flags at all, so the match succeeds with the other conditions off too. "ALL -AAM
    // -RCT" is 783 - 256 - 512 = 15, which lets a mapped query equal an unmapped target.
    const Case cases[] = {
        // Aromatized on both sides: a Kekulé query finds an aromatic target.
        {"RSUB", "C1=CC=CC=C1>>", "", "c1ccccc1.ClCl>>Clc1ccccc1.Cl", 1},
        {"RSUB", "CCO>>CC=O", "", "CCCO>>CCC=O", 1},
        {"RSUB", "CC=O>>CCO", "", "CCCO>>CCC=O", 0},
        {"RSUB", "CCO>>CC=O", "", "CCC=O>>CCCO", 0},
        // Mapped query through RSUB: no SMARTS mapping check, so unmapped targets pass.
        {"RSUB", "[CH4:1]>>[CH4:1]", "", "C>>C", 1},
        {"RSMARTS", "[C:1]>>[C:1]", "", "C>>C", 0},
        // A number on one side only is dropped from the query before matching.
        {"RSMARTS", "[C:1]>>C", "", "C>>C", 1},
        {"RSMARTS", "[C:2]>>[C:2]", "", "[CH4:6]>>[CH4:5]", 0},
        {"RSMARTS", "[C:2]>>[C:2]", "", "[CH4:6]>>[CH4:6]", 1},
        {"REXACT", "CCO>>CC=O", "", "OCC>>O=CC", 1},
        {"REXACT", "CCO>>CC=O", "", "CCO>>CC=O.O", 0},
        {"REXACT", "CCO>>CC=O", "", "CCCO>>CCC=O", 0},
        {"REXACT", "C[C@H](N)O>>C", "", "C[C@@H](N)O>>C", 0},
        {"REXACT", "C[C@H](N)O>>C", "-STE", "C[C@@H](N)O>>C", 1},
        {"REXACT", "CC[NH3+]>>CCN", "", "CCN>>CCN", 0},
        {"REXACT", "CC[NH3+]>>CCN", "NONE", "CCN>>CCN", 1},
        {"REXACT", "[CH3:1][OH:2]>>[CH2:1]=[O:2]", "", "CO>>C=O", 0},
        {"REXACT", "[CH3:1][OH:2]>>[CH2:1]=[O:2]", "ALL -AAM -RCT", "CO>>C=O", 1},
    };
    for (const Case& c : cases)
    {
        inConfiguredSession([&] {
            ASSERT_EQ(tovanSetupMatch(c.type, c.query, c.options), 1) << c.query << ": " << lastError();
            EXPECT_EQ(coreMatch(c.target), c.expected) << c.type << " " << c.query << " " << c.target;
            EXPECT_EQ(coreMatchStored(c.target), c.expected) << c.type << " " << c.query << " stored " << c.target;
        });
    }
}

TEST(ReactionSearchMatch, UnreadableTargetIsAWarning)
{
    struct Case
    {
        const char* type;
        const char* target;
        const char* warning;
    };
    const Case cases[] = {
        {"RSUB", "C1CC>>C", nullptr},
        {"REXACT", "C1CC>>C", nullptr},
        {"RSUB", "", nullptr},
        // Five bonds on a carbon fails the exact target's consistency check.
        {"REXACT", "C(C)(C)(C)(C)C>>C", nullptr},
    };
    for (const Case& c : cases)
    {
        inConfiguredSession([&] {
            ASSERT_EQ(tovanSetupMatch(c.type, "C>>C", ""), 1);
            // An unreadable target gives -1 and fills the warning, while the error text stays
            // empty. An unreadable query is different: tovanSetupMatch also returns -1 but leaves
            // its message in the error.
            EXPECT_EQ(tovanMatchTarget(c.target, static_cast<int>(std::string(c.target).size())), -1) << c.target;
            EXPECT_STRNE(zoltaGetWarning(), "") << c.target;
            EXPECT_EQ(lastError(), "") << c.target;
            // The session goes on: the next readable target is matched.
            EXPECT_EQ(coreMatch("C>>C"), 1);
        });
    }
}

TEST(ReactionSearchMatch, HighlightedTargetIsTheLastTargetAsRxnfile)
{
    struct Case
    {
        int mode;
        const char* target;
    };
    const Case cases[] = {
        {1, "c1ccccc1.ClCl>>Clc1ccccc1.Cl"},
        {0, "c1ccccc1.ClCl>>Clc1ccccc1.Cl"},
        {1, "CCO>>CC=O"},
        // Read without coordinates: drawn before it is written, so its E/Z and its
        // stereocentre are in the Rxnfile.
        {1, "c1ccccc1/C=C/C.C[C@H](N)O>>c1ccccc1/C=C\\C"},
    };
    for (const Case& c : cases)
    {
        inConfiguredSession([&] {
            ASSERT_EQ(tovanSetupMatch("RSUB", "c1ccccc1>>", ""), 1);
            ASSERT_EQ(tovanSetHightlightingMode(c.mode), 1);
            // The result is ignored on purpose: CCO>>CC=O has no benzene ring and does not match,
            // yet its text must still come back.
            coreMatch(c.target);
            const char* text = tovanGetHightlightedReaction();
            ASSERT_NE(text, nullptr) << lastError();
            // With a start position of 0, rfind can only find the header at the very beginning, so
            // 0 means the text starts with it.
            EXPECT_EQ(std::string(text).rfind("$RXN", 0), 0u) << text;

            // Read back, it is the target reaction itself.
            Reaction written;
            loadTarget(text, written);
            Reaction original;
            loadTarget(c.target, original);
            EXPECT_EQ(written.reactantsCount(), original.reactantsCount());
            EXPECT_EQ(written.productsCount(), original.productsCount());
            ReactionExactMatcher same(original, written);
            // Only elements and stereochemistry are compared. Mapping and reacting centres are
            // left out, so differences in them between the original and the Rxnfile do not count.
            same.flags = ReactionExactMatcher::CONDITION_ELE | ReactionExactMatcher::CONDITION_STE;
            // The written bonds may be Kekulé or aromatic depending on the mode, so both reactions
            // are brought to the aromatic form before find compares them.
            written.aromatize(AromaticityOptions());
            original.aromatize(AromaticityOptions());
            EXPECT_TRUE(same.find()) << text;
        });
    }
}

TEST(ReactionSearchMatch, HighlightingModeKeepsTheInputBondOrders)
{
    // In highlighting mode the target comes back in the Kekulé form it was read in.
    struct Case
    {
        int mode;
        bool aromaticBonds;
    };
    // The target is sent in Kekulé form but the query is aromatic, so it has to be aromatized to
    // match. Mode 0 shows that aromatized form, while mode 1 gives back the single and double
    // bonds.
    const Case cases[] = {{1, false}, {0, true}};
    for (const Case& c : cases)
    {
        inConfiguredSession([&] {
            ASSERT_EQ(tovanSetupMatch("RSUB", "c1ccccc1>>", ""), 1);
            ASSERT_EQ(tovanSetHightlightingMode(c.mode), 1);
            ASSERT_EQ(coreMatch("C1=CC=CC=C1>>ClC1=CC=CC=C1"), 1);
            Reaction& target = currentSessionCore().tovanContext().substructure.getHighlightedTarget();
            // Becomes true at the first aromatic bond in any molecule on either side and stays
            // true, so mode 1 passes only if no bond at all is aromatic.
            bool aromatic = false;
            for (int i = target.begin(); i < target.end(); i = target.next(i))
            {
                Molecule& molecule = target.getMolecule(i);
                for (int bond = molecule.edgeBegin(); bond < molecule.edgeEnd(); bond = molecule.edgeNext(bond))
                    aromatic = aromatic || molecule.getBondOrder(bond) == Molecule::BOND_AROMATIC;
            }
            EXPECT_EQ(aromatic, c.aromaticBonds) << c.mode;
        });
    }
}

TEST(ReactionSearchMatch, ExportedCallsFeedTheirTimers)
{
    struct Case
    {
        const char* label;
        std::function<void()> call;
    };
    // Return values are not looked at, since only the timer counts matter here. The labels must
    // match the core's timer names exactly.
    const Case cases[] = {
        {"match.setup_match", [] { tovanSetupMatch("RSUB", "C>>C", ""); }},
        {"match.match_target", [] { tovanMatchTarget("C>>C", 4); }},
        {"match.match_target_binary", [] { tovanMatchTargetBinary("", 0); }},
        {"match.query_fingerprint",
         [] {
             const char* bytes = nullptr;
             int size = 0;
             tovanGetQueryFingerprint(&bytes, &size);
         }},
        {"rsmiles", [] { tovanRSMILES("C>>C", 4); }},
        {"smiles", [] { pexalSMILES("C", 1, 0); }},
    };
    for (const Case& c : cases)
    {
        inConfiguredSession([&] {
            ASSERT_EQ(tovanSetupMatch("RSUB", "C>>C", ""), 1);
            // Read after the setup above, which itself feeds match.setup_match. Comparing with
            // before + 1 therefore counts only the call under test.
            const long long before = zoltaProfilingGetCount(c.label, 1);
            c.call();
            EXPECT_EQ(zoltaProfilingGetCount(c.label, 1), before + 1) << c.label;
        });
    }
}

TEST(ReactionSearchMatch, PreparedRecordsMatchLikeTheirTexts)
{
    // Records from the core's own preparer: read back, matched as stored targets, they give
    // the text answers, and a found query's screening bits lie inside the record's.
    const std::vector<std::string> targets = fixture();
    for (const Query& q : SUBSTRUCTURE_QUERIES)
    {
        inConfiguredSession([&] {
            ASSERT_EQ(zoltaIndexBegin(), 1);
            // The query is set once and must survive the preparation of every record in the loop,
            // because storeRecord runs between the setup and each match.
            ASSERT_EQ(tovanSetupMatch(q.type, q.text, q.options), 1) << lastError();
            const char* queryBytes = nullptr;
            int queryLength = 0;
            ASSERT_EQ(tovanGetQueryFingerprint(&queryBytes, &queryLength), 1);
            const std::string queryFingerprint(queryBytes, queryLength);
            for (const std::string& target : targets)
            {
                StoredRecord record;
                ASSERT_NO_FATAL_FAILURE(storeRecord(target, record));
                const std::string& stored = record.crf;
                const std::string& recordFingerprint = record.fingerprint;
                ASSERT_EQ(recordFingerprint.size(), queryFingerprint.size());

                // The text answer is the reference here; SubstructureAgreesWithTheToolkitMatcher
                // checks that answer against the toolkit.
                const int expected = coreMatch(target);
                EXPECT_EQ(tovanMatchTargetBinary(stored.data(), length(stored)), expected) << q.text << " in " << target;
                if (expected == 1)
                {
                    // A bit set in the query but not in the record would make the screen drop a
                    // true match. With query byte 0x05, a record byte 0x0D gives 0 and passes,
                    // while 0x09 leaves 0x04 and fails. Targets that do not match are free to have
                    // any bits.
                    for (size_t i = 0; i < queryFingerprint.size(); i++)
                        EXPECT_EQ(queryFingerprint[i] & ~recordFingerprint[i], 0)
                            << q.text << " in " << target << " byte " << i;
                }
            }
            zoltaIndexEnd();
        });
    }
}

TEST(ReactionSearchMatch, PreparedRecordsMatchExactQueriesLikeTheirTexts)
{
    // Records, queries and text targets all take their reacting centres from the mapping, so
    // RCT (on by default) compares alike on the stored and the text path.
    const std::vector<std::string> targets = fixture();
    // These are flags 271 and the default 783, so the stored and text paths are compared once
    // without reacting centres and once with them.
    for (const char* options : {"ALL -RCT", ""})
    inConfiguredSession([&] {
        ASSERT_EQ(zoltaIndexBegin(), 1);
        for (const std::string& query : targets)
        {
            ASSERT_EQ(tovanSetupMatch("REXACT", query.c_str(), options), 1) << lastError();
            int queryHash = 0;
            ASSERT_EQ(tovanGetHash(0, &queryHash), 1);
            for (const std::string& target : targets)
            {
                StoredRecord record;
                ASSERT_NO_FATAL_FAILURE(storeRecord(target, record));
                const std::string& stored = record.crf;
                int recordHash = 0;
                // Index 1 reads the hash of the record prepared last, so it must follow
                // storeRecord; index 0 above reads the hash of the exact query.
                ASSERT_EQ(tovanGetHash(1, &recordHash), 1);
                const int expected = coreMatch(target);
                EXPECT_EQ(tovanMatchTargetBinary(stored.data(), length(stored)), expected) << query << " vs " << target;
                // Equal reactions have equal hashes: the hash may narrow exact searches.
                if (expected == 1)
                {
                    // Checked in one direction only. Different reactions may share a hash, as
                    // CCO>>CC=O and CCN>>CC=O do in the setup tests, so equal hashes prove nothing
                    // without the matcher.
                    EXPECT_EQ(recordHash, queryHash) << query << " vs " << target;
                }
            }
        }
        zoltaIndexEnd();
    });
}
