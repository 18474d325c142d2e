// Molecule search setup: which matcher each type word and options text selects, the
// messages of refused setups, and the dispatch rules of target matching.
#include <gtest/gtest.h>

#include <string>

#include "core_test_support.h"
#include "molecule_search_test_support.h"
#include "session_registry.h"
#include "zolta_api.h"
#include "zolta_core.h"

using namespace zolta;
using namespace molecule_search_test;
using core_test_support::inNewSession;

namespace
{
    // Reads the type number straight from the session's core. The tests below expect 0 when a
    // setup has been refused, and 1 to 5 when a matcher is chosen.
    int searchType()
    {
        return currentSessionCore().moleculeSearchType();
    }

    // The context is the address of an int in the test body, so calls can be counted without a
    // global. That int must live for as long as the handler may still be called.
    void countCalls(const char*, void* context)
    {
        (*static_cast<int*>(context))++;
    }
}

// The numbers group the setups by matcher: 1 for SUB and SMARTS, 2 once TAU leads the options, 3
// for EXACT, 4 for SIM and 5 for GROSS. The case of the type word makes no difference, and null
// options are accepted just as the empty text is.
TEST(MoleculeSearchSetup, TypeWordAndOptionsSelectTheMatcher)
{
    struct Case
    {
        const char* type;
        const char* query;
        const char* options;
        int searchType;
    };
    // TAU outweighs the type word, so both "SUB" with "TAU R*" and "EXACT" with "TAU HYD" must
    // give 2. The last row shows that GROSS takes an options text that none of the other rows
    // would use.
    const Case cases[] = {
        {"SUB", "c1ccccc1", "", 1},
        {"sub", "c1ccccc1", nullptr, 1},
        {"Sub", "c1ccccc1", "RES", 1},
        {"SMARTS", "[#6]~[#7]", "", 1},
        {"smarts", "[#6]~[#7]", "res", 1},
        {"SUB", "Oc1ccccc1", "TAU R*", 2},
        {"SUB", "Oc1ccccc1", "tau r1 r3", 2},
        {"EXACT", "CCO", "", 3},
        {"exact", "CCO", nullptr, 3},
        {"EXACT", "CCO", "ELE MAS", 3},
        {"EXACT", "CCO", "TAU HYD", 2},
        {"SIM", "CCO", "", 4},
        {"sim", "CCO", "tversky 0.3 0.7", 4},
        {"SIM", "CCO", "EUCLID-SUB", 4},
        {"GROSS", ">= C2 H6", nullptr, 5},
        {"gross", "= C2 H6 O", "anything at all", 5},
    };
    for (const Case& c : cases)
    {
        // Each row gets a session of its own, so a type left by one row cannot make the next one
        // pass.
        inNewSession([&] {
            configureSession();
            EXPECT_EQ(pexalSetupMatch(c.type, c.query, c.options), 1)
                << c.type << " " << (c.options ? c.options : "(null)") << ": " << error();
            EXPECT_EQ(searchType(), c.searchType) << c.type << " " << (c.options ? c.options : "(null)");
        });
    }
}

TEST(MoleculeSearchSetup, RefusedSetupNamesTypeAndOptionsAndResetsTheType)
{
    struct Case
    {
        const char* type;
        const char* options;
        const char* message;
    };
    // The message must repeat both words exactly as passed. The "%s" row would come out changed if
    // the caller's text were ever used as a format string. "ELE TAU" is refused for EXACT although
    // "TAU HYD" is accepted in the test above, so the place of TAU in the text matters.
    const Case cases[] = {
        {"SUPER", "", "zolta: Unknown search type 'SUPER' or options string ''"},
        {"SMARTS", "TAU", "zolta: Unknown search type 'SMARTS' or options string 'TAU'"},
        {"SUB", "AFF 0.5 CONF 0.5", "zolta: Unknown search type 'SUB' or options string 'AFF 0.5 CONF 0.5'"},
        {"SUB", "AFF 0.5 AFF 0.5", "zolta: Unknown search type 'SUB' or options string 'AFF 0.5 AFF 0.5'"},
        {"SUB", "FAST", "zolta: Unknown search type 'SUB' or options string 'FAST'"},
        {"EXACT", "ELE TAU", "zolta: Unknown search type 'EXACT' or options string 'ELE TAU'"},
        {"SUB", "%s'--", "zolta: Unknown search type 'SUB' or options string '%s'--'"},
    };
    for (const Case& c : cases)
    {
        inNewSession([&] {
            configureSession();
            // A good setup comes first and leaves type 1. Without it, the 0 expected at the end
            // could just be the starting value and would not prove that a refusal resets the type.
            ASSERT_EQ(pexalSetupMatch("SUB", "CC", ""), 1);
            ASSERT_EQ(searchType(), 1);
            EXPECT_EQ(pexalSetupMatch(c.type, "CC", c.options), -2) << c.type << " " << c.options;
            EXPECT_EQ(error(), c.message);
            EXPECT_EQ(searchType(), 0) << c.type << " " << c.options;
        });
    }
}

TEST(MoleculeSearchSetup, OptionErrorsOfTheMatchersReachTheCaller)
{
    struct Case
    {
        const char* type;
        const char* options;
        const char* message;
    };
    // Here the type word and the start of the options are good enough to pick a matcher, and it is
    // that matcher's own option parser that fails. The text therefore names the parser or the
    // metric, not the "Unknown search type" message of the test above.
    const Case cases[] = {
        {"EXACT", "ELE BOND", "parseConditions(): unknown token BOND"},
        {"SUB", "TAU R33", "parseConditions(): unknown token R33"},
        {"SIM", "tversky 0.3", "pexal similarity: unknown metrics: tversky 0.3"},
        {"SIM", "dice", "pexal similarity: unknown metrics: dice"},
        {"SUB", "AFF", "readFloat"},
    };
    for (const Case& c : cases)
    {
        inNewSession([&] {
            configureSession();
            // Only the sign of the answer and a part of the message are fixed, so a prefix or a
            // different negative code does not break the test.
            EXPECT_LT(pexalSetupMatch(c.type, "CC", c.options), 0) << c.type << " " << c.options;
            EXPECT_NE(error().find(c.message), std::string::npos) << error();
        });
    }
}

TEST(MoleculeSearchSetup, TautomerSearchNeedsReadyRules)
{
    // One row for each type word that can lead to the tautomer matcher, since both have to meet
    // the check for ready rules.
    const char* const options[][2] = {{"SUB", "TAU R*"}, {"EXACT", "TAU HYD"}};
    for (const auto& o : options)
    {
        inNewSession([&] {
            // Passing false leaves out the three rules and the call that marks them ready;
            // everything else is configured, so the rules are the one thing that can stop the
            // setup.
            configureSession(false);
            EXPECT_EQ(pexalSetupMatch(o[0], "Oc1ccccc1", o[1]), -2);
            EXPECT_EQ(error(), "zolta: tautomer rules not set");
        });
    }
}

TEST(MoleculeSearchSetup, ContextGuardRunsFirst)
{
    // The session starts with no context, which is reported first. Binding one uncovers the next
    // guard: an option that was never set. configureSession sets that same option to 0 and its
    // setups succeed, so a value of 0 must stay distinct from "not set".
    inNewSession([] {
        EXPECT_EQ(pexalSetupMatch("SUB", "C", ""), -2);
        EXPECT_EQ(error(), "zolta: context not set");
        ASSERT_EQ(zoltaSetContext(0), 1);
        EXPECT_EQ(pexalSetupMatch("SUB", "C", ""), -2);
        EXPECT_EQ(error(), "zolta: treat_x_as_pseudoatom option not set");
    });
}

TEST(MoleculeSearchSetup, UnreadableQueryKeepsThePreviousTypeAndSkipsTheHandler)
{
    struct Case
    {
        const char* type;
        const char* query;
        const char* options;
    };
    // One broken structure for each matcher. The last row repeats the first query with TAU
    // options, so that the tautomer path is held to the same rule.
    const Case cases[] = {
        {"SUB", "C1CC(", ""},
        {"SMARTS", "[#6", ""},
        {"EXACT", "CC(C)(C)(C)(C)C", ""},
        {"SIM", "CC)C", ""},
        {"SUB", "C1CC(", "TAU R*"},
    };
    for (const Case& c : cases)
    {
        inNewSession([&] {
            configureSession();
            int calls = 0;
            zoltaSetErrorHandler(countCalls, &calls);
            // Leaves type 3 in place, so the check after the failed setup can tell a kept type
            // from a reset one. This is the opposite of an unknown type word, which answers -2 and
            // resets the type to 0.
            ASSERT_EQ(pexalSetupMatch("EXACT", "CCO", ""), 1);
            EXPECT_EQ(pexalSetupMatch(c.type, c.query, c.options), -1) << c.type << " " << c.query;
            EXPECT_NE(error(), "") << c.query;
            EXPECT_EQ(calls, 0) << c.query;
            EXPECT_EQ(searchType(), 3) << c.query;

            // Proves that the handler was really registered: a refused type does reach it, so the
            // count of 0 above means it was skipped and not that it was missing.
            EXPECT_EQ(pexalSetupMatch("NOPE", "C", ""), -2);
            EXPECT_EQ(calls, 1);
        });
    }
}

TEST(MoleculeSearchSetup, TargetDispatchNeedsAMatchingSearchType)
{
    // Two failures are kept apart: "Undefined" when no search is set up, and "Invalid" when the
    // one set up does not support the call. pexalNeedCoords is the exception and says "Invalid" in
    // both cases.
    inNewSession([] {
        configureSession();
        EXPECT_EQ(matchText("CC"), -2);
        EXPECT_EQ(error(), "zolta: Undefined search type");
        // An empty record is enough here, because the search type is checked before the record is
        // read; otherwise the message would be about the data.
        EXPECT_EQ(pexalMatchTargetBinary("", 0, nullptr, 0), -2);
        EXPECT_EQ(error(), "zolta: Undefined search type");
        const char* bytes = nullptr;
        int length = 0;
        EXPECT_EQ(pexalGetQueryFingerprint(&bytes, &length), -2);
        EXPECT_EQ(error(), "zolta: Undefined search type");
        EXPECT_EQ(pexalNeedCoords(), -2);
        EXPECT_EQ(error(), "zolta: Invalid search type");
        EXPECT_EQ(pexalLoadTargetBinaryXyz("", 0), -2);
        EXPECT_EQ(error(), "zolta: Undefined search type");

        // With GROSS a type is set, so the same calls now have to move from "Undefined" to
        // "Invalid".
        ASSERT_EQ(pexalSetupMatch("GROSS", ">= C2", ""), 1);
        EXPECT_EQ(pexalMatchTargetBinary("", 0, nullptr, 0), -2);
        EXPECT_EQ(error(), "zolta: Invalid search type");
        EXPECT_EQ(pexalGetQueryFingerprint(&bytes, &length), -2);
        EXPECT_EQ(error(), "zolta: Invalid search type");
        EXPECT_EQ(pexalNeedCoords(), -2);
        EXPECT_EQ(pexalLoadTargetBinaryXyz("", 0), -2);
        EXPECT_EQ(error(), "zolta: Invalid search type");

        // EXACT is a molecule search but offers no query fingerprint. The conditions getter
        // belongs to GROSS alone and reports failure by a null pointer, as it has no number to
        // return.
        ASSERT_EQ(pexalSetupMatch("EXACT", "CC", ""), 1);
        EXPECT_EQ(pexalGetQueryFingerprint(&bytes, &length), -2);
        EXPECT_EQ(error(), "zolta: Invalid search type");
        EXPECT_EQ(pexalGrossGetConditions(), nullptr);
        EXPECT_EQ(error(), "zolta: Search type must be 'GROSS'");
    });
}

TEST(MoleculeSearchSetup, UnreadableTargetIsAWarningNotAnError)
{
    struct Case
    {
        const char* type;
        const char* options;
    };
    const Case cases[] = {{"SUB", ""}, {"SUB", "TAU R*"}, {"EXACT", ""}, {"SIM", ""}, {"SMARTS", ""}};
    for (const Case& c : cases)
    {
        inNewSession([&] {
            configureSession();
            int calls = 0;
            zoltaSetErrorHandler(countCalls, &calls);
            ASSERT_EQ(pexalSetupMatch(c.type, "CC", c.options), 1) << error();
            // The ring and the branch in "C1CC(" are never closed, so it cannot be read. The
            // answer is -1, the text goes to the warning, and both the error text and the handler
            // stay untouched.
            EXPECT_EQ(matchText("C1CC("), -1) << c.type;
            EXPECT_NE(warning(), "") << c.type;
            EXPECT_EQ(error(), "") << c.type;
            EXPECT_EQ(calls, 0);

            // A damaged stored record is not the caller's structure but the index's: an error.
            const std::string damaged = "\x7f\x7f\x7f";
            EXPECT_EQ(pexalMatchTargetBinary(damaged.data(), 3, nullptr, 0), -2) << c.type;
            EXPECT_NE(error(), "") << c.type;
        });
    }
}

TEST(MoleculeSearchSetup, QueryFingerprintHasTheConfiguredSize)
{
    struct Case
    {
        const char* type;
        const char* query;
        const char* options;
    };
    // 8 x (25 + 15 + 10 + 8) + 3 bytes.
    const Case cases[] = {
        {"SUB", "c1ccccc1O", ""}, {"SMARTS", "[#6]O", ""}, {"SUB", "Oc1ccccc1", "TAU R*"}, {"SIM", "CCO", ""}};
    for (const Case& c : cases)
    {
        inNewSession([&] {
            configureSession();
            ASSERT_EQ(pexalSetupMatch(c.type, c.query, c.options), 1) << error();
            const char* bytes = nullptr;
            int length = 0;
            ASSERT_EQ(pexalGetQueryFingerprint(&bytes, &length), 1) << error();
            // The sizes come from configureSession: 25 + 15 + 10 + 8 = 58, times 8 is 464, plus 3
            // gives 467. Changing a size there changes this number.
            EXPECT_EQ(length, 467) << c.type;
            int set = 0;
            // Counts the bytes that are not zero, since a buffer of the right length that was
            // never filled would pass the length check alone.
            for (int i = 0; i < length; i++)
                set += bytes[i] != 0;
            EXPECT_GT(set, 0) << c.type;
        });
    }
}

TEST(MoleculeSearchSetup, CoordinatesAreNeededOnlyFor3dMatches)
{
    struct Case
    {
        const char* type;
        const char* query;
        const char* options;
        int need;
    };
    // The number after ALL is what asks for a 3D comparison. The EXACT setup accepts it even
    // though "CCO" carries no coordinates, whereas a SUB setup with "AFF 0.5" refuses such a
    // query, as the next test shows.
    const Case cases[] = {
        {"SUB", "CCO", "", 0},
        {"EXACT", "CCO", "", 0},
        {"EXACT", "CCO", "ALL 0.5", 1},
        {"SUB", "Oc1ccccc1", "TAU", 0},
        {"SIM", "CCO", "", 0},
    };
    for (const Case& c : cases)
    {
        inNewSession([&] {
            configureSession();
            ASSERT_EQ(pexalSetupMatch(c.type, c.query, c.options), 1) << error();
            EXPECT_EQ(pexalNeedCoords(), c.need) << c.type << " " << c.options;
        });
    }
}

TEST(MoleculeSearchSetup, ThreeDimensionalQueryNeedsCoordinates)
{
    inNewSession([] {
        configureSession();
        EXPECT_EQ(pexalSetupMatch("SUB", "CCO", "AFF 0.5"), -2);
        EXPECT_EQ(error(), "substructure: cannot do 3D match without XYZ in the query");
        // The same query is accepted once the 3D option is gone, so the refusal leaves the session
        // usable.
        EXPECT_EQ(pexalSetupMatch("SUB", "CCO", ""), 1);
    });
}

TEST(MoleculeSearchSetup, ComponentMatchingAndHashFollowTheExactConditions)
{
    struct Case
    {
        const char* options;
        int componentMatching;
    };
    // Components have to be matched one by one when the conditions leave out FRA, either by not
    // listing it ("ELE MAS STE") or by taking it away ("ALL -FRA"). Empty options behave like ALL
    // and need no such step.
    const Case cases[] = {{"", 0}, {"ALL", 0}, {"ELE MAS STE", 1}, {"ALL -FRA", 1}};
    for (const Case& c : cases)
    {
        inNewSession([&] {
            configureSession();
            ASSERT_EQ(pexalSetupMatch("EXACT", "CCO.CCO.c1ccccc1", c.options), 1) << error();
            EXPECT_EQ(pexalExactNeedComponentMatching(), c.componentMatching) << c.options;
            // Starts at a value that no count can have, so a call that succeeds without writing it
            // is caught.
            int count = -5;
            int hash = 0;
            // The query has two distinct components: CCO twice and benzene once. Index 0 therefore
            // gives count 2, index 1 gives count 1, and index 2 is past the end. Index -1 gives 2
            // as well, which equals the number of distinct components.
            ASSERT_EQ(pexalGetHash(0, -1, &count, &hash), 1);
            EXPECT_EQ(count, 2);
            EXPECT_EQ(pexalGetHash(0, 0, &count, &hash), 1);
            EXPECT_EQ(count, 2);
            EXPECT_EQ(pexalGetHash(0, 1, &count, &hash), 1);
            EXPECT_EQ(count, 1);
            EXPECT_EQ(pexalGetHash(0, 2, &count, &hash), -2);
            // A first argument of 1 asks for the hash of a prepared record instead of the query,
            // and this session has prepared none.
            EXPECT_EQ(pexalGetHash(1, -1, &count, &hash), -2);
            EXPECT_EQ(error(), "zolta: no prepared molecule record");
        });
    }
    // The first call is made before any context is bound, so it must answer -2 and not a plain yes
    // or no. After that, a substructure search shows that the hash is tied to the exact type.
    inNewSession([] {
        EXPECT_EQ(pexalExactNeedComponentMatching(), static_cast<signed char>(-2));
        configureSession();
        ASSERT_EQ(pexalSetupMatch("SUB", "CCO", ""), 1);
        int count = 0;
        int hash = 0;
        EXPECT_EQ(pexalGetHash(0, -1, &count, &hash), -2);
        EXPECT_EQ(error(), "zolta: Hash is valid only for exact search type");
    });
}

TEST(MoleculeSearchSetup, HighlightingNeedsASubstructureOrTautomerSearch)
{
    // The context is checked before the search type, so the first two calls fail on it although no
    // search exists either. The setter answers -2, while the getter returns a string and so
    // answers null.
    inNewSession([] {
        EXPECT_EQ(pexalSetHightlightingMode(1), -2);
        EXPECT_EQ(error(), "zolta: pexal_context not set");
        EXPECT_EQ(pexalGetHightlightedMolecule(), nullptr);
        EXPECT_EQ(error(), "zolta: pexal_context not set");
        configureSession();
        ASSERT_EQ(pexalSetupMatch("EXACT", "CCO", ""), 1);
        EXPECT_EQ(pexalSetHightlightingMode(1), -2);
        EXPECT_EQ(error(), "zolta: Unsupported search type in pexalSetHightlightingMode");
        EXPECT_EQ(pexalGetHightlightedMolecule(), nullptr);
        EXPECT_EQ(error(), "zolta: Unsupported search type in pexalGetHightlightedMolecule");
    });
}
