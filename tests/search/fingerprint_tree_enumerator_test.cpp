// The tree enumerator hands every subtree over once, whatever the trees that share a hash
// computation or a count, and a run on an enumerator that ran before (also one that was
// cancelled half-way) hands over what a fresh one does.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <numeric>
#include <vector>

#include "base/cancellation_handler.h"
#include "fingerprint_test_support.h"
#include "graph/filter.h"
#include "search/molecule_fingerprint_tree_enumerator.h"

using namespace velmor;
using namespace fingerprint_test_support;

namespace
{
    typedef std::array<unsigned, 5> Key; // the four hashes and the shape
    typedef std::map<Key, int> Tally;    // trees per kind

    // Per-atom and per-bond codes from the element, charge and bond order.
    struct Codes
    {
        std::vector<int> atoms;
        std::vector<int> bonds;
        std::vector<int> charges;
        std::vector<char> atomDefinite;
        std::vector<char> bondDefinite;

        explicit Codes(Molecule& mol)
        {
            for (int v = 0; v < mol.vertexEnd(); v++)
            {
                atoms.push_back(mol.getAtomNumber(v) * 31 + mol.getAtomCharge(v));
                charges.push_back(mol.getAtomCharge(v));
                atomDefinite.push_back(1);
            }
            for (int e = 0; e < mol.edgeEnd(); e++)
            {
                bonds.push_back(mol.getBondOrder(e));
                bondDefinite.push_back(1);
            }
        }
        MoleculeFingerprintTreeEnumerator::Tables tables() const
        {
            return {atoms.data(), bonds.data(), charges.data(), atomDefinite.data(), bondDefinite.data(), nullptr};
        }
    };

    void collect(void* context, const MoleculeFingerprintTreeEnumerator::Fragment* fragments, int count)
    {
        Tally& tally = *static_cast<Tally*>(context);
        for (int i = 0; i < count; i++)
        {
            const auto& f = fragments[i];
            tally[Key{f.hash[0], f.hash[1], f.hash[2], f.hash[3], f.shape}] += f.count;
        }
    }

    Tally run(MoleculeFingerprintTreeEnumerator& trees, Molecule& mol, int maxVertices,
              CancellationHandler* cancellation = nullptr, bool* finished = nullptr)
    {
        Codes codes(mol);
        Filter filter;
        filter.initAll(mol.vertexEnd());
        Tally tally;
        const bool done = trees.process(mol, filter, codes.tables(), maxVertices, collect, &tally, cancellation);
        if (finished != nullptr)
            *finished = done;
        return tally;
    }

    int total(const Tally& tally)
    {
        return std::accumulate(tally.begin(), tally.end(), 0,
                               [](int sum, const Tally::value_type& kind) { return sum + kind.second; });
    }

    // The subtrees of at most maxVertices atoms, by trying every small set of bonds: a set of
    // m bonds without a cycle that touches m + 1 atoms is one tree.
    int bruteForceTrees(Molecule& mol, int maxVertices)
    {
        std::vector<int> edges;
        for (int e = mol.edgeBegin(); e != mol.edgeEnd(); e = mol.edgeNext(e))
            edges.push_back(e);
        int trees = maxVertices >= 1 ? mol.vertexCount() : 0;
        std::vector<int> chosen;
        auto findRoot = [](std::vector<int>& parent, int v) {
            while (parent[v] != v)
                v = parent[v] = parent[parent[v]];
            return v;
        };
        // Depth-first over the bond sets in increasing order of bond position.
        struct Frame
        {
            int next;
        };
        std::vector<Frame> stack{{0}};
        while (!stack.empty())
        {
            Frame& top = stack.back();
            if (top.next == static_cast<int>(edges.size()) || static_cast<int>(chosen.size()) >= maxVertices - 1)
            {
                stack.pop_back();
                if (!chosen.empty())
                    chosen.pop_back();
                continue;
            }
            chosen.push_back(edges[top.next++]);
            std::vector<int> parent(mol.vertexEnd());
            std::iota(parent.begin(), parent.end(), 0);
            std::vector<bool> touched(mol.vertexEnd(), false);
            bool acyclic = true;
            int atoms = 0;
            for (int e : chosen)
            {
                const Edge& edge = mol.getEdge(e);
                for (int v : {edge.beg, edge.end})
                    if (!touched[v])
                    {
                        touched[v] = true;
                        atoms++;
                    }
                const int a = findRoot(parent, edge.beg);
                const int b = findRoot(parent, edge.end);
                if (a == b)
                    acyclic = false;
                parent[a] = b;
            }
            if (acyclic && atoms == static_cast<int>(chosen.size()) + 1)
                trees++;
            stack.push_back({top.next});
        }
        return trees;
    }

    // Cancels once it has been polled a given number of times.
    class CountdownHandler : public CancellationHandler
    {
    public:
        explicit CountdownHandler(int polls) : _polls(polls)
        {
        }
        bool isCancelled() override
        {
            return --_polls < 0;
        }
        const char* cancelledRequestMessage() override
        {
            return "cancelled";
        }

    private:
        int _polls;
    };

    struct Case
    {
        const char* smiles;
        int maxVertices;
    };

    // Alike leaves on one atom (tert-butyl, CF3, sulfonyl), rings, charges, and chains long
    // enough for trees of the largest size and the size below it.
    const Case CASES[] = {
        {"CCCC", 7},
        {"CC(C)(C)C", 7},
        {"c1ccccc1", 7},
        {"CCCCCCCCC", 7},
        {"CCCCCCCCC", 5},
        {"OC(=O)C(F)(F)F", 7},
        {"CC(C)(C)c1ccc(cc1)S(=O)(=O)N", 7},
        {"C1CC2CCC1CC2", 7},
        {"C[N+](C)(C)CC(=O)[O-]", 7},
        {"CC(C)(C)C(C)(C)C(C)(C)C", 7},
        {"CC(C)(C)C(C)(C)C(C)(C)C", 6},
        {"CC(C)(C)C(C)(C)C(C)(C)C", 3},
    };
}

TEST(FingerprintTreeEnumeratorTest, HandsOverEveryTreeOnce)
{
    for (const Case& c : CASES)
    {
        SCOPED_TRACE(c.smiles);
        auto mol = molecule(c.smiles);
        MoleculeFingerprintTreeEnumerator trees;
        EXPECT_EQ(total(run(trees, *mol, c.maxVertices)), bruteForceTrees(*mol, c.maxVertices));
    }
}

TEST(FingerprintTreeEnumeratorTest, RunsAgainAsAFreshEnumerator)
{
    for (const Case& c : CASES)
    {
        SCOPED_TRACE(c.smiles);
        auto mol = molecule(c.smiles);
        MoleculeFingerprintTreeEnumerator fresh;
        const Tally expected = run(fresh, *mol, c.maxVertices);
        MoleculeFingerprintTreeEnumerator reused;
        run(reused, *mol, c.maxVertices);
        EXPECT_EQ(run(reused, *mol, c.maxVertices), expected);
    }
}

TEST(FingerprintTreeEnumeratorTest, RunsAfterACancelledRunAsAFreshEnumerator)
{
    const int pollsBeforeCancel[] = {0, 3};
    for (const Case& c : CASES)
        for (int polls : pollsBeforeCancel)
        {
            SCOPED_TRACE(std::string(c.smiles) + " after " + std::to_string(polls) + " polls");
            auto mol = molecule(c.smiles);
            MoleculeFingerprintTreeEnumerator fresh;
            const Tally expected = run(fresh, *mol, c.maxVertices);
            MoleculeFingerprintTreeEnumerator reused;
            CountdownHandler handler(polls);
            bool finished = true;
            const Tally partial = run(reused, *mol, c.maxVertices, &handler, &finished);
            EXPECT_FALSE(finished);
            EXPECT_LT(total(partial), total(expected));
            EXPECT_EQ(run(reused, *mol, c.maxVertices), expected);
        }
}
