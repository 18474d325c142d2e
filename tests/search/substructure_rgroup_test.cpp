// Substructure search with R-group (Markush) queries read from V3000 Molfiles: fragment
// alternatives per site, occurrence ranges, rest-H, if-then, two-point sites and the errors
// of sites that their fragments do not fit.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/cancellation_handler.h"
#include "base/exception.h"
#include "formats/molfile_loader.h"
#include "graph/embedding_enumerator.h"
#include "search/molecule_substructure_matcher.h"
#include "search/query_molecule.h"
#include "substructure_test_support.h"

using namespace velmor;
using substructure_test::loadTarget;
using substructure_test::snapshot;

namespace
{
    std::string v30(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines)
            text += "M  V30 " + line + "\n";
        return text;
    }

    // Builds one connection table. The counts line is taken from the list sizes, so it cannot
    // disagree with the rows; the bond block is left out when there are no bonds, as in the
    // one-atom fragments of single().
    std::string ctab(const std::vector<std::string>& atoms, const std::vector<std::string>& bonds)
    {
        std::string text = "M  V30 BEGIN CTAB\nM  V30 COUNTS " + std::to_string(atoms.size()) + " " +
                           std::to_string(bonds.size()) + " 0 0 0\n";
        text += "M  V30 BEGIN ATOM\n" + v30(atoms) + "M  V30 END ATOM\n";
        if (!bonds.empty())
            text += "M  V30 BEGIN BOND\n" + v30(bonds) + "M  V30 END BOND\n";
        return text + "M  V30 END CTAB\n";
    }

    // One R-group block: its RLOGIC fields and its member tables.
    std::string rgroup(int number, const std::string& logic, const std::vector<std::string>& members)
    {
        // The logic text holds, in order, the group required by if-then (0 for none), the rest-H
        // flag and an optional occurrence range. "0 0 1" means no follow-up group, no rest-H,
        // exactly one occurrence.
        std::string text = "M  V30 BEGIN RGROUP " + std::to_string(number) + "\nM  V30 RLOGIC " + logic + "\n";
        for (const std::string& member : members)
            text += member;
        return text + "M  V30 END RGROUP\n";
    }

    // A one-atom fragment attached by its only atom.
    std::string single(const std::string& element)
    {
        // The element goes in as raw atom type text, so a list such as "[N,O]" works as well as a
        // symbol.
        return ctab({"1 " + element + " 0 0 0 0 ATTCHPT=1"}, {});
    }

    // Three header lines and the V3000 counts line come first, then the core's table, and the
    // R-group blocks after it.
    std::string molfile(const std::string& core, const std::string& rgroups)
    {
        return "\n  test\n\n  0  0  0     0  0            999 V3000\n" + core + rgroups + "M  END\n";
    }

    // Core C-R1.
    std::string oneSite(const std::string& rgroups)
    {
        return molfile(ctab({"1 C 0 0 0 0", "2 R# 1 0 0 0 RGROUPS=(1 1)"}, {"1 1 1 2"}), rgroups);
    }

    // Core R1-C-R1.
    std::string twoSites(const std::string& rgroups)
    {
        // Both sites name the same group, so R1 can occur zero, one or two times, which is what
        // the occurrence cases count.
        return molfile(ctab({"1 R# -1 0 0 0 RGROUPS=(1 1)", "2 C 0 0 0 0", "3 R# 1 0 0 0 RGROUPS=(1 1)"},
                            {"1 1 1 2", "2 1 2 3"}),
                       rgroups);
    }

    // Core R1-C-R2.
    std::string twoGroups(const std::string& rgroups)
    {
        // The first number in RGROUPS is how many groups follow: (1 2) is one group, number 2, not
        // groups 1 and 2.
        return molfile(ctab({"1 R# -1 0 0 0 RGROUPS=(1 1)", "2 C 0 0 0 0", "3 R# 1 0 0 0 RGROUPS=(1 2)"},
                            {"1 1 1 2", "2 1 2 3"}),
                       rgroups);
    }

    // Core C-R1-C with the site's first attachment on atom 1.
    std::string twoPoint(const std::string& rgroups)
    {
        // ATTCHORD holds four numbers, read as pairs of neighbour atom and attachment order: atom
        // 1 is first, atom 3 second.
        return molfile(ctab({"1 C -1 0 0 0", "2 R# 0 0 0 0 RGROUPS=(1 1) ATTCHORD=(4 1 1 3 2)", "3 C 1 0 0 0"},
                            {"1 1 1 2", "2 1 2 3"}),
                       rgroups);
    }

    // Fragment N-O, N attached first, O second.
    const std::string NO_BRIDGE = ctab({"1 N 0 0 0 0 ATTCHPT=1", "2 O 1 0 0 0 ATTCHPT=2"}, {"1 1 1 2"});

    void loadMarkush(const std::string& text, QueryMolecule& query)
    {
        BufferScanner scanner(text.c_str());
        MolfileLoader loader(scanner);
        loader.loadQueryMolecule(query);
    }

    // Query, target, memo and matcher are made anew on each call, so no row can influence the
    // next. Errors from loading or matching pass through to the caller, which the tests of refused
    // queries, deep nesting and cancellation rely on.
    bool found(const std::string& queryText, const std::string& targetSmiles)
    {
        QueryMolecule query;
        loadMarkush(queryText, query);
        auto target = loadTarget(targetSmiles);
        MoleculeSubstructureMatcher::FragmentMatchCache cache;
        MoleculeSubstructureMatcher matcher(*target);
        matcher.fragmentMatchCache = &cache;
        matcher.setQuery(query);
        return matcher.find();
    }
}

TEST(SubstructureRGroups, EachAlternativeOfASiteMatchesItsTarget)
{
    struct Case
    {
        std::string query;
        std::string target;
        bool expected;
    };
    const std::string nOrO = rgroup(1, "0 0 1", {single("N"), single("O")});
    // With the range of one the site has to be filled: CCS offers sulfur where N or O is needed,
    // and C has no neighbour at all. Dropping the range turns CCS into a match, because the core
    // carbon alone is then enough.
    const Case cases[] = {
        // a single site with two fragments, the site required once
        {oneSite(nOrO), "CCN", true},
        {oneSite(nOrO), "CCO", true},
        {oneSite(nOrO), "CCS", false},
        {oneSite(nOrO), "C", false},
        // without occurrence ranges the site may stay empty
        {oneSite(rgroup(1, "0 0", {single("N"), single("O")})), "CCS", true},
        // the fragment's bond is searched like any query bond
        {oneSite(rgroup(1, "0 0 1", {ctab({"1 C 0 0 0 0 ATTCHPT=1", "2 O 1 0 0 0"}, {"1 2 1 2"})})), "CC=O", true},
        {oneSite(rgroup(1, "0 0 1", {ctab({"1 C 0 0 0 0 ATTCHPT=1", "2 O 1 0 0 0"}, {"1 2 1 2"})})), "CCO", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.query + c.target);
        EXPECT_EQ(found(c.query, c.target), c.expected);
    }
}

// One matcher kept for an R-group query and told of each target built anew in its molecule
// answers as a matcher made for each target does.
TEST(SubstructureRGroups, OneMatcherFollowsItsTargetRebuiltInPlace)
{
    QueryMolecule query;
    loadMarkush(oneSite(rgroup(1, "0 0 1", {single("N"), single("O")})), query);
    // Hits and misses alternate, so a result left over from the previous target would show as a
    // wrong answer in the next round.
    const char* targets[] = {"CCN", "CCS", "CCO", "C", "NCCO", "CCS"};
    Molecule target;
    MoleculeSubstructureMatcher::FragmentMatchCache cache;
    MoleculeSubstructureMatcher kept(target);
    kept.fragmentMatchCache = &cache;
    for (size_t t = 0; t < sizeof(targets) / sizeof(targets[0]); t++)
    {
        SCOPED_TRACE(targets[t]);
        auto fresh = loadTarget(targets[t]);
        // The matcher refers to this one molecule object, so the new target is copied into it. The
        // memo holds answers about the old atoms and is cleared before the next search.
        target.clone(*fresh, nullptr, nullptr);
        cache.clear();
        // The query is set once, after the first target is in place. Later rounds only report the
        // change, and this must happen after the clone and before find().
        if (t == 0)
            kept.setQuery(query);
        else
            kept.targetChanged();
        EXPECT_EQ(kept.find(), found(oneSite(rgroup(1, "0 0 1", {single("N"), single("O")})), targets[t]));
    }
}

TEST(SubstructureRGroups, RestHydrogenNeedsAHydrogenOnTheCoreAtom)
{
    struct Case
    {
        std::string logic;
        std::string target;
        bool expected;
    };
    // In FC(F)(F)F the carbon's four bonds all go to fluorine. R1 is N and cannot be placed, so
    // the result depends on the rest-H flag alone: set, the empty site needs a hydrogen that is
    // not there; clear, the site may stay empty.
    const Case cases[] = {
        {"0 1", "CN", true},
        // no fragment fits and the core carbon has no hydrogen to stand for the site
        {"0 1", "FC(F)(F)F", false},
        // without rest-H the empty site is free
        {"0 0", "FC(F)(F)F", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.logic + " " + c.target);
        EXPECT_EQ(found(oneSite(rgroup(1, c.logic, {single("N")})), c.target), c.expected);
    }
}

TEST(SubstructureRGroups, OccurrenceRangesCountTheSitesCarryingTheGroup)
{
    struct Case
    {
        std::string occurrence;
        std::string target;
        bool expected;
    };
    // A range limits the sites the search fills, not the atoms the target has. For "0" on NCN both
    // sites stay empty and the two nitrogens do no harm; for "1" one site takes a nitrogen and the
    // other stays empty. "2" and ">1" fail on CN because a single nitrogen cannot fill two sites.
    const Case cases[] = {
        {"2", "NCN", true},
        {"2", "CN", false},
        {">1", "CN", false},
        {">1", "NCN", true},
        {"1", "CN", true},
        // one N is enough for a range of exactly one even where two could be placed
        {"1", "NCN", true},
        {"0", "NCN", true},
        {"0", "CN", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.occurrence + " " + c.target);
        EXPECT_EQ(found(twoSites(rgroup(1, "0 0 " + c.occurrence, {single("N")})), c.target), c.expected);
    }
}

TEST(SubstructureRGroups, IfThenRequiresTheGroupPointedTo)
{
    struct Case
    {
        std::string firstLogic;
        std::string target;
        bool expected;
    };
    // R2 carries its own range of one, and NC has no oxygen for it, so the first row is expected
    // to fail even though R1 has no range. OC passes with R1 empty until "2 0 1" demands a
    // nitrogen as well.
    const Case cases[] = {
        // R1 used, R2 (needed once) missing: the chain from R1 fails
        {"2 0", "NC", false},
        {"2 0", "NCO", true},
        {"2 0", "OC", true},
        // R1 itself must occur once and then R2 too
        {"2 0 1", "OC", false},
        {"2 0 1", "NCO", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.firstLogic + " " + c.target);
        const std::string groups = rgroup(1, c.firstLogic, {single("N")}) + rgroup(2, "0 0 1", {single("O")});
        EXPECT_EQ(found(twoGroups(groups), c.target), c.expected);
    }
}

TEST(SubstructureRGroups, TwoPointSiteIsBridgedByItsFragment)
{
    struct Case
    {
        std::string target;
        bool expected;
    };
    // In CNOC the first carbon binds N and the last binds O, which are the fragment's first and
    // second attachments. CCNOCC contains the same four atoms in a row. COOC lacks the nitrogen
    // and CNC the oxygen, and the site cannot be skipped to let the core match alone.
    const Case cases[] = {
        {"CNOC", true},
        {"CCNOCC", true},
        {"COOC", false},
        // a two-point site is never left empty
        {"CC", false},
        {"CNC", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(found(twoPoint(rgroup(1, "0 0", {NO_BRIDGE})), c.target), c.expected);
    }
}

TEST(SubstructureRGroups, FragmentsThatDoNotFitTheSiteAreRefused)
{
    struct Case
    {
        std::string query;
        std::string message;
    };
    // The number of attachment points must equal the number of bonds at the site. The first row
    // puts a two-point fragment on a site with one bond, the second a one-point fragment on a site
    // with two.
    const Case cases[] = {
        {oneSite(rgroup(1, "0 0", {NO_BRIDGE})),
         "molecule substructure matcher: number of attachment points must be equal to R-group site degree"},
        {twoPoint(rgroup(1, "0 0", {single("N")})),
         "molecule substructure matcher: number of attachment points must be equal to R-group site degree"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.query);
        // Stays empty when nothing is thrown, so a query that is accepted by mistake fails the
        // comparison below.
        std::string message;
        try
        {
            found(c.query, "CNOC");
        }
        catch (const Exception& e)
        {
            message = e.message();
        }
        EXPECT_EQ(message, c.message);
    }
}

TEST(SubstructureRGroups, TargetAndCallerQueryAreUnchangedAfterFind)
{
    struct Case
    {
        std::string query;
        std::string target;
    };
    // The rows cover different ways a search can end: a site filled by a fragment, a site left to
    // a hydrogen, a bridged site, and a miss, since CN has one nitrogen for a range of two.
    const Case cases[] = {
        {oneSite(rgroup(1, "0 0 1", {single("N"), single("O")})), "CCO"},
        {oneSite(rgroup(1, "0 1", {single("N")})), "CC"},
        {twoPoint(rgroup(1, "0 0", {NO_BRIDGE})), "CNOC"},
        {twoSites(rgroup(1, "0 0 2", {single("N")})), "CN"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.query + c.target);
        QueryMolecule query;
        loadMarkush(c.query, query);
        // Attaching fragments must not add atoms or bonds to the caller's query, and the counts
        // taken here would reveal it.
        const int queryAtoms = query.vertexCount();
        const int queryBonds = query.edgeCount();
        auto target = loadTarget(c.target);
        const auto before = snapshot(*target);
        MoleculeSubstructureMatcher matcher(*target);
        matcher.setQuery(query);
        // The result is ignored on purpose: hits and misses alike have to leave both molecules as
        // they were.
        matcher.find();
        EXPECT_TRUE(snapshot(*target) == before);
        EXPECT_EQ(query.vertexCount(), queryAtoms);
        EXPECT_EQ(query.edgeCount(), queryBonds);
    }
}

TEST(SubstructureRGroups, SitesBroughtByAFragmentAreHandledAndCounted)
{
    struct Case
    {
        std::string target;
        bool expected;
    };
    // R1 is C-R2; R2 is O and must occur once.
    const std::string groups =
        rgroup(1, "0 0 1", {ctab({"1 C 0 0 0 0 ATTCHPT=1", "2 R# 1 0 0 0 RGROUPS=(1 2)"}, {"1 1 1 2"})}) +
        rgroup(2, "0 0 1", {single("O")});
    // A hit needs three atoms in a row: the core carbon, the carbon of R1 and the oxygen of R2. CC
    // has no oxygen for the nested site, and in CO the core carbon's only neighbour is not the
    // carbon that R1 brings.
    const Case cases[] = {
        {"CCO", true},
        {"CC", false},
        {"CO", false},
        {"OCCO", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(found(oneSite(groups), c.target), c.expected);
    }
}

TEST(SubstructureRGroups, SelfNestingGroupEndsInAnErrorWhenTooDeep)
{
    struct Case
    {
        int chain;
        std::string message;
    };
    // R1 is C-R1: every attached carbon brings the next site.
    const std::string query =
        oneSite(rgroup(1, "0 0", {ctab({"1 C 0 0 0 0 ATTCHPT=1", "2 R# 1 0 0 0 RGROUPS=(1 1)"}, {"1 1 1 2"})}));
    // A chain of 10 gives one carbon to the core and at most nine to nested fragments; the site
    // after the last carbon stays empty, which is allowed because R1 has no range.
    // MAX_RGROUP_DEPTH carbons must still pass, while two more carbons take the nesting beyond the
    // limit.
    const Case cases[] = {
        {10, ""},
        {MoleculeSubstructureMatcher::MAX_RGROUP_DEPTH, ""},
        {MoleculeSubstructureMatcher::MAX_RGROUP_DEPTH + 2, "molecule substructure matcher: R-group sites nest too deep"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.chain);
        std::string message;
        try
        {
            // For the deep chain found() throws before there is a value to check, and the message
            // is compared instead.
            EXPECT_TRUE(found(query, std::string(c.chain, 'C')));
        }
        catch (const Exception& e)
        {
            message = e.message();
        }
        EXPECT_EQ(message, c.message);
    }
}

TEST(SubstructureRGroups, UniqueEmbeddingsOfDifferentFragmentsCoveringTheSameAtomsAreStoredOnce)
{
    struct Case
    {
        std::string query;
        std::string target;
        int unique;
    };
    // On CN both fragments, N and [N,O], cover the same carbon and nitrogen, so one embedding
    // remains. In NCO the carbon pairs once with N and once with O, two different atom sets.
    const Case cases[] = {
        {oneSite(rgroup(1, "0 0 1", {single("N"), single("[N,O]")})), "CN", 1},
        {oneSite(rgroup(1, "0 0 1", {single("N"), single("O")})), "NCO", 2},
        {oneSite(rgroup(1, "0 0 1", {single("N"), single("O")})), "CS", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.query + c.target);
        QueryMolecule query;
        loadMarkush(c.query, query);
        auto target = loadTarget(c.target);
        MoleculeSubstructureMatcher matcher(*target);
        // Without this flag the search could stop at the first hit; together with the next one it
        // collects all embeddings and keeps one per set of target atoms.
        matcher.findAllEmbeddings = true;
        matcher.findUniqueEmbeddings = true;
        matcher.setQuery(query);
        EXPECT_EQ(matcher.find(), c.unique > 0);
        EXPECT_EQ(matcher.getEmbeddingsStorage()->count(), c.unique);
    }
}

namespace
{
    // Cancelled from the given poll on, so that the search gets past its first steps.
    class CancelledFrom : public CancellationHandler
    {
    public:
        explicit CancelledFrom(int poll) : _poll(poll) {}
        // Counts before comparing, so a poll of 1 cancels at the first question and 2 at the
        // second. Once reached, the answer stays true.
        bool isCancelled() override { return ++_polls >= _poll; }
        const char* cancelledRequestMessage() override { return "cancelled"; }

    private:
        int _poll;
        int _polls = 0;
    };
}

TEST(SubstructureRGroups, CancellationStopsTheSiteSearchAndLeavesTheTargetAlone)
{
    struct Case
    {
        int poll;
        bool cancelled;
    };
    // The limit of 1000 lies beyond the polls that both searches below make together, so that row
    // must run to the end.
    const Case cases[] = {{1, true}, {2, true}, {1000, false}};
    const std::string query = oneSite(rgroup(1, "0 0 1", {single("N"), single("O")}));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.poll);
        auto target = loadTarget("CCO");
        const auto before = snapshot(*target);
        bool cancelled = false;
        {
            // The target is loaded and its snapshot taken before the handler is installed, so
            // neither uses up polls. One handler, with one counter, serves both searches in the
            // block.
            ScopedCancellationHandler guard(std::make_shared<CancelledFrom>(c.poll));
            try
            {
                EXPECT_TRUE(found(query, "CCO"));
                QueryMolecule markush;
                loadMarkush(query, markush);
                // found() searches a molecule of its own; this second search runs on the target
                // whose snapshot is compared.
                MoleculeSubstructureMatcher matcher(*target);
                matcher.setQuery(markush);
                EXPECT_TRUE(matcher.find());
            }
            catch (const EmbeddingEnumerator::TimeoutException& e)
            {
                // The text after the colon is what cancelledRequestMessage() returns.
                cancelled = true;
                EXPECT_STREQ(e.message(), "embedding enumerator timeout: cancelled");
            }
        }
        EXPECT_EQ(cancelled, c.cancelled);
        EXPECT_TRUE(snapshot(*target) == before);
    }
}
