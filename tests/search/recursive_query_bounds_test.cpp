// A query atom of many recursive pieces, each a one-atom query molecule of its own as the
// SMARTS reader makes them: the heap they hold is counted against the call's memory bound
// (so a call over the bound is refused before the backend holds much more than the bound),
// and copying or optimizing the atom stops at a fired cancellation handler.
#include <gtest/gtest.h>

#include <malloc.h>

#include <functional>
#include <memory>
#include <string>

#include "base/array_memory.h"
#include "base/cancellation_handler.h"
#include "search/query_molecule.h"

#include "../base/always_cancelled.h"

using namespace velmor;

namespace
{
    using QAtom = QueryMolecule::Atom;

    size_t heapInUse()
    {
        const struct mallinfo2 info = mallinfo2();
        return info.uordblks + info.hblkhd;
    }

    // One atom: C and $(C) and $(C) ... with the given number of pieces.
    void buildRecursiveAtom(QueryMolecule& query, int pieces)
    {
        std::unique_ptr<QAtom> tree = std::make_unique<QAtom>(QueryMolecule::OP_ATOM_ELEMENT, 6);
        for (int i = 0; i < pieces; i++)
        {
            auto fragment = std::make_unique<QueryMolecule>();
            fragment->addAtom(std::make_unique<QAtom>(QueryMolecule::OP_ATOM_ELEMENT, 6));
            fragment->fragment_smarts.readString("C", true);
            tree = QAtom::und(std::move(tree), std::make_unique<QAtom>(QueryMolecule::OP_ATOM_FRAGMENT,
                                                                        std::move(fragment)));
        }
        query.addAtom(std::move(tree));
    }
}

TEST(RecursiveQueryBounds, PiecesCountWhatTheHeapHoldsForThem)
{
    constexpr int PIECES = 20000;
    const size_t heapBefore = heapInUse();
    const int64_t countedBefore = ArrayMemory::held();
    {
        QueryMolecule query;
        buildRecursiveAtom(query, PIECES);
        const double heap = static_cast<double>(heapInUse() - heapBefore);
        const double counted = static_cast<double>(ArrayMemory::held() - countedBefore);
        // The bound refuses a call by what is counted: what the heap holds beyond that
        // is what the backend may grow past the bound.
        EXPECT_LE(heap, 1.2 * counted) << "heap " << heap << " bytes, counted " << counted;
    }
    EXPECT_EQ(ArrayMemory::held(), countedBefore);
}

TEST(RecursiveQueryBounds, CopyAndOptimizationStopAtAFiredHandler)
{
    struct Case
    {
        const char* name;
        std::function<void(QueryMolecule&)> operation;
        const char* expected;
    };
    const Case cases[] = {
        {"copy", [](QueryMolecule& query) { QueryMolecule copy; copy.clone(query, nullptr, nullptr, 0); },
         "query atom: copying the query has been cancelled: stop now"},
        {"optimization", [](QueryMolecule& query) { query.optimize(); },
         "molecule: optimizing the query has been cancelled: stop now"},
    };
    for (const Case& c : cases)
    {
        QueryMolecule query;
        buildRecursiveAtom(query, 5000);
        resetCancellationHandler(std::make_shared<test_support::AlwaysCancelled>("stop now"));
        std::string error = "(no error)";
        try
        {
            c.operation(query);
        }
        catch (const Exception& e)
        {
            error = e.message();
        }
        resetCancellationHandler(nullptr);
        EXPECT_EQ(error, c.expected) << c.name;
    }
}
