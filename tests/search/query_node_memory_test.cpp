// The nodes of query constraint trees count against the call's memory bound while they
// live: a query of millions of atoms holds several heap nodes per atom outside any Array.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/array_memory.h"
#include "base/container_errors.h"
#include "search/query_molecule.h"

using namespace velmor;

TEST(QueryNodeMemoryTest, NodesCountWhileTheyLive)
{
    const int64_t before = ArrayMemory::held();
    {
        auto tree = QueryMolecule::Atom::und(std::make_unique<QueryMolecule::Atom>(QueryMolecule::OP_ATOM_ELEMENT, 6),
                                             std::make_unique<QueryMolecule::Atom>(QueryMolecule::OP_ATOM_CHARGE, 0));
        auto bond = std::make_unique<QueryMolecule::Bond>(QueryMolecule::OP_BOND_ORDER, 1);
        EXPECT_GE(ArrayMemory::held() - before, 3 * static_cast<int64_t>(sizeof(QueryMolecule::Bond)));
    }
    EXPECT_EQ(ArrayMemory::held(), before);
}

TEST(QueryNodeMemoryTest, NodesPastTheBoundAreRefused)
{
    constexpr int64_t MB = 1 << 20;
    ScopedArrayMemoryLimit limit(ArrayMemory::held() + MB);
    std::vector<std::unique_ptr<QueryMolecule::Atom>> nodes;
    std::string message = "(no error)";
    try
    {
        // Far more nodes than a megabyte holds.
        for (int i = 0; i < 1000000; i++)
            nodes.push_back(std::make_unique<QueryMolecule::Atom>(QueryMolecule::OP_ATOM_ELEMENT, 6));
    }
    catch (const ArrayError& e)
    {
        message = e.what();
    }
    EXPECT_NE(message.find("past its limit of 1 MB"), std::string::npos) << message;
    EXPECT_LT(nodes.size(), 1000000u);
}
