// Aromaticity perception and canonical atom order of a few thousand generated drug-like
// molecules: random chains of ring blocks (benzene, pyridine, thiophene, pyrrole,
// naphthalene, cyclohexane, piperidine) joined by short linkers with O, N and C=O
// substituents. Items are molecules.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "molecule/molecule_automorphism_search.h"
#include "../tests/molecule/mini_smiles.h"

using namespace velmor;

namespace
{
    // Times three operations over one shared molecule list, taking a single molecule per iteration
    // and wrapping to the start at the end. The first benchmark to ask for the list builds it by
    // joining ring and linker texts and parsing the result; later ones reuse it. Aromatization
    // runs on a clone so that the list keeps its parsed form, and a clone-only run measures that
    // overhead so it can be subtracted. Canonical ordering works on the list entries directly.
    const int MOLECULE_COUNT = 3000;

    // Each block opens with the atom the previous linker bonds to; '%d' style ring numbers
    // are made unique per block.
    const char* const blocks[] = {
        "C1=CC=C(C=C1)", "C1=CC=NC(=C1)", "C1=CSC(=C1)", "C1=CC(=C[NH]1)", "C1=CC=C2C=CC=CC2=C1",
        "C1CCC(CC1)",    "C1CCN(CC1)",
    };
    const char* const linkers[] = {"C", "CC", "O", "N", "C(=O)N", "CC(C)", "C(=O)", "CN(C)"};

    std::string ringBlock(const char* block, int ringBase)
    {
        // Renumber ring closures 1 and 2 to %nn so blocks never share a number.
        std::string out;
        for (const char* p = block; *p != 0; p++)
        {
            if (*p == '1' || *p == '2')
            {
                // With ringBase 12 the digit 1 becomes 13 and is written as %13. The form takes
                // exactly two digits, so the number must stay between 10 and 99; the bases passed
                // in run from 10 to 16, which makes 18 the highest.
                const int number = ringBase + (*p - '0');
                out += "%";
                out += static_cast<char>('0' + number / 10);
                out += static_cast<char>('0' + number % 10);
            }
            else
                out += *p;
        }
        return out;
    }

    std::vector<std::unique_ptr<Molecule>>& molecules()
    {
        static std::vector<std::unique_ptr<Molecule>> list;
        if (list.empty())
        {
            // The fixed seed and the plain modulo draws, in place of standard distributions, give
            // the same texts with every standard library. Adding or reordering a draw changes the
            // molecules after it.
            std::mt19937 random(20261215);
            for (int m = 0; m < MOLECULE_COUNT; m++)
            {
                const int blockCount = 1 + static_cast<int>(random() % 4);
                std::string text;
                for (int b = 0; b < blockCount; b++)
                {
                    if (b > 0)
                        text += linkers[random() % (sizeof(linkers) / sizeof(linkers[0]))];
                    text += ringBlock(blocks[random() % (sizeof(blocks) / sizeof(blocks[0]))], 10 + 2 * b);
                }
                if (random() % 2 == 0)
                    text += "C(=O)O";
                auto mol = std::make_unique<Molecule>();
                test::readMiniSmiles(text.c_str(), *mol);
                list.push_back(std::move(mol));
            }
        }
        return list;
    }

    void BM_Aromatize(benchmark::State& state)
    {
        // Fetching the list before the timed loop keeps generation and parsing out of the result.
        auto& list = molecules();
        AromaticityOptions options;
        options.method = static_cast<int>(state.range(0));
        size_t i = 0;
        for (auto _ : state)
        {
            Molecule copy;
            copy.clone(*list[i], nullptr, nullptr);
            benchmark::DoNotOptimize(copy.aromatize(options));
            i = (i + 1) % list.size();
        }
        state.SetItemsProcessed(state.iterations());
    }

    void BM_CloneOnly(benchmark::State& state)
    {
        auto& list = molecules();
        size_t i = 0;
        for (auto _ : state)
        {
            Molecule copy;
            copy.clone(*list[i], nullptr, nullptr);
            benchmark::DoNotOptimize(copy.vertexCount());
            i = (i + 1) % list.size();
        }
        state.SetItemsProcessed(state.iterations());
    }

    void BM_CanonicalOrder(benchmark::State& state)
    {
        auto& list = molecules();
        size_t i = 0;
        Array<int> order;
        for (auto _ : state)
        {
            // The flag has to be set before process, and the order is read after it. A new search
            // per iteration carries no state from one molecule to the next, while the order array
            // is reused.
            MoleculeAutomorphismSearch search;
            search.want_canonical_order = true;
            search.process(*list[i]);
            search.getCanonicalOrder(order);
            benchmark::DoNotOptimize(order.size());
            i = (i + 1) % list.size();
        }
        state.SetItemsProcessed(state.iterations());
    }
}

BENCHMARK(BM_CloneOnly);
BENCHMARK(BM_Aromatize)->Arg(0)->Arg(1);
BENCHMARK(BM_CanonicalOrder);
