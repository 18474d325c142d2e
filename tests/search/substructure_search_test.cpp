// The substructure matcher as a whole: find and findNext leave the target as it was (a
// time-out included), the find-all modes, highlighting, 3D mode guards and the errors.

#include <gtest/gtest.h>

#include <cstring>

#include "base/cancellation_handler.h"
#include "graph/embedding_enumerator.h"
#include "substructure_test_support.h"

#include "../base/always_cancelled.h"

using namespace velmor;
using namespace substructure_test;

namespace
{
    using test_support::AlwaysCancelled;

    // Gives the message of the library Exception that setQuery or find throws, or an empty string
    // when neither does. What find returned is dropped, so an empty string says nothing about
    // whether the query was found. With withCache false the matcher gets no fragment memo, which
    // is how the tests provoke the 'unexpected fragment' error.
    std::string errorOf(QueryMolecule& query, Molecule& target, bool withCache, int match3d = 0)
    {
        // Declared ahead of the matcher, which holds its address, so that it is destroyed after
        // it.
        MoleculeSubstructureMatcher::FragmentMatchCache cache;
        try
        {
            MoleculeSubstructureMatcher matcher(target);
            if (withCache)
                matcher.fragmentMatchCache = &cache;
            matcher.match3d = match3d;
            matcher.setQuery(query);
            matcher.find();
        }
        catch (const Exception& e)
        {
            return e.message();
        }
        return "";
    }
}

TEST(SubstructureSearch, TargetIsUnchangedAfterFindFindNextAndTimeOut)
{
    struct Case
    {
        const char* query;
        bool smarts;
        const char* target;
    };
    // The queries differ in what they ask of the target: an atom that may be a hydrogen, a
    // hydrogen at a stereo bond, a fragment holding a hydrogen, a plain carbon, and a negation.
    const Case cases[] = {
        {"[#1,#6]C", true, "CC(C)CCO"},
        {"[H]/C(F)=C/F", false, "F/C=C\\F"},
        {"[$([#6][H])]C", true, "CCCC(C)C"},
        {"C", true, "CCO"},
        {"[!#6]", true, "c1ccccc1O"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.query);
        auto query = loadQuery(c.query, c.smarts);
        auto target = loadTarget(c.target);
        const Snapshot before = snapshot(*target);
        MoleculeSubstructureMatcher::FragmentMatchCache cache;
        {
            // The matcher is still alive at each comparison below, so the target has to be
            // restored by the time find or findNext returns, not merely when the matcher is
            // destroyed.
            MoleculeSubstructureMatcher matcher(*target);
            matcher.fragmentMatchCache = &cache;
            matcher.setQuery(*query);
            EXPECT_TRUE(matcher.find());
            EXPECT_TRUE(snapshot(*target) == before) << "after find";
            int more = 0;
            // The comparison is made after each step because a step may change the target and undo
            // it again. The bound turns a findNext that never answers false into a failure instead
            // of a hang.
            while (matcher.findNext())
            {
                more++;
                EXPECT_TRUE(snapshot(*target) == before) << "after findNext " << more;
                ASSERT_LT(more, 1000) << "findNext does not come to an end";
            }
            EXPECT_TRUE(snapshot(*target) == before) << "after the last findNext";
        }
        {
            // Drops the fragment answers stored by the first search, so that the one to be cut
            // short cannot take them from the memo.
            cache.clear();
            MoleculeSubstructureMatcher matcher(*target);
            matcher.fragmentMatchCache = &cache;
            matcher.findAllEmbeddings = true;
            // The enumerator takes the thread's handler when setQuery builds it.
            ScopedCancellationHandler guard(std::make_shared<AlwaysCancelled>("stop now"));
            matcher.setQuery(*query);
            EXPECT_THROW(matcher.find(), EmbeddingEnumerator::TimeoutException);
            // Checked inside the matcher's scope: the exception itself must leave the target
            // restored, without help from the matcher's destructor.
            EXPECT_TRUE(snapshot(*target) == before) << "after the time-out";
        }
        resetCancellationHandler(nullptr);
    }
}

// Unfolded hydrogens are normally taken out again before find returns. Switching
// restoreUnfoldedHydrogens off keeps them in the target, so the growth in its atom count tells how
// many were added.
TEST(SubstructureSearch, UnfoldsTargetHydrogensOnlyWhenTheQueryNeedsThem)
{
    struct Case
    {
        const char* query;
        bool smarts;
        const char* target;
        int addedAtoms; // with restoreUnfoldedHydrogens off
    };
    // The expected numbers are the implicit hydrogens of the whole target, or zero. F/C=C\F has
    // one on each carbon, which gives 2; C[C@@H](N)O has 3 on the methyl, 1 on the centre, 2 on
    // the nitrogen and 1 on the oxygen, which gives 7. Hydrogens already written as atoms in the
    // target, as in the boron and deuterium rows, need no unfolding.
    const Case cases[] = {
        {"C", true, "C", 0},
        {"[H]/C(F)=C/F", false, "F/C=C\\F", 2},
        {"[H][C@](C)(N)O", false, "C[C@@H](N)O", 7},
        {"[#1]", true, "C", 4},
        {"B[H]B", false, "[BH2]1[H][BH2][H]1", 0},
        {"[2H]C", false, "[2H]C", 0},
        // the hydrogen of the fragment is left out: the count of its carbon says enough
        {"[$([#6][H])]", true, "CC", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.query);
        auto query = loadQuery(c.query, c.smarts);
        auto target = loadTarget(c.target);
        const int atoms = target->vertexCount();
        MoleculeSubstructureMatcher::FragmentMatchCache cache;
        MoleculeSubstructureMatcher matcher(*target);
        matcher.fragmentMatchCache = &cache;
        matcher.restoreUnfoldedHydrogens = false;
        matcher.setQuery(*query);
        EXPECT_TRUE(matcher.find());
        EXPECT_EQ(target->vertexCount() - atoms, c.addedAtoms);
    }
}

// Checks three results of a find-all search against each other: what find returns, how many
// embeddings are stored and how often the callback runs. The twelve mappings of benzene onto
// itself come from six starting atoms times two directions round the ring.
TEST(SubstructureSearch, FindAllModesStoreOrCallBack)
{
    struct Case
    {
        const char* name;
        bool unique;
        bool save;
        bool withCallback;
        // What find returns, which follows storage rather than matching: the first row expects
        // false with nothing stored, although the callback sees all twelve mappings.
        bool found;
        int stored;
        // With unique embeddings the repeats are dropped before the callback too, so it runs once
        // and not twelve times. Rows without a callback expect 0 because the counter is never
        // handed over.
        int callbacks;
    };
    // Benzene in benzene: twelve mappings, one set of target atoms.
    const Case cases[] = {
        {"find-all alone reaches the callback only", false, false, true, false, 0, 12},
        {"unique embeddings store one", true, false, true, true, 1, 1},
        {"saved for iteration stores all", false, true, false, true, 12, 0},
        {"unique and saved stores one", true, true, false, true, 1, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto query = loadQuery("c1ccccc1", false);
        auto target = loadTarget("c1ccccc1");
        int calls = 0;
        MoleculeSubstructureMatcher matcher(*target);
        matcher.findAllEmbeddings = true;
        matcher.findUniqueEmbeddings = c.unique;
        matcher.saveForIteration = c.save;
        if (c.withCallback)
        {
            // The lambda captures nothing and reaches the counter through callbackContext.
            // Returning true lets the search go on to the next embedding.
            matcher.embeddingCallback = [](Graph&, Graph&, int*, int*, void* context) {
                ++*static_cast<int*>(context);
                return true;
            };
            matcher.callbackContext = &calls;
        }
        matcher.setQuery(*query);
        EXPECT_EQ(matcher.find(), c.found);
        EXPECT_EQ(matcher.getEmbeddingsStorage()->count(), c.stored);
        EXPECT_EQ(calls, c.callbacks);
    }
}

// The callback answers true for calls 1 and 2 and false for call 3. Hexane has five C-C bonds,
// each matched in both directions, so ten mappings exist and a count of exactly 3 shows that the
// search stopped on request and did not simply run out.
TEST(SubstructureSearch, CallbackReturningFalseStopsTheSearch)
{
    auto query = loadQuery("CC", true);
    auto target = loadTarget("CCCCCC");
    int calls = 0;
    MoleculeSubstructureMatcher matcher(*target);
    matcher.findAllEmbeddings = true;
    matcher.embeddingCallback = [](Graph&, Graph&, int*, int*, void* context) {
        return ++*static_cast<int*>(context) < 3;
    };
    matcher.callbackContext = &calls;
    matcher.setQuery(*query);
    matcher.find();
    EXPECT_EQ(calls, 3);
}

TEST(SubstructureSearch, HighlightingAddsUpOverEmbeddings)
{
    struct Case
    {
        const char* query;
        const char* target;
        bool findAll;
        int atoms;
        int bonds;
    };
    // OCCCO has a C-O bond at each end. The first embedding marks one of them, 2 atoms and 1 bond;
    // all embeddings together mark both, 4 atoms and 2 bonds, so a later embedding must not wipe
    // the marks of an earlier one. A query that is not found marks nothing.
    const Case cases[] = {
        {"CO", "OCCCO", false, 2, 1},
        {"CO", "OCCCO", true, 4, 2},
        {"N", "OCCCO", true, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.query) + (c.findAll ? " all" : " first"));
        auto query = loadQuery(c.query, true);
        auto target = loadTarget(c.target);
        MoleculeSubstructureMatcher matcher(*target);
        matcher.highlight = true;
        matcher.findAllEmbeddings = c.findAll;
        matcher.setQuery(*query);
        matcher.find();
        int atoms = 0;
        int bonds = 0;
        for (int v = target->vertexBegin(); v != target->vertexEnd(); v = target->vertexNext(v))
            atoms += target->isAtomHighlighted(v) ? 1 : 0;
        for (int e = target->edgeBegin(); e != target->edgeEnd(); e = target->edgeNext(e))
            bonds += target->isBondHighlighted(e) ? 1 : 0;
        EXPECT_EQ(atoms, c.atoms);
        EXPECT_EQ(bonds, c.bonds);
    }
}

// A matcher that defers highlighting leaves the target as a highlighting one does once
// highlightFoundEmbedding is asked, and holds it back only where the search leaves the found
// embedding as it was: not for unfolded target hydrogens, all embeddings, or findNext.
TEST(SubstructureSearch, DeferredHighlightIsTheOneMadeDuringTheSearch)
{
    struct Case
    {
        const char* query;
        bool smarts;
        const char* target;
        bool findAll;
        // How many times findNext is called after find.
        int findNext;
        // Whether the marks must still be lacking after the search, before highlightFoundEmbedding
        // is called.
        bool heldBack;
    };
    // The two queries with a written hydrogen part ways: [H]C(=O)N is expected to be held back,
    // while the one with a stereo double bond unfolds target hydrogens and has to highlight during
    // the search. For N nothing is found, so there is nothing to hold back.
    const Case cases[] = {
        {"CO", true, "OCCCO", false, 0, true},
        {"c1ccccc1N", false, "Cc1ccc(N)cc1", false, 0, true},
        {"N", true, "OCCCO", false, 0, false},
        {"CO", true, "OCCCO", true, 0, false},
        {"[H]C(=O)N", false, "O=CNC", false, 0, true},
        {"[H]/C(F)=C/F", false, "F/C=C\\F", false, 0, false},
        {"CO", true, "OCCCO", false, 1, false},
    };
    // Writes the highlighting as text, one character per atom, a bar, then one per bond. For OCCCO
    // with atoms 0 and 1 and the bond between them marked it gives "aa...|b...". Comparing the
    // text checks which atoms and bonds are marked, not just how many.
    auto marks = [](Molecule& target) {
        std::string out;
        for (int v = target.vertexBegin(); v != target.vertexEnd(); v = target.vertexNext(v))
            out += target.isAtomHighlighted(v) ? 'a' : '.';
        out += '|';
        for (int e = target.edgeBegin(); e != target.edgeEnd(); e = target.edgeNext(e))
            out += target.isBondHighlighted(e) ? 'b' : '.';
        return out;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.query);
        auto query = loadQuery(c.query, c.smarts);
        std::string expected;
        // The order matters: the pass without deferring sets the expected marks that the deferring
        // pass is compared with. Each pass loads its own target, since marks left by the first
        // would hide missing ones in the second.
        for (const bool defer : {false, true})
        {
            auto target = loadTarget(c.target);
            MoleculeSubstructureMatcher matcher(*target);
            matcher.highlight = true;
            matcher.deferHighlight = defer;
            matcher.findAllEmbeddings = c.findAll;
            matcher.setQuery(*query);
            matcher.find();
            for (int k = 0; k < c.findNext; k++)
                matcher.findNext();
            if (defer)
                EXPECT_EQ(marks(*target) != expected, c.heldBack) << marks(*target);
            // Called in both passes, so it must also do no harm when the search has highlighted
            // already or has found nothing.
            matcher.highlightFoundEmbedding();
            if (!defer)
                expected = marks(*target);
            else
                EXPECT_EQ(marks(*target), expected);
        }
    }
}

// The two sides are treated differently: a query without coordinates is an error, while a target
// without them is simply not matched.
TEST(SubstructureSearch, ThreeDimensionalModeNeedsCoordinates)
{
    auto query = loadQuery("CC", true);
    auto target = loadTarget("CC");
    EXPECT_EQ(errorOf(*query, *target, false, 1),
              "molecule substructure matcher: cannot do 3D match without XYZ in the query");
    // Sets only the flag, which is enough to get past the check of the query. The target comes
    // from SMILES and has no coordinates, so find has to answer false without throwing.
    query->haveXyz = true;
    MoleculeSubstructureMatcher matcher(*target);
    matcher.match3d = 2;
    matcher.setQuery(*query);
    EXPECT_FALSE(matcher.find());
}

TEST(SubstructureSearch, ReportsItsErrors)
{
    auto target = loadTarget("CCO");
    {
        // No setQuery is called on this matcher. The two calls report the missing query in
        // different words, and FAIL makes the test fail if either returns normally.
        MoleculeSubstructureMatcher matcher(*target);
        try
        {
            matcher.find();
            FAIL() << "find without a query";
        }
        catch (const MoleculeSubstructureMatcher::Error& e)
        {
            EXPECT_STREQ(e.message(), "molecule substructure matcher: no query");
        }
        try
        {
            matcher.getQuery();
            FAIL() << "getQuery without a query";
        }
        catch (const MoleculeSubstructureMatcher::Error& e)
        {
            EXPECT_STREQ(e.message(), "molecule substructure matcher: query not set");
        }
    }
    // The fragment query itself is valid; it fails here because errorOf is told to give the
    // matcher no memo.
    auto fragment = loadQuery("[$(CO)]", true);
    EXPECT_EQ(errorOf(*fragment, *target, false), "molecule substructure matcher: unexpected 'fragment' constraint");

    // Built by hand to get an atom type the matcher refuses. The message ends in the number of
    // that type, so renumbering the OP_ATOM values changes the expected text.
    QueryMolecule reserved;
    reserved.addAtom(std::make_unique<QueryMolecule::Atom>(QueryMolecule::OP_ATOM_RESERVED_INT, 0, 0));
    EXPECT_EQ(errorOf(reserved, *target, true), "molecule substructure matcher: bad query atom type: 26");

    // A fragment constraint whose inner query has no atoms. The memo is supplied so that the
    // search gets past the check for it and reaches the empty fragment.
    QueryMolecule emptyFragment;
    emptyFragment.addAtom(
        std::make_unique<QueryMolecule::Atom>(QueryMolecule::OP_ATOM_FRAGMENT, std::make_unique<QueryMolecule>()));
    EXPECT_EQ(errorOf(emptyFragment, *target, true), "molecule substructure matcher: empty fragment");

    auto markush = loadQuery("C[*:1]", true);
    markush->rgroups.getRGroup(1);
    // R-group queries are searched now; an R-group without fragments is no error.
    EXPECT_EQ(errorOf(*markush, *target, true), "");
}

TEST(SubstructureSearch, DeeplyNestedFragmentsEndInAnError)
{
    struct Case
    {
        // Number of fragment layers wrapped round the innermost carbon; depth 1 is a single
        // fragment constraint holding one carbon atom.
        int depth;
        bool fails;
    };
    // The limit itself must pass and one more must fail. The expected message spells the limit out
    // as 40, so a new MAX_FRAGMENT_DEPTH needs a new text below as well.
    const Case cases[] = {{1, false}, {MoleculeSubstructureMatcher::MAX_FRAGMENT_DEPTH, false},
                          {MoleculeSubstructureMatcher::MAX_FRAGMENT_DEPTH + 1, true}, {100, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.depth);
        // Each level is a one-atom query whose atom is a fragment of the next level; no
        // SMARTS text, so no level is served from the memo.
        auto query = std::make_unique<QueryMolecule>();
        query->addAtom(std::make_unique<QueryMolecule::Atom>(QueryMolecule::OP_ATOM_ELEMENT, 6));
        for (int level = 0; level < c.depth; level++)
        {
            // Wraps the query from the inside out: the present query moves into the fragment atom
            // of a new one-atom query, which then takes its place for the next level.
            auto outer = std::make_unique<QueryMolecule>();
            outer->addAtom(std::make_unique<QueryMolecule::Atom>(QueryMolecule::OP_ATOM_FRAGMENT, std::move(query)));
            query = std::move(outer);
        }
        auto target = loadTarget("CO");
        const std::string error = errorOf(*query, *target, true);
        if (c.fails)
            EXPECT_EQ(error, "molecule substructure matcher: fragment constraints nested deeper than 40 levels");
        else
        {
            EXPECT_EQ(error, "");
            // However deep the nesting, the query comes down to asking for a carbon, and the
            // target has one.
            EXPECT_TRUE(search(*query, *target).found);
        }
    }
}

TEST(SubstructureSearch, FragmentResultsAreMemoisedByTheirText)
{
    auto query = loadQuery("[$(CO)]C", true);
    auto target = loadTarget("OCCCO");
    MoleculeSubstructureMatcher::FragmentMatchCache cache;
    MoleculeSubstructureMatcher matcher(*target);
    matcher.fragmentMatchCache = &cache;
    // Finding all embeddings keeps the search going past the first one, so that every atom of the
    // target gets asked for the fragment.
    matcher.findAllEmbeddings = true;
    matcher.setQuery(*query);
    matcher.find();
    int stored = 0;
    int positive = 0;
    for (int i = 0; i < cache.size(); i++)
    {
        // The memo has one slot per target atom index, and each slot maps the text inside $(...)
        // to 1 or 0. An empty slot belongs to an index that was not asked.
        RedBlackStringMap<int, 1>* slot = cache.getPtr(i);
        if (slot == nullptr)
            continue;
        const int* value = slot->findValue("CO");
        ASSERT_NE(value, nullptr) << "slot " << i;
        stored++;
        positive += *value;
    }
    // In OCCCO the atoms 0 to 4 each store an answer, negative ones included. Only atoms 1 and 3
    // are carbons bonded to an oxygen, so the sum of the values is 2.
    EXPECT_EQ(stored, 5);   // every atom was asked once
    EXPECT_EQ(positive, 2); // the two carbons next to an oxygen
}

// Here the target is a query molecule as well. The first and last texts are found when the target
// is an ordinary molecule, where the hydrogens are unfolded; here they must fail. The middle one
// is found through its carbon alternative alone.
TEST(SubstructureSearch, QueryTargetsNeverGetHydrogensUnfolded)
{
    struct Case
    {
        const char* query;
        const char* target;
        bool found;
    };
    const Case cases[] = {
        {"[#1]", "C", false},
        // "C" would ask for aliphatic atoms, which a query target does not fix
        {"[#1,#6][#6]", "CC", true},
        {"[H]/C(F)=C/F", "F/C=C\\F", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.query);
        auto query = loadQuery(c.query, true);
        auto target = loadQuery(c.target, false);
        const int atoms = target->vertexCount();
        MoleculeSubstructureMatcher matcher(*target);
        // With restoring off, a hydrogen added by mistake would stay in the target and show in the
        // atom count below.
        matcher.restoreUnfoldedHydrogens = false;
        matcher.setQuery(*query);
        EXPECT_EQ(matcher.find(), c.found);
        EXPECT_EQ(target->vertexCount(), atoms);
    }
}

TEST(SubstructureSearch, AnyAtomWithOneNeighbourMatchesHydrogensToo)
{
    // An any-atom leaf bonded to a carbon: the target's hydrogens become atoms, so the leaf
    // lands on each hydrogen of ethane as well as on the other carbon.
    QueryMolecule query;
    const int any = query.addAtom(std::make_unique<QueryMolecule::Atom>(QueryMolecule::OP_ATOM_ANY, 0, 0));
    const int carbon = query.addAtom(std::make_unique<QueryMolecule::Atom>(QueryMolecule::OP_ATOM_ELEMENT, 6));
    query.addBond(any, carbon, std::make_unique<QueryMolecule::Bond>(QueryMolecule::OP_BOND_ORDER, 1));
    EXPECT_TRUE(MoleculeSubstructureMatcher::shouldUnfoldTargetHydrogens(query, false));
    auto target = loadTarget("CC");
    const Snapshot before = snapshot(*target);
    const Answer answer = search(query, *target);
    EXPECT_TRUE(answer.found);
    // Ethane gives one atom set for each of its six C-H bonds and one for the two carbons. The
    // carbon pair matches in both directions, but that is the same set, so the count is 7 and not
    // 8.
    EXPECT_EQ(answer.unique, 7);
    EXPECT_TRUE(snapshot(*target) == before);
}

TEST(SubstructureSearch, MappingsOntoUnfoldedHydrogensOutliveThem)
{
    auto query = loadQuery("[#1]", true);
    auto target = loadTarget("C");
    MoleculeSubstructureMatcher matcher(*target);
    matcher.setQuery(*query);
    ASSERT_TRUE(matcher.find());
    // The mapping is indexed by query atom and gives the target atom index. After find the
    // hydrogen it names has been removed again, so the index is kept but must not be used to look
    // up an atom in the target.
    const int image = matcher.getQueryMapping()[query->vertexBegin()];
    EXPECT_GE(image, 0);
    EXPECT_FALSE(target->hasVertex(image));
    EXPECT_EQ(target->vertexCount(), 1);
}

// Collects the embeddings twice, once in a single find-all search and once through find and
// findNext, and expects the same list from both.
TEST(SubstructureSearch, FindNextOverUnfoldedHydrogensMeetsEveryEmbeddingOnce)
{
    struct Case
    {
        const char* query;
        const char* target;
    };
    const Case cases[] = {
        {"[#1,#6][#6]", "ClCC(Br)C"},
        {"[#1,#6][#6][#17]", "ClCC(Cl)C"},
        {"[!#6]", "OCC.N"},
    };
    struct Seen
    {
        // One entry per embedding, holding the target atom indices in the order of the query
        // atoms.
        std::vector<std::vector<int>> embeddings;
        bool allBonded = true;
    };
    // The bonds have to be checked inside the callback, while the unfolded hydrogens are still in
    // the target; once the search returns, their indices no longer name atoms. A negative edge
    // index means that two bonded query atoms landed on atoms that are not bonded.
    auto record = [](Graph& query, Graph& target, int* mapping, int*, void* context) {
        Seen& seen = *static_cast<Seen*>(context);
        std::vector<int> images;
        for (int v = query.vertexBegin(); v != query.vertexEnd(); v = query.vertexNext(v))
            images.push_back(mapping[v]);
        for (int e = query.edgeBegin(); e != query.edgeEnd(); e = query.edgeNext(e))
            if (target.findEdgeIndex(mapping[query.getEdge(e).beg], mapping[query.getEdge(e).end]) < 0)
                seen.allBonded = false;
        seen.embeddings.push_back(images);
        return true;
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.query) + " in " + c.target);
        auto query = loadQuery(c.query, true);
        auto target = loadTarget(c.target);
        const Snapshot before = snapshot(*target);

        Seen all;
        {
            MoleculeSubstructureMatcher matcher(*target);
            matcher.findAllEmbeddings = true;
            matcher.embeddingCallback = record;
            matcher.callbackContext = &all;
            matcher.setQuery(*query);
            matcher.find();
        }
        Seen stepwise;
        MoleculeSubstructureMatcher matcher(*target);
        matcher.embeddingCallback = record;
        matcher.callbackContext = &stepwise;
        matcher.setQuery(*query);
        // Starts with find and steps with findNext until one of them answers false; the callback
        // records each embedding on the way. The bound ends the test if the steps go round in
        // circles.
        for (bool found = matcher.find(); found; found = matcher.findNext())
            ASSERT_LT(stepwise.embeddings.size(), 100u);

        EXPECT_TRUE(stepwise.allBonded);
        // The lists are compared in order and by index. Besides missing or repeated embeddings,
        // this catches hydrogens that get other indices when they are unfolded again for a later
        // step.
        EXPECT_EQ(stepwise.embeddings, all.embeddings);
        EXPECT_TRUE(snapshot(*target) == before);
    }
}

TEST(SubstructureSearch, TargetIsUnchangedAfterAnError)
{
    // The first atom makes the hydrogens unfold; the fragment leaf then fails for want of
    // a memo while they are in place.
    auto query = loadQuery("[#1,#6][$(CO)]", true);
    auto target = loadTarget("CCO");
    const Snapshot before = snapshot(*target);
    EXPECT_EQ(errorOf(*query, *target, false), "molecule substructure matcher: unexpected 'fragment' constraint");
    // The matcher inside errorOf has been destroyed by now, so this checks the target as the
    // caller finds it once the error is handled.
    EXPECT_TRUE(snapshot(*target) == before);
}

// Calls findNext without a find before it; it must give the answer find would give. The last case
// also needs hydrogens unfolded on this path, and the target must still come back unchanged.
TEST(SubstructureSearch, FindNextBeforeFindStartsTheSearch)
{
    struct Case
    {
        const char* query;
        const char* target;
        bool found;
    };
    const Case cases[] = {{"CO", "CCO", true}, {"CN", "CCO", false}, {"[#1]", "C", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.query);
        auto query = loadQuery(c.query, true);
        auto target = loadTarget(c.target);
        const Snapshot before = snapshot(*target);
        MoleculeSubstructureMatcher matcher(*target);
        matcher.setQuery(*query);
        EXPECT_EQ(matcher.findNext(), c.found);
        EXPECT_TRUE(snapshot(*target) == before);
    }
}

// A matcher kept for one query and told of each target built anew in its molecule answers as
// a matcher made for that target does: for queries that unfold target hydrogens, nest
// fragments, group components or ask for charges, and after a search that timed out.
TEST(SubstructureSearch, OneMatcherFollowsItsTargetRebuiltInPlace)
{
    struct Case
    {
        const char* query;
        bool smarts;
    };
    const Case cases[] = {
        {"c1ccccc1", false},
        {"[H]C(=O)N", false},
        {"C(=O)[O-]", false},
        {"[$(C=O)]N", true},
        {"([#6].[#8])", true},
        {"[#6;R]~[#7]", true},
    };
    const char* targets[] = {"CC(=O)NC", "c1ccccc1O", "OC(=O)CC", "CC(=O)[O-]", "C.O", "N", "C1CCNCC1", "O=CN"};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.query);
        auto query = loadQuery(c.query, c.smarts);
        Molecule target;
        MoleculeSubstructureMatcher::FragmentMatchCache cache;
        // Bound to an empty molecule for its whole life. Each target is cloned into that same
        // object, because the matcher keeps working on the molecule it was made with.
        MoleculeSubstructureMatcher kept(target);
        kept.fragmentMatchCache = &cache;
        // The first pass runs the targets one after another; the second repeats them and puts a
        // cancelled search before targets 0, 3 and 6.
        for (int pass = 0; pass < 2; pass++)
            for (size_t t = 0; t < sizeof(targets) / sizeof(targets[0]); t++)
            {
                SCOPED_TRACE(targets[t]);
                auto fresh = loadTarget(targets[t]);
                const bool expected = search(*query, *fresh).found;
                target.clone(*fresh, nullptr, nullptr);
                // The memo is kept by target atom index and fragment text, so answers for the
                // former target would be taken for atoms of the new one that happen to have the
                // same index.
                cache.clear();
                if (pass == 1 && t % 3 == 0)
                {
                    // A search cut short by a time-out leaves nothing behind for the next one.
                    ScopedCancellationHandler cancel(std::make_shared<AlwaysCancelled>("stop now"));
                    kept.targetChanged();
                    // The time-out is tolerated, not demanded, since a search may finish before
                    // the handler is asked. Either way the matcher is told of the target again
                    // below and must then answer correctly.
                    try
                    {
                        kept.find();
                    }
                    catch (const EmbeddingEnumerator::TimeoutException&)
                    {
                    }
                }
                // The query is set once only, after the first target is in place; from then on
                // targetChanged alone has to bring the matcher up to date.
                if (pass == 0 && t == 0)
                    kept.setQuery(*query);
                else
                    kept.targetChanged();
                EXPECT_EQ(kept.find(), expected);
            }
    }
}
