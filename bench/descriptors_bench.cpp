// Gross formulas and molecular weights of the 50,000 drug-like molecules of the shared
// set, loaded once; the cartridge computes both for every record it indexes. Items are
// molecules.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench_support.h"
#include "descriptors/gross_formula.h"
#include "descriptors/molecule_mass.h"

using namespace velmor;

namespace
{
    std::vector<std::unique_ptr<Molecule>>& drugLikeSet()
    {
        static std::vector<std::unique_ptr<Molecule>> set = bench_support::loadDrugLikeSet([](Molecule&) {});
        return set;
    }

    // The gross array and its stored text, as the cartridge's indexer makes them.
    void BM_GrossFormula(benchmark::State& state)
    {
        auto& set = drugLikeSet();
        Array<int> gross;
        Array<char> text;
        size_t next = 0;
        for (auto _ : state)
        {
            Molecule& mol = *set[next];
            next = next + 1 == set.size() ? 0 : next + 1;
            MoleculeGrossFormula::collect(mol, gross);
            MoleculeGrossFormula::toString(gross, text, false);
            benchmark::DoNotOptimize(text.ptr());
        }
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_GrossFormula);

    void BM_MolecularWeight(benchmark::State& state)
    {
        auto& set = drugLikeSet();
        MoleculeMass mass;
        size_t next = 0;
        for (auto _ : state)
        {
            Molecule& mol = *set[next];
            next = next + 1 == set.size() ? 0 : next + 1;
            benchmark::DoNotOptimize(mass.molecularWeight(mol));
        }
        state.SetItemsProcessed(state.iterations());
    }
    BENCHMARK(BM_MolecularWeight);
}
