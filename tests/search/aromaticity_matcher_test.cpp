// Kekule query bonds on aromatic targets: the bond states kept during a search and the
// final check that one Kekule structure of the matched target part fits every drawn order.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "formats/smiles_loader.h"
#include "graph/embedding_enumerator.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "search/aromaticity_matcher.h"
#include "search/query_molecule.h"
#include "search/query_molecule_aromatizer.h"

#include "../base/error_text.h"

using namespace velmor;
using error_text::messageOf;

namespace
{
    // Aromatizing after loading gives the ring bonds order 4, the value that matchBonds and
    // addBond test to tell an aromatic target bond from any other.
    std::unique_ptr<Molecule> aromaticTarget(const std::string& smiles)
    {
        auto molecule = std::make_unique<Molecule>();
        BufferScanner scanner(smiles.c_str());
        SmilesLoader(scanner).loadMolecule(*molecule);
        molecule->aromatize(AromaticityOptions());
        return molecule;
    }

    // Queries are read as SMARTS so that every bond says exactly what it accepts, and
    // perceived as a substructure matcher would before the search.
    std::unique_ptr<QueryMolecule> smartsQuery(const std::string& smarts)
    {
        // The aromatizer records which bonds may become aromatic, and the matcher reads those
        // flags when asked about a bond. It therefore has to run after the whole SMARTS is loaded
        // and before the query is used in a matcher.
        auto query = std::make_unique<QueryMolecule>();
        BufferScanner scanner(smarts.c_str());
        SmilesLoader(scanner).loadSMARTS(*query);
        QueryMoleculeAromatizer::aromatizeBonds(*query, AromaticityOptions());
        return query;
    }

    // A bare search driving the matcher through the enumerator the way the substructure
    // matcher does: bond states follow the partial embedding, match() judges each complete one.
    struct Search
    {
        // Query and target are held by reference and must outlive the Search. The matcher carries
        // the bond states from one callback to the next, while the two counters add up over all
        // complete embeddings of a run.
        QueryMolecule& query;
        Molecule& target;
        AromaticityMatcher matcher;
        int accepted = 0;
        int rejected = 0;

        Search(QueryMolecule& q, Molecule& t) : query(q), target(t), matcher(q, t, AromaticityOptions())
        {
        }

        // The downcasts hold because run() hands the enumerator a QueryMolecule as subgraph and a
        // Molecule as supergraph. The partial mapping is not needed, since an atom is judged by
        // its element alone.
        static bool matchAtoms(Graph& sub, Graph& super, const int*, int subVertex, int superVertex, void*)
        {
            auto& q = static_cast<QueryMolecule&>(sub);
            auto& t = static_cast<Molecule&>(super);
            return q.possibleAtomNumber(subVertex, t.getAtomNumber(superVertex));
        }

        // Decides whether a query bond may lie on a target bond, from the state the matcher allows
        // and from the query's own bond tree. It changes no state; addBond does that once the pair
        // has been taken.
        static bool matchBonds(Graph& sub, Graph& super, int subEdge, int superEdge, void* context)
        {
            auto& q = static_cast<QueryMolecule&>(sub);
            auto& t = static_cast<Molecule&>(super);
            const AromaticityMatcher& matcher = static_cast<Search*>(context)->matcher;
            const QueryMolecule::Bond& tree = q.getBond(subEdge);
            const int order = t.getBondOrder(superEdge);
            const int topology = t.getBondTopology(superEdge);
            // The order is tried together with the target bond's real topology, so a query bond
            // restricted to rings or chains is still held to that.
            auto accepts = [&](int o) {
                return tree.possibleValuePair(QueryMolecule::OP_BOND_ORDER, o, QueryMolecule::OP_BOND_TOPOLOGY,
                                              topology);
            };
            // On an aromatic bond a drawn single or double is let through for now. Whether the
            // drawn orders fit one Kekule structure depends on all the bonds together, so that is
            // left to match() on the complete embedding.
            if (order == 4)
                return matcher.allowsQueryBond(subEdge, true) && (accepts(1) || accepts(2) || accepts(4));
            // A bond that is not aromatic has a definite order, which the tree must accept as it
            // stands. A query double bond is thus refused on a target single bond here and never
            // reaches match().
            return matcher.allowsQueryBond(subEdge, false) && accepts(order);
        }

        // Undoes addBond when the search backtracks. If the states stayed, trying the same query
        // bond on a target bond of the other kind would run into the matcher's "already been fixed
        // with another state" error.
        static void removeAtom(Graph&, int subVertex, void* context)
        {
            static_cast<Search*>(context)->matcher.releaseBondsAtAtom(subVertex);
        }

        // Records whether the query bond now lies on an aromatic target bond. The state comes from
        // the target alone, so a drawn double bond on a benzene bond is fixed as aromatic.
        static void addBond(Graph&, Graph& super, int subEdge, int superEdge, void* context)
        {
            auto& t = static_cast<Molecule&>(super);
            static_cast<Search*>(context)->matcher.fixQueryBondState(subEdge, t.getBondOrder(superEdge) == 4);
        }

        // Reached with a complete embedding, when every query bond has its state, which is what
        // match() relies on. Embeddings that matchAtoms or matchBonds turned down earlier appear
        // in neither counter.
        static int embedding(Graph&, Graph&, int* subMap, int* superMap, void* context)
        {
            auto* search = static_cast<Search*>(context);
            if (search->matcher.match(subMap, superMap))
                search->accepted++;
            else
                search->rejected++;
            // The value 1 lets the enumeration go on, so that the counters cover all embeddings
            // and not just the first.
            return 1;
        }

        // The callbacks and the context must be in place before process() starts the search. The
        // context is this Search, through which the static callbacks reach the matcher and the
        // counters.
        void run()
        {
            EmbeddingEnumerator enumerator(target);
            enumerator.vertexMatchCallback = matchAtoms;
            enumerator.edgeMatchCallback = matchBonds;
            enumerator.vertexRemovedCallback = removeAtom;
            enumerator.edgeAddedCallback = addBond;
            enumerator.embeddingCallback = embedding;
            enumerator.userContext = this;
            enumerator.setSubgraph(query);
            enumerator.process();
        }
    };

}

// Counts how many complete embeddings match() accepts and refuses, so a row checks both the
// verdict and that the search reached as many embeddings as the ring's symmetry gives.
TEST(AromaticityMatcherTest, AcceptsKekuleQueryOnlyWhenOneKekuleStructureFitsAllDrawnOrders)
{
    // Benzene rings are matched in 12 ways (6 rotations, 2 directions); a Kekule structure
    // of benzene has every other bond double, so a drawn order pattern fits either both
    // structures' rotations or none.
    struct Case
    {
        const char* name;
        const char* target;
        const char* query;
        int accepted;
        int rejected;
    };
    // Number the ring bonds 0 to 5: a Kekule structure of benzene has its doubles on 0, 2, 4 or on
    // 1, 3, 5. Doubles on 0 and 2 fit the first, doubles on 0 and 3 fit neither. Naphthalene gives
    // 24 embeddings, 12 for each ring. The five-membered ring of the last two rows can be laid in
    // 10 ways, 2 of which put the first query bond on the aromatic bond; a plain double fits
    // nowhere else, while single-or-double also takes the 8 others.
    const Case cases[] = {
        {"alternating demands fit one structure", "c1ccccc1", "[#6]1=[#6]-[#6]=[#6]-[#6]~[#6]~1", 12, 0},
        {"two singles two apart fit", "c1ccccc1", "[#6]1-[#6]~[#6]-[#6]~[#6]~[#6]~1", 12, 0},
        {"doubles on opposite bonds need both structures", "c1ccccc1", "[#6]1=[#6]~[#6]~[#6]=[#6]~[#6]~1", 0, 12},
        {"a single where the chosen structure has a double", "c1ccccc1", "[#6]1=[#6]-[#6]=[#6]~[#6]-[#6]~1", 0, 12},
        {"single-or-double bonds demand nothing", "c1ccccc1", "[#6]1=[#6]-[#6]-,=[#6]-[#6]-,=[#6]-1", 12, 0},
        {"single-or-aromatic bonds demand nothing", "c1ccccc1", "[#6]1=[#6]-[#6]-,:[#6]-[#6]-,:[#6]-1", 12, 0},
        {"pyrrole's unique structure", "c1cc[nH]c1", "[#6]1=[#6]-[#7]-[#6]=[#6]-1", 2, 0},
        {"pyrrole ring needs its two doubles apart", "c1cc[nH]c1", "[#6]1=[#6]-[#6]=[#6]~[#7]~1", 2, 0},
        {"a ring of a fused system is judged with its outer aromatic bonds single", "c1ccc2ccccc2c1",
         "[#6]1=[#6]-[#6]=[#6]~[#6]-[#6]~1", 0, 24},
        {"aromatic bond on no aromatic ring of the match", "c1ccc2CCCc2c1", "[#6]1=[#6]~[#6]~[#6]~[#6]~1", 0, 2},
        {"single-or-double bond on an aromatic bond outside the rings", "c1ccc2CCCc2c1",
         "[#6]1-,=[#6]~[#6]~[#6]~[#6]~1", 8, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto target = aromaticTarget(c.target);
        auto query = smartsQuery(c.query);
        // A new Search for each row starts with free bond states and zero counters.
        Search search(*query, *target);
        search.run();
        EXPECT_EQ(c.accepted, search.accepted);
        EXPECT_EQ(c.rejected, search.rejected);
    }
}

// Checks that match() refuses a drawn order combined with a constraint it cannot weigh in the
// Kekule check, and that the refusal depends on the check being needed for that bond.
TEST(AromaticityMatcherTest, KekuleCheckRefusesBondTreesWithOtherLeaves)
{
    auto target = aromaticTarget("c1ccccc1");
    auto query = smartsQuery("[#6]1=[#6]~[#6]~[#6]=[#6]~[#6]~1");
    using Bond = QueryMolecule::Bond;
    // releaseBond hands over the present tree, which is wrapped in an "and" with a highlighting
    // leaf and put back on the same bond. The double bond's demand remains, so the bond still
    // needs the Kekule check.
    query->resetBond(0, Bond::und(query->releaseBond(0), std::make_unique<Bond>(QueryMolecule::OP_HIGHLIGHTING, 1)));
    AromaticityMatcher matcher(*query, *target, AromaticityOptions());
    // Query and target are both six-atom rings numbered around the ring, so the identity lays each
    // query bond on a target bond and can serve as the mapping in both directions.
    const std::vector<int> identity = {0, 1, 2, 3, 4, 5};
    // No enumerator runs here, so the states that addBond would set are fixed by hand. A bond left
    // free would not take part in the check.
    for (int bond = 0; bond < 6; bond++)
        matcher.fixQueryBondState(bond, true);
    EXPECT_EQ("AromaticityMatcher: Only bond with order and topology constraints are supported",
              messageOf([&] { matcher.match(identity.data(), identity.data()); }));

    // The same bond with an aromatic alternative needs no Kekule check and so no refusal.
    query->resetBond(0, Bond::oder(query->releaseBond(0), std::make_unique<Bond>(QueryMolecule::OP_BOND_ORDER, 4)));
    // The result of match() is dropped, since only the absence of an exception matters here.
    EXPECT_EQ("", messageOf([&] { matcher.match(identity.data(), identity.data()); }));
}

// Walks the bond states through fixing, repeated fixing, conflict, release and fixing again, the
// steps a backtracking search puts them through. The blocks build on each other and cannot be
// reordered.
TEST(AromaticityMatcherTest, QueryBondStateFollowsThePartialEmbedding)
{
    // Bonds 0-5 form a ring the query aromatizer may call aromatic; bond 6 is a chain bond.
    auto target = aromaticTarget("c1ccccc1");
    auto query = smartsQuery("[#6]1=[#6]~[#6]~[#6]=[#6]~[#6]~1-[#6]");
    // The later expectations need one bond of each kind. If the aromatizer judged these bonds
    // differently, the test stops here instead of failing further down with misleading results.
    ASSERT_TRUE(query->aromaticity.canBeAromatic(0));
    ASSERT_FALSE(query->aromaticity.canBeAromatic(6));
    AromaticityMatcher matcher(*query, *target, AromaticityOptions());

    struct Case
    {
        const char* name;
        int bond;
        bool onAromatic;
        bool onOther;
    };
    // Asks for both states of each bond, because a free bond that may be aromatic allows both
    // while a fixed one allows only its own. Asking changes nothing, so the check can be repeated
    // between steps.
    auto check = [&](const std::vector<Case>& cases) {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.onAromatic, matcher.allowsQueryBond(c.bond, true));
            EXPECT_EQ(c.onOther, matcher.allowsQueryBond(c.bond, false));
        }
    };

    check({{"free ring bond", 0, true, true}, {"free chain bond", 6, false, true}});

    matcher.fixQueryBondState(0, true);
    // Fixing a bond again with the state it already has is allowed; only a different state is an
    // error.
    matcher.fixQueryBondState(0, true);
    matcher.fixQueryBondState(1, false);
    matcher.fixQueryBondState(2, true);
    matcher.fixQueryBondState(6, false);
    check({{"fixed aromatic", 0, true, false},
           {"fixed not aromatic", 1, false, true},
           {"fixed not aromatic chain bond", 6, false, true}});
    // Both directions of the conflict are tried: an aromatic bond fixed as not aromatic, then the
    // reverse.
    EXPECT_EQ("AromaticityMatcher: bond has already been fixed with another state",
              messageOf([&] { matcher.fixQueryBondState(0, false); }));
    EXPECT_EQ("AromaticityMatcher: bond has already been fixed with another state",
              messageOf([&] { matcher.fixQueryBondState(1, true); }));

    // Atom 1 joins bonds 0 and 1; bond 2 (atoms 2-3) stays fixed.
    matcher.releaseBondsAtAtom(1);
    // Releasing an atom frees its bonds whichever state they had, and leaves bonds that do not
    // touch it alone.
    check({{"released ring bond", 0, true, true},
           {"released ring bond after not aromatic", 1, true, true},
           {"bond away from the released atom", 2, true, false}});
    // The same call threw before the release; now that bond 0 is free, it sets the other state.
    matcher.fixQueryBondState(0, false);
    check({{"refixed with the other state", 0, false, true}});
}

// A query may grow after its matcher was built. The new bond needs a state entry of its own, which
// resizeToQuery() provides and which has to start as free.
TEST(AromaticityMatcherTest, BondsAddedToTheQueryStartFree)
{
    auto target = aromaticTarget("c1ccccc1");
    auto query = smartsQuery("[#6]1=[#6]~[#6]~[#6]=[#6]~[#6]~1");
    AromaticityMatcher matcher(*query, *target, AromaticityOptions());
    const int carbon = query->addAtom(std::make_unique<QueryMolecule::Atom>(QueryMolecule::OP_ATOM_ELEMENT, 6));
    const int bond = query->addBond(0, carbon, std::make_unique<QueryMolecule::Bond>(QueryMolecule::OP_BOND_ORDER, 1));
    // The aromatizer is not run again, so the flag is set by hand. Without it the bond would
    // refuse the aromatic state for that reason alone, and the test could not tell that it started
    // free.
    query->aromaticity.setCanBeAromatic(bond, true);
    matcher.resizeToQuery();
    EXPECT_TRUE(matcher.allowsQueryBond(bond, true));
    matcher.fixQueryBondState(bond, false);
    EXPECT_FALSE(matcher.allowsQueryBond(bond, true));
}

// isNecessary() looks at the query alone, without a target or a matcher, and takes the fragments
// of its R-groups into account.
TEST(AromaticityMatcherTest, IsNecessaryOnlyForBondsThatMayBeAromaticAndKekule)
{
    struct Case
    {
        const char* name;
        const char* query;
        const char* fragment; // of R-group 1, empty: none
        bool necessary;
    };
    // A bond must both be able to turn aromatic and accept a single or double order to count.
    // Unmarked bonds between aromatic atoms mean single or aromatic in SMARTS and so count, while
    // explicit aromatic bonds do not.
    const Case cases[] = {
        {"ring that may be aromatic with drawn orders", "[#6]1=[#6]~[#6]~[#6]=[#6]~[#6]~1", "", true},
        {"aromatic atoms with single-or-aromatic bonds", "c1ccccc1", "", true},
        {"aromatic bonds only", "[#6]1:[#6]:[#6]:[#6]:[#6]:[#6]:1", "", false},
        {"chain", "[#6]-[#6]=[#8]", "", false},
        {"ring that cannot be aromatic", "[#6]1-[#6]-[#6]-[#6]-[#6]-[#6]-1", "", false},
        {"chain with a fragment that needs one", "[#6]-[#6]", "[#6]1=[#6]~[#6]~[#6]=[#6]~[#6]~1", true},
        {"chain with a fragment that needs none", "[#6]-[#6]", "[#6]-[#8]", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto query = smartsQuery(c.query);
        if (*c.fragment != 0)
        {
            // The fragment is added after smartsQuery has perceived the query, so it needs its own
            // aromatizer call. The outer query is a plain chain in these rows, so a positive
            // answer can only come from the fragment.
            BaseMolecule& fragment = query->rgroups.getRGroup(1).addFragment(QueryMolecule::poolFactory());
            BufferScanner scanner(c.fragment);
            SmilesLoader(scanner).loadSMARTS(fragment.asQueryMolecule());
            QueryMoleculeAromatizer::aromatizeBonds(fragment.asQueryMolecule(), AromaticityOptions());
        }
        EXPECT_EQ(c.necessary, AromaticityMatcher::isNecessary(*query));
    }
}

TEST(AromaticityMatcherTest, MatchReportsMappingsThatDoNotFitTheGraphs)
{
    auto target = aromaticTarget("c1ccccc1");
    auto query = smartsQuery("[#6]1=[#6]~[#6]~[#6]=[#6]~[#6]~1");
    AromaticityMatcher matcher(*query, *target, AromaticityOptions());
    // With just bond 0 fixed as aromatic, the check concerns the single query bond between atoms 0
    // and 1.
    matcher.fixQueryBondState(0, true);

    struct Case
    {
        const char* name;
        std::vector<int> queryMapping;
        std::vector<int> targetMapping;
        const char* error;
    };
    // In the first row query atoms 0 and 1 go to target atoms 0 and 2, which are not neighbours in
    // the ring. In the second the forward mapping is sound, but target atoms 0 and 1 both lead
    // back to query atom 0, and no bond joins an atom to itself.
    const Case cases[] = {
        {"mapped query bond without target bond", {0, 2, 1, 3, 4, 5}, {0, 2, 1, 3, 4, 5},
         "AromaticityMatcher: (AromaticityMatcher::match) target edge wasn't found"},
        {"target atoms mapped back onto one query atom", {0, 1, 2, 3, 4, 5}, {0, 0, 2, 3, 4, 5},
         "AromaticityMatcher: (AromaticityMatcher::match) query edge wasn't found"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.error, messageOf([&] { matcher.match(c.queryMapping.data(), c.targetMapping.data()); }));
    }

    // No bond fixed aromatic: nothing to check, whatever the mappings.
    matcher.releaseBondsAtAtom(0);
    // This is the mapping that raised the error in the first row. With bond 0 released it is no
    // longer looked at, and match() succeeds.
    const std::vector<int> broken = {0, 2, 1, 3, 4, 5};
    EXPECT_TRUE(matcher.match(broken.data(), broken.data()));
}

TEST(AromaticityMatcherTest, ChecksQueryTargetsThroughTheirSureAromaticBonds)
{
    // A query can itself be the target (query against query); its fragment is a query too.
    struct Case
    {
        const char* name;
        const char* query;
        bool matched;
    };
    const Case cases[] = {
        {"alternating demands", "[#6]1=[#6]-[#6]=[#6]-[#6]~[#6]~1", true},
        {"doubles on opposite bonds", "[#6]1=[#6]~[#6]~[#6]=[#6]~[#6]~1", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The explicit aromatic bonds leave the target no other order, which is what makes them
        // usable as aromatic bonds although the target is itself a query.
        auto target = smartsQuery("[c]1:[c]:[c]:[c]:[c]:[c]:1");
        auto query = smartsQuery(c.query);
        AromaticityMatcher matcher(*query, *target, AromaticityOptions());
        // The states are fixed by hand as no search runs. Doubles on bonds 0 and 2 then fit one
        // Kekule structure, while doubles on 0 and 3 would need both.
        for (int bond = 0; bond < 6; bond++)
            matcher.fixQueryBondState(bond, true);
        const std::vector<int> identity = {0, 1, 2, 3, 4, 5};
        EXPECT_EQ(c.matched, matcher.match(identity.data(), identity.data()));
    }
}
