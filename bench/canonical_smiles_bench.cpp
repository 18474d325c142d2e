// Canonical SMILES of the shared drug-like set, one core: molecules per second; of
// unbranched carbon chains of growing length, atoms per second, whose times must grow
// about linearly with the length; and of stars, one carbon with n methyl branches, whose
// n equivalent leaves must not be explored one by one.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "base/null_output.h"
#include "bench_support.h"
#include "formats/canonical_smiles_saver.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    std::vector<std::unique_ptr<Molecule>>& molecules()
    {
        static std::vector<std::unique_ptr<Molecule>> set = bench_support::loadDrugLikeSet([](Molecule& mol) {
            mol.aromatize(AromaticityOptions());
            // Warm-up save: hydrogens restored once, as the cartridge's first save does.
            NullOutput discard;
            CanonicalSmilesSaver saver(discard);
            saver.saveMolecule(mol);
        });
        return set;
    }

    void BM_CanonicalSmiles(benchmark::State& state)
    {
        std::vector<std::unique_ptr<Molecule>>& set = molecules();
        std::string text;
        size_t next = 0;
        for (auto _ : state)
        {
            text.clear();
            NullOutput out;
            CanonicalSmilesSaver saver(out);
            saver.saveMolecule(*set[next]);
            next = (next + 1) % set.size();
        }
        state.SetItemsProcessed(state.iterations());
    }

    void BM_CanonicalSmilesOfChain(benchmark::State& state)
    {
        const int length = static_cast<int>(state.range(0));
        Molecule chain;
        for (int i = 0; i < length; i++)
            chain.addAtom(6);
        for (int i = 0; i + 1 < length; i++)
            chain.addBond(i, i + 1, 1);
        for (auto _ : state)
        {
            NullOutput out;
            CanonicalSmilesSaver saver(out);
            saver.saveMolecule(chain);
        }
        state.SetItemsProcessed(state.iterations() * length);
    }

    void BM_CanonicalSmilesOfStar(benchmark::State& state)
    {
        const int branches = static_cast<int>(state.range(0));
        Molecule star;
        const int centre = star.addAtom(6);
        for (int i = 0; i < branches; i++)
            star.addBond(centre, star.addAtom(6), 1);
        for (auto _ : state)
        {
            NullOutput out;
            CanonicalSmilesSaver saver(out);
            saver.saveMolecule(star);
        }
        state.SetItemsProcessed(state.iterations() * (branches + 1));
    }
}

BENCHMARK(BM_CanonicalSmiles)->MinTime(3.0);
BENCHMARK(BM_CanonicalSmilesOfChain)->Arg(10000)->Arg(40000)->Arg(160000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanonicalSmilesOfStar)->Arg(50)->Arg(100)->Arg(200)->Arg(400)->Unit(benchmark::kMillisecond);
