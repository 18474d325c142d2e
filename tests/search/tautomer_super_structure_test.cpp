// Tautomer super-structure: which candidate bonds ring-chain tautomerism adds, and how the
// added bonds answer order, topology and subgraph-type questions.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "fingerprint_test_support.h"
#include "search/tautomer_super_structure.h"

using namespace velmor;
using namespace fingerprint_test_support;

namespace
{
    // Pairs come in edge iteration order and as getEdge gives them, so expected lists depend on
    // both: {5, 0} and {0, 5} do not compare equal.
    std::vector<std::pair<int, int>> addedBonds(TautomerSuperStructure& tss)
    {
        std::vector<std::pair<int, int>> added;
        for (int e = tss.edgeBegin(); e != tss.edgeEnd(); e = tss.edgeNext(e))
            if (tss.isZeroedBond(e))
                added.emplace_back(tss.getEdge(e).beg, tss.getEdge(e).end);
        return added;
    }

    // Same walk as addedBonds, but keeps the edge indices that the bond queries and
    // getSubgraphType take.
    std::vector<int> zeroedEdges(TautomerSuperStructure& tss)
    {
        std::vector<int> edges;
        for (int e = tss.edgeBegin(); e != tss.edgeEnd(); e = tss.edgeNext(e))
            if (tss.isZeroedBond(e))
                edges.push_back(e);
        return edges;
    }

    Array<int> arrayOf(const std::vector<int>& values)
    {
        Array<int> array;
        for (int v : values)
            array.push(v);
        return array;
    }
}

TEST(TautomerSuperStructure, AddsBondsAtDistanceFourOrFiveAlongAcceptedPaths)
{
    struct Case
    {
        const char* smiles;
        std::vector<std::pair<int, int>> added;
    };
    // Atoms are numbered in SMILES order. In OCCCCC=O the hydroxyl oxygen 0 and carbonyl carbon 5
    // are five bonds apart, giving {5, 0}; OCCC=O (three apart) and OCCCCCC=O (six) get nothing.
    // In O=CCCc1ccccn1 the ring nitrogen 9 is four bonds from carbon 1. Distance alone is not
    // enough: OC1CCC(=O)CC1 has its pair four bonds apart and still expects none.
    const Case cases[] = {
        {"OCCCCC=O", {{5, 0}}},
        {"OCCCC=O", {{4, 0}}},
        {"NCCCC=O", {{4, 0}}},
        {"OCCC=O", {}},
        {"OCCCCCC=O", {}},
        {"O=CCCCC=O", {}},
        {"CCCCCC", {}},
        {"OCC=CC=O", {{4, 0}}},
        {"OC=CC=CC=O", {}},
        {"OCC#CC=O", {}},
        {"OC1CCC(=O)CC1", {}},
        {"OCC1CC1C=O", {{5, 0}}},
        {"O=CCCc1ccccn1", {{1, 9}}},
        {"OCCCC(=O)CCCO", {{4, 0}, {4, 9}}},
    };
    for (const Case& c : cases)
    {
        auto mol = molecule(c.smiles);
        TautomerSuperStructure tss(*mol);
        EXPECT_EQ(addedBonds(tss), c.added) << c.smiles;
        // Shows that every source bond was copied too; the list above sees only the zeroed ones.
        EXPECT_EQ(tss.edgeCount(), mol->edgeCount() + static_cast<int>(c.added.size())) << c.smiles;
    }
}

TEST(TautomerSuperStructure, AddedBondsHaveNoOrderAndMayBeAbsentOrSingle)
{
    auto mol = molecule("OCCCC=O");
    TautomerSuperStructure tss(*mol);
    const std::vector<int> added = zeroedEdges(tss);
    // An ASSERT, so the test stops before added[0] is read from an empty vector.
    ASSERT_EQ(added.size(), 1u);
    const int e = added[0];
    struct Case
    {
        int order;
        bool possible;
    };
    // Order 0 stands for the bond being absent, which is why both 0 and 1 are possible while the
    // definite order below is -1.
    const Case cases[] = {{0, true}, {1, true}, {2, false}, {3, false}, {4, false}};
    for (const Case& c : cases)
        EXPECT_EQ(tss.possibleBondOrder(e, c.order), c.possible) << c.order;
    EXPECT_EQ(tss.getBondOrder(e), -1);
    EXPECT_EQ(tss.getBondTopology(e), -1);
    EXPECT_EQ(tss.bondCode(e), -1);
    // Copied bonds keep their own answers.
    EXPECT_EQ(tss.getBondOrder(tss.findEdgeIndex(4, 5)), 2);
    // Atoms 4 and 5 are the C=O pair, so this edge keeps its double order, which an added bond
    // would refuse.
    EXPECT_TRUE(tss.possibleBondOrder(tss.findEdgeIndex(4, 5), 2));
    EXPECT_FALSE(tss.isZeroedBond(tss.findEdgeIndex(0, 1)));
}

TEST(TautomerSuperStructure, SubgraphTypeTellsHowAddedBondsMeet)
{
    struct Case
    {
        const char* smiles;
        std::vector<int> pick; // positions in the list of added bonds
        std::vector<int> copied; // copied bonds joined to the list, by their ends
        int type;
    };
    // Type 2 means no added bond in the list, 1 means added bonds that share no atom, 0 means two
    // that meet. In OCCCC(=O)CCCO the bonds {4, 0} and {4, 9} share atom 4, hence 0 for both
    // together; in the two-molecule row they lie in separate components, hence 1.
    const Case cases[] = {
        {"OCCCC(=O)CCCO", {}, {}, 2},
        {"OCCCC(=O)CCCO", {0}, {}, 1},
        {"OCCCC(=O)CCCO", {1}, {}, 1},
        {"OCCCC(=O)CCCO", {0, 1}, {}, 0},
        {"OCCCC=O.OCCCC=O", {0, 1}, {}, 1},
        {"CCCCCC", {}, {0, 1}, 2},
    };
    for (const Case& c : cases)
    {
        auto mol = molecule(c.smiles);
        TautomerSuperStructure tss(*mol);
        const std::vector<int> added = zeroedEdges(tss);
        std::vector<int> edges;
        // at() throws if fewer bonds were added than the row expects, instead of reading past the
        // end.
        for (int p : c.pick)
            edges.push_back(added.at(p));
        // Used directly as edge indices, whereas the numbers in pick go through the added list
        // first.
        for (int e : c.copied)
            edges.push_back(e);
        EXPECT_EQ(tss.getSubgraphType(Array<int>(), arrayOf(edges)), c.type) << c.smiles;
    }
}

TEST(TautomerSuperStructure, CopyIsCompactedAndMapsBothWays)
{
    auto mol = molecule("C.OCCCC=O");
    // Leaves a gap at source index 0, so source atoms 1..6 must become 0..5 in the copy. The added
    // bond {4, 0} below is in the copy's numbering; in the source it joins atoms 5 and 1.
    mol->removeAtom(0);
    TautomerSuperStructure tss(*mol);
    EXPECT_EQ(addedBonds(tss), (std::vector<std::pair<int, int>>{{4, 0}}));
    const Array<int>& inv = tss.getInvMapping();
    ASSERT_EQ(inv.size(), 6);
    for (int k = 0; k < 6; k++)
    {
        EXPECT_EQ(inv[k], k + 1);
        EXPECT_EQ(tss.getMapping()[k + 1], k);
    }
}

TEST(TautomerSuperStructure, HydrogenCountsAreKeptFromTheSource)
{
    struct Case
    {
        const char* smiles;
        std::vector<int> totalH;
    };
    // An added bond must not cost its ends a hydrogen: oxygen 0 keeps 1 and carbon 4 keeps 1
    // although {4, 0} joins them.
    const Case cases[] = {
        {"OCCCC=O", {1, 2, 2, 2, 1, 0}},
        {"[NH4+].*", {4, 0}},
    };
    for (const Case& c : cases)
    {
        auto mol = molecule(c.smiles);
        TautomerSuperStructure tss(*mol);
        for (int a = 0; a < static_cast<int>(c.totalH.size()); a++)
            EXPECT_EQ(tss.getAtomTotalH(a), c.totalH[a]) << c.smiles << " atom " << a;
    }
}

TEST(TautomerSuperStructure, RefusesToBeCleared)
{
    auto mol = molecule("OCCCC=O");
    TautomerSuperStructure tss(*mol);
    try
    {
        tss.clear();
        // Reached only if clear() returns; FAIL() then leaves the test function, so the check
        // after the handler is skipped.
        FAIL() << "clear() did not throw";
    }
    catch (const Exception& e)
    {
        EXPECT_STREQ(e.message(), "clear(): not supported");
    }
    // The refused call must leave the copied atoms in place.
    EXPECT_EQ(tss.vertexCount(), 6);
}
