// Exact matching speed on drug-like molecules (the ZINC 50k file), one core: every molecule
// against a randomly renumbered copy of itself, with the exact matcher under ALL and with
// the tautomer matcher in exact mode. The copies are made before timing.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "bench_support.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"
#include "search/molecule_exact_matcher.h"
#include "search/molecule_tautomer_matcher.h"

using namespace velmor;

namespace
{
    // Owns both molecules, so the references given to the matchers stay valid as long as the set
    // lives.
    struct Pair
    {
        std::unique_ptr<Molecule> molecule;
        std::unique_ptr<Molecule> copy;
    };

    // Prepared once, on the first call. Molecules are aromatized before they are copied, so both
    // sides of a pair carry the same aromatic bonds and the matchers have nothing to convert.
    const std::vector<Pair>& pairs()
    {
        static std::vector<Pair> set = [] {
            std::vector<std::unique_ptr<Molecule>> molecules = bench_support::loadDrugLikeSet([](Molecule& mol) {
                AromaticityOptions options;
                mol.aromatize(options);
            });
            // The fixed seed repeats the same renumbering from run to run of one build.
            std::mt19937 random(50000);
            std::vector<Pair> result;
            for (auto& mol : molecules)
            {
                Array<int> vertices;
                for (int v = mol->vertexBegin(); v != mol->vertexEnd(); v = mol->vertexNext(v))
                    vertices.push(v);
                std::shuffle(vertices.ptr(), vertices.ptr() + vertices.size(), random);
                auto copy = std::make_unique<Molecule>();
                // The list names all vertices of the molecule in shuffled order, so the copy is
                // the whole molecule and differs in its numbering.
                copy->makeSubmolecule(*mol, vertices, nullptr);
                // The original is moved into the pair last, since the copy is made from it.
                result.push_back(Pair{std::move(mol), std::move(copy)});
            }
            return result;
        }();
        return set;
    }

    // One iteration matches the whole set. The matcher is built anew for each pair, so its setup
    // counts in the time.
    void BM_ExactMatchRenumberedCopy(benchmark::State& state)
    {
        const auto& set = pairs();
        int64_t count = 0;
        int64_t found = 0;
        for (auto _ : state)
        {
            for (const Pair& pair : set)
            {
                MoleculeExactMatcher matcher(*pair.molecule, *pair.copy);
                matcher.conditionFlags = MoleculeExactMatcher::CONDITION_ALL;
                found += matcher.find() ? 1 : 0;
            }
            count += static_cast<int64_t>(set.size());
        }
        benchmark::DoNotOptimize(found);
        // Both totals grow over all iterations, so this is the share of pairs matched: 1 means
        // that each molecule was recognized in its copy, and a lower value shows that the timing
        // includes failed matches.
        state.counters["found"] = static_cast<double>(found) / static_cast<double>(count);
        state.SetItemsProcessed(count);
    }
    BENCHMARK(BM_ExactMatchRenumberedCopy)->Unit(benchmark::kMillisecond);

    void BM_TautomerExactMatchRenumberedCopy(benchmark::State& state)
    {
        const auto& set = pairs();
        int64_t count = 0;
        int64_t found = 0;
        for (auto _ : state)
        {
            for (const Pair& pair : set)
            {
                // The copy is the target and the original the query; the query has to be set
                // before find().
                MoleculeTautomerMatcher matcher(*pair.copy, false);
                matcher.setQuery(*pair.molecule);
                found += matcher.find() ? 1 : 0;
            }
            count += static_cast<int64_t>(set.size());
        }
        benchmark::DoNotOptimize(found);
        state.counters["found"] = static_cast<double>(found) / static_cast<double>(count);
        state.SetItemsProcessed(count);
    }
    BENCHMARK(BM_TautomerExactMatchRenumberedCopy)->Unit(benchmark::kMillisecond);
}
