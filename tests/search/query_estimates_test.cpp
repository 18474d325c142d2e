// Hydrogen and connectivity estimates of query atoms.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "query_tree_text.h"

using namespace velmor;
using namespace query_tree_text;

namespace
{
    // beg and end are positions in Query::atoms. They match the molecule's atom indices because
    // build adds the atoms in list order to an empty molecule.
    struct BondLine
    {
        int beg;
        int end;
        const char* tree;
    };

    // A molecule written as plain data, so that a table row can hold it in nested braces. The
    // braces fill the members in declaration order, so reordering the members would change what
    // existing rows mean. Trailing members may be left out and keep their defaults: {{"el6"}} is
    // one atom with no bonds, format 0 and no attachment points.
    struct Query
    {
        std::vector<const char*> atoms = {};
        std::vector<BondLine> bonds = {};
        // Decides how an or(ord1,ord4) bond is counted. Rows that pass 7 expect it to follow the
        // atom's arom leaf, so two such bonds give 2 for arom2 and 3 for arom1. With the default 0
        // the same kind of bond is expected to give -1.
        int sourceFormat = 0;
        // Each entry puts one attachment point on that atom. A lone el6 with one entry is expected
        // to have connectivity 1 although it has no bond.
        std::vector<int> attachmentAtoms = {};
    };

    // Atoms go in first because bonds and attachment points refer to them by index. The caller
    // owns the result.
    std::unique_ptr<QueryMolecule> build(const Query& layout)
    {
        auto query = std::make_unique<QueryMolecule>();
        query->sourceFormat = layout.sourceFormat;
        for (const char* tree : layout.atoms)
            query->addAtom(atom(tree));
        for (const BondLine& b : layout.bonds)
            query->addBond(b.beg, b.end, bond(b.tree));
        for (int a : layout.attachmentAtoms)
            query->addAttachmentPoint(1, a);
        return query;
    }

    using Estimate = std::function<int(QueryMolecule&)>;

    // These estimates all ask about atom 0, so a row must list the atom under test first and its
    // neighbours after it.
    const Estimate CONNECTIVITY = [](QueryMolecule& q) { return q._calcAtomConnectivity(0); };
    const Estimate MAX_H = [](QueryMolecule& q) { return q.getAtomMaxH(0); };
    const Estimate MIN_H = [](QueryMolecule& q) { return q.getAtomMinH(0); };
    const Estimate TOTAL_H = [](QueryMolecule& q) { return q.getAtomTotalH(0); };
    const Estimate IMPLICIT_H = [](QueryMolecule& q) { return q.getImplicitH(0, false); };
    const Estimate CONNECTED_H = [](QueryMolecule& q) { return q.getAtomConnectedH(0); };
    const Estimate EXTERNAL = [](QueryMolecule& q) { return q.getAtomMaxExteralConnectivity(0); };

    // The connectivity is handed in instead of being computed from bonds, so these rows need only
    // one atom. It is captured by value, which keeps the returned function valid after this call
    // ends; -1 stands for an unknown connectivity.
    Estimate maxImplicitHFor(int connectivity)
    {
        return [connectivity](QueryMolecule& q) { return q.calcAtomMaxH(0, connectivity); };
    }

    struct Case
    {
        const char* name;
        Query query;
        Estimate estimate;
        // In these rows -1 means that the query fixes no answer, which is different from an answer
        // of 0.
        int expected;
    };

    // Most hydrogen results are a valence less what is already used. and(el6,bos2) with
    // connectivity 1 leaves 2 - 1 = 1, and and(el7,ch0..1) gives 3 because charged nitrogen can
    // have valence 4. A "none" neighbour may itself be a hydrogen, so MAX_H of el6 with one such
    // single bond is 3 implicit + 1 neighbour = 4. For EXTERNAL, and(el6,th2) with one single bond
    // leaves 4 - 1 - 2 = 1.
    const Case CASES[] = {
        // connectivity
        {"OneAromaticBondCountsTwo", {{"el6", "el6"}, {{0, 1, "ord4"}}}, CONNECTIVITY, 2},
        {"TwoAromaticBondsCountThree", {{"el6", "el6", "el6"}, {{0, 1, "ord4"}, {0, 2, "ord4"}}}, CONNECTIVITY, 3},
        {"ThreeAromaticBondsCountFive",
         {{"el6", "el6", "el6", "el6"}, {{0, 1, "ord4"}, {0, 2, "ord4"}, {0, 3, "ord4"}}},
         CONNECTIVITY,
         5},
        {"PlainOrdersAddUp", {{"el6", "el6", "el8"}, {{0, 1, "ord1"}, {0, 2, "ord2"}}}, CONNECTIVITY, 3},
        {"SmartsAliphaticAtomTakesSingleOrAromaticAsSingle",
         {{"and(el6,arom2)", "el6", "el6"}, {{0, 1, "or(ord1,ord4)"}, {0, 2, "or(ord1,ord4)"}}, 7},
         CONNECTIVITY,
         2},
        {"SmartsAromaticAtomTakesSingleOrAromaticAsAromatic",
         {{"and(el6,arom1)", "el6", "el6"}, {{0, 1, "or(ord1,ord4)"}, {0, 2, "or(ord1,ord4)"}}, 7},
         CONNECTIVITY,
         3},
        {"SingleOrAromaticWithUnknownAromaticityIsUnknown",
         {{"el6", "el6", "el6"}, {{0, 1, "or(ord1,ord4)"}, {0, 2, "or(ord1,ord4)"}}, 7},
         CONNECTIVITY,
         -1},
        {"SingleOrAromaticOutsideSmartsIsUnknown",
         {{"and(el6,arom2)", "el6"}, {{0, 1, "or(ord1,ord4)"}}},
         CONNECTIVITY,
         -1},
        {"SingleOrDoubleIsUnknown",
         {{"el6", "el6"}, {{0, 1, "and(not(ord4),or(ord1,ord2))"}}},
         CONNECTIVITY,
         -1},
        {"AttachmentPointCounts", {{"el6"}, {}, 0, {0}}, CONNECTIVITY, 1},

        // maximum implicit hydrogens
        {"NeutralCarbonWithFourBondsHasNone", {{"el6"}}, maxImplicitHFor(4), 0},
        {"NeutralCarbonWithTwoBondsHasTwo", {{"el6"}}, maxImplicitHFor(2), 2},
        {"UnknownConnectivityGivesNoBound", {{"el6"}}, maxImplicitHFor(-1), -1},
        {"NoElementNoValenceGivesNoBound", {{"ch1"}}, maxImplicitHFor(1), -1},
        {"ExplicitValenceWithoutElement", {{"bos3"}}, maxImplicitHFor(1), 2},
        {"ExplicitValenceWithElement", {{"and(el6,bos2)"}}, maxImplicitHFor(1), 1},
        {"AllowedChargeRaisesTheBound", {{"and(el7,ch0..1)"}}, maxImplicitHFor(1), 3},

        // most and least hydrogens
        {"MaxHCountsPossibleHydrogenNeighbours", {{"el6", "none"}, {{0, 1, "ord1"}}}, MAX_H, 4},
        {"MaxHOfCarbonWithOneBond", {{"el6", "el8"}, {{0, 1, "ord1"}}}, MAX_H, 3},
        {"MaxHWithUnknownBondIsNoBound", {{"el6", "el8"}, {{0, 1, "and(not(ord4),or(ord1,ord2))"}}}, MAX_H, -1},
        {"TotalHLeafFixesMaxH", {{"and(el6,th2)", "el8"}, {{0, 1, "and(not(ord4),or(ord1,ord2))"}}}, MAX_H, 2},
        {"TotalHLeafFixesMinH", {{"and(el6,th2)"}}, MIN_H, 2},
        {"TotalHLeafFixesTotalH", {{"and(el6,th2)"}}, TOTAL_H, 2},
        {"ExplicitHydrogensAreTheLeastHydrogens",
         {{"el6", "el1", "el1", "el8"}, {{0, 1, "ord1"}, {0, 2, "ord1"}, {0, 3, "ord1"}}},
         MIN_H,
         2},
        {"OpenHydrogenCountIsNoTotal", {{"el6"}}, TOTAL_H, -1},
        {"UnconstrainedNeighbourMayBeHydrogen", {{"el6", "none", "el8"}, {{0, 1, "ord1"}, {0, 2, "ord1"}}},
         CONNECTED_H, 1},

        // implicit hydrogens
        {"ImplicitHLeafOneOrMoreGivesOne", {{"and(el6,ih1..100)"}}, IMPLICIT_H, 1},
        {"ImplicitHFromValence", {{"el6", "el6"}, {{0, 1, "ord1"}}}, IMPLICIT_H, 3},
        {"ImplicitHFromTotalHLessConnectedH", {{"and(el6,th1)", "none"}, {{0, 1, "ord1"}}}, IMPLICIT_H, 0},
        {"ImplicitHCappedByExplicitValence", {{"and(el6,bos2)", "el6"}, {{0, 1, "ord1"}}}, IMPLICIT_H, 1},
        {"ImplicitHOfUnclassifiableAtomIsZero", {{"and(el6,not(ch1))"}}, IMPLICIT_H, 0},
        {"ImplicitHWithUnknownConnectivityIsZero",
         {{"el6", "el6"}, {{0, 1, "and(not(ord4),or(ord1,ord2))"}}},
         IMPLICIT_H,
         0},

        // free connections
        {"CarbonWithOneBondTakesThreeMore", {{"el6", "el6"}, {{0, 1, "ord1"}}}, EXTERNAL, 3},
        {"StatedHydrogensTakeConnections", {{"and(el6,th2)", "el6"}, {{0, 1, "ord1"}}}, EXTERNAL, 1},
        {"UnknownElementHasNoFreeConnections", {{"or(el6,el7)"}}, EXTERNAL, -1},
    };

    TEST(QueryEstimatesTest, Cases)
    {
        for (const Case& c : CASES)
        {
            // Names the row in a failure message, since all rows share the one EXPECT_EQ below.
            SCOPED_TRACE(c.name);
            auto query = build(c.query);
            EXPECT_EQ(c.estimate(*query), c.expected);
        }
    }

    // Cached estimates follow every edit that changes what they are computed from.
    TEST(QueryEstimatesTest, EditsRefreshCachedEstimates)
    {
        // The reads before the first edit matter: they fill the caches, so that a later wrong
        // value would reveal an estimate that was not refreshed.
        auto query = build({{"el6", "el6", "none"}, {}});
        EXPECT_EQ(query->getAtomMaxH(0), 4);
        EXPECT_EQ(query->getImplicitH(0, false), 4);

        const int added = query->addBond(0, 1, bond("ord1"));
        EXPECT_EQ(query->getAtomMaxH(0), 3);
        EXPECT_EQ(query->getImplicitH(0, false), 3);

        // Taking the bond away must undo its effect on atom 0, so both estimates go back from 3 to
        // 4.
        query->removeBond(added);
        EXPECT_EQ(query->getAtomMaxH(0), 4);
        EXPECT_EQ(query->getImplicitH(0, false), 4);

        query->addBond(0, 2, bond("ord1"));
        EXPECT_EQ(query->getAtomMaxH(0), 4); // three implicit and the neighbour that may be H
        // The edit is on atom 2 but the estimate belongs to atom 0, so refreshing must reach the
        // neighbours of a changed atom. Oxygen cannot be a hydrogen, which takes the bound from 4
        // down to 3.
        query->resetAtom(2, atom("el8"));
        EXPECT_EQ(query->getAtomMaxH(0), 3);

        // The stated valence 2 replaces carbon's usual 4; less the one single bond to atom 2, that
        // leaves 1.
        query->setExplicitValence(0, 2);
        EXPECT_EQ(query->getImplicitH(0, false), 1);
    }

    // The new atom takes index 0 again, so a cache entry that survived clear() would answer 2 for
    // an atom without a th leaf.
    TEST(QueryEstimatesTest, ClearForgetsCachedEstimates)
    {
        auto query = build({{"and(el6,th2)"}, {}});
        EXPECT_EQ(query->getAtomMinH(0), 2);
        EXPECT_EQ(query->getAtomMaxH(0), 2);
        query->clear();
        query->addAtom(atom("el6"));
        EXPECT_EQ(query->getAtomMinH(0), 0);
        EXPECT_EQ(query->getAtomMaxH(0), 4);
    }

    // The ih leaf is found even below a not, and only its value changes; the negation stays. An
    // atom without such a leaf is left as it was: el6 does not gain an ih3.
    TEST(QueryEstimatesTest, SetImplicitHUpdatesItsLeafOnly)
    {
        auto query = build({{"and(el6,not(ih2))", "el6"}, {}});
        query->setImplicitH(0, 3);
        EXPECT_EQ(dump(query->getAtom(0)), "and(el6,not(ih3))");
        query->setImplicitH(1, 3);
        EXPECT_EQ(dump(query->getAtom(1)), "el6");
    }
}
