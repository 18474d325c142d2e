// Atom neighbourhood counters: the counts of targets and queries, the pruning test and the
// query atom order built from them.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "substructure_test_support.h"

using namespace velmor;
using namespace substructure_test;

namespace
{
    using Counters = MoleculeAtomNeighbourhoodCounters;
}

TEST(NeighbourhoodCounters, CountsAtomsAndTheirNeighbours)
{
    struct Case
    {
        const char* smiles;
        int read; // 0 target, 1 SMILES query, 2 SMARTS query
        int atom;
        std::vector<int> counts; // all 14, or empty for an atom outside the counts
    };
    const Case cases[] = {
        // aromatic target bonds count 3 each, aromatic query bonds 1
        {"c1ccccc1", 0, 0, {1, 0, 0, 0, 2, 0, 6, 2, 0, 0, 0, 4, 0, 12}},
        {"c1ccccc1", 1, 0, {1, 0, 0, 0, 2, 0, 2, 2, 0, 0, 0, 4, 0, 4}},
        {"CC(=O)N", 0, 1, {1, 0, 0, 0, 0, 1, 4, 1, 0, 1, 1, 0, 0, 4}},
        {"CC(=O)N", 0, 2, {0, 0, 0, 1, 0, 0, 2, 1, 0, 0, 0, 0, 1, 4}},
        {"CS(=O)(=O)Cl", 0, 1, {0, 1, 0, 0, 0, 1, 6, 1, 1, 0, 2, 0, 0, 6}},
        // hydrogens are neither counted nor neighbours
        {"[H]C([H])([H])O", 0, 1, {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 1}},
        {"[H]C([H])([H])O", 0, 0, {}},
        // a query atom that may be hydrogen is left out
        {"[#1,#6]C", 2, 1, {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"[#1,#6]C", 2, 0, {}},
        // an element that is not fixed sets none of the element counts
        {"*C", 1, 0, {0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.smiles) + (c.read != 0 ? " as query" : " as target"));
        Counters counters;
        std::unique_ptr<QueryMolecule> query;
        std::unique_ptr<Molecule> target;
        if (c.read != 0)
        {
            query = loadQuery(c.smiles, c.read == 2);
            counters.calculate(*query);
        }
        else
        {
            target = loadTarget(c.smiles);
            counters.calculate(*target);
        }
        if (c.counts.empty())
        {
            EXPECT_FALSE(counters.counted(c.atom));
            continue;
        }
        ASSERT_TRUE(counters.counted(c.atom));
        const int* counts = counters.record(c.atom).counts;
        EXPECT_EQ(std::vector<int>(counts, counts + Counters::COUNTS), c.counts);
    }
}

TEST(NeighbourhoodCounters, PrunesOnlyPairsThatCannotMatch)
{
    struct Case
    {
        const char* query;
        bool smarts;
        int queryAtom;
        const char* target;
        int targetAtom;
        bool useBondOrders;
        bool allowed;
    };
    const Case cases[] = {
        {"c1ccccc1", false, 0, "c1ccccc1", 0, true, true},
        {"C=O", false, 0, "CO", 0, true, false},
        {"C=O", false, 0, "CO", 0, false, true},
        {"CN", false, 0, "CO", 0, true, false},
        {"CC(C)C", false, 1, "CCCC", 1, true, false},
        {"CC(C)C", false, 1, "CC(C)(C)C", 1, true, true},
        {"N", false, 0, "C", 0, true, false},
        // atoms outside the counts are never pruned
        {"[H]C", false, 0, "C", 0, true, true},
        {"[#1,#6]C", true, 0, "O", 0, true, true},
        {"C", false, 5, "C", 0, true, true},
        {"C", false, 0, "C", 7, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.query) + " on " + c.target);
        auto query = loadQuery(c.query, c.smarts);
        auto target = loadTarget(c.target);
        Counters qc;
        Counters tc;
        qc.calculate(*query);
        tc.calculate(*target);
        EXPECT_EQ(qc.testSubstructure(tc, c.queryAtom, c.targetAtom, c.useBondOrders), c.allowed);
    }
}

TEST(NeighbourhoodCounters, OrdersSelectiveAtomsFirstAndKeepsTheWalkConnected)
{
    struct Case
    {
        const char* smiles;
        std::vector<int> order;
    };
    const Case cases[] = {
        {"CCCO", {3, 2, 1, 0}},
        {"CCN(C)C", {2, 1, 3, 4, 0}},
        // two fragments: one after the other, each started by its best atom
        {"CC.NC", {2, 3, 0, 1}},
        {"c1ccncc1C", {3, 4, 2, 5, 0, 1, 6}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.smiles);
        auto query = loadQuery(c.smiles, false);
        Counters counters;
        counters.calculate(*query);
        Array<int> order;
        counters.makeTranspositionForSubstructure(*query, order);
        EXPECT_EQ(std::vector<int>(order.ptr(), order.ptr() + order.size()), c.order);
    }
    QueryMolecule empty;
    Counters counters;
    counters.calculate(empty);
    Array<int> order;
    counters.makeTranspositionForSubstructure(empty, order);
    EXPECT_EQ(order.size(), 0);
}
