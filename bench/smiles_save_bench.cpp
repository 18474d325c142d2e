// SMILES writing of large ring-rich molecules, atoms per second: ladders (two chains joined
// at every position) through the plain and the canonical writer, and a fused six-ring chain
// through the plain writer. Times must grow about linearly with the atom count.
#include <benchmark/benchmark.h>

#include "base/null_output.h"
#include "formats/canonical_smiles_saver.h"
#include "formats/smiles_saver.h"
#include "molecule/aromaticity_options.h"
#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    // Two chains of atoms / 2 carbons, joined at every step-th position.
    void buildLadder(Molecule& mol, int atoms, int step)
    {
        const int n = atoms / 2;
        for (int i = 0; i < 2 * n; i++)
            mol.addAtom(6);
        for (int i = 0; i + 1 < n; i++)
        {
            mol.addBond(2 * i, 2 * i + 2, 1);
            mol.addBond(2 * i + 1, 2 * i + 3, 1);
        }
        for (int i = 0; i < n; i += step)
            mol.addBond(2 * i, 2 * i + 1, 1);
    }

    void BM_SmilesOfLadder(benchmark::State& state)
    {
        const int atoms = static_cast<int>(state.range(0));
        Molecule mol;
        buildLadder(mol, atoms, 1);
        for (auto _ : state)
        {
            NullOutput out;
            SmilesSaver saver(out);
            saver.saveMolecule(mol);
        }
        state.SetItemsProcessed(state.iterations() * atoms);
    }

    void BM_SmilesOfFusedRings(benchmark::State& state)
    {
        const int atoms = static_cast<int>(state.range(0));
        Molecule mol;
        buildLadder(mol, atoms, 2);
        for (auto _ : state)
        {
            NullOutput out;
            SmilesSaver saver(out);
            saver.saveMolecule(mol);
        }
        state.SetItemsProcessed(state.iterations() * atoms);
    }

    void BM_CanonicalSmilesOfLadder(benchmark::State& state)
    {
        const int atoms = static_cast<int>(state.range(0));
        Molecule mol;
        buildLadder(mol, atoms, 1);
        mol.aromatize(AromaticityOptions());
        for (auto _ : state)
        {
            NullOutput out;
            CanonicalSmilesSaver saver(out);
            saver.saveMolecule(mol);
        }
        state.SetItemsProcessed(state.iterations() * atoms);
    }
}

BENCHMARK(BM_SmilesOfLadder)->Arg(10000)->Arg(40000)->Arg(160000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SmilesOfFusedRings)->Arg(10000)->Arg(40000)->Arg(160000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CanonicalSmilesOfLadder)->Arg(10000)->Arg(40000)->Arg(160000)->Unit(benchmark::kMillisecond);
