// Molecule building, cloning and implicit hydrogens of every atom on a 30-atom drug-like
// chain with rings (two cyclohexanes, hetero atoms, a carbonyl and a charged amine).
// Items are atoms processed.
#include <benchmark/benchmark.h>

#include "molecule/molecule.h"

using namespace velmor;

namespace
{
    void buildMolecule(Molecule& mol)
    {
        // Chain of 18 atoms, every fourth a hetero atom.
        const int chainElements[] = {6, 6, 7, 6, 6, 8, 6, 6, 6, 7, 6, 6, 8, 6, 6, 6, 16, 6};
        int previous = -1;
        int chain[18];
        for (int i = 0; i < 18; i++)
        {
            chain[i] = mol.addAtom(chainElements[i]);
            if (previous >= 0)
                mol.addBond(previous, chain[i], 1);
            previous = chain[i];
        }
        // Two six-membered rings hanging off the chain.
        for (int r = 0; r < 2; r++)
        {
            const int anchor = chain[r == 0 ? 4 : 14];
            int first = -1, last = anchor;
            for (int k = 0; k < 6; k++)
            {
                const int atom = mol.addAtom(6);
                if (first < 0)
                    first = atom;
                mol.addBond(last, atom, 1);
                last = atom;
            }
            mol.addBond(last, first, 1);
        }
        const int carbonyl = mol.addAtom(8);
        mol.addBond(chain[7], carbonyl, 2);
        mol.setAtomCharge(chain[9], 1);
    }

    void BM_BuildMolecule(benchmark::State& state)
    {
        for (auto _ : state)
        {
            Molecule mol;
            buildMolecule(mol);
            benchmark::DoNotOptimize(mol.vertexCount());
        }
        state.SetItemsProcessed(state.iterations() * 31);
    }
    BENCHMARK(BM_BuildMolecule);

    void BM_CloneMolecule(benchmark::State& state)
    {
        Molecule source;
        buildMolecule(source);
        for (auto _ : state)
        {
            Molecule copy;
            copy.clone(source, nullptr, nullptr);
            benchmark::DoNotOptimize(copy.vertexCount());
        }
        state.SetItemsProcessed(state.iterations() * source.vertexCount());
    }
    BENCHMARK(BM_CloneMolecule);

    // Every round starts from forgotten hydrogen counts, so each atom is computed once.
    void BM_ImplicitHydrogensAllAtoms(benchmark::State& state)
    {
        Molecule mol;
        buildMolecule(mol);
        for (auto _ : state)
        {
            mol.invalidateHCounters();
            int total = 0;
            for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
                total += mol.getImplicitH(i);
            benchmark::DoNotOptimize(total);
        }
        state.SetItemsProcessed(state.iterations() * mol.vertexCount());
    }
    BENCHMARK(BM_ImplicitHydrogensAllAtoms);

    // Cached reads: what writers and matchers see after the first pass.
    void BM_ImplicitHydrogensCached(benchmark::State& state)
    {
        Molecule mol;
        buildMolecule(mol);
        for (auto _ : state)
        {
            int total = 0;
            for (int i = mol.vertexBegin(); i != mol.vertexEnd(); i = mol.vertexNext(i))
                total += mol.getImplicitH(i);
            benchmark::DoNotOptimize(total);
        }
        state.SetItemsProcessed(state.iterations() * mol.vertexCount());
    }
    BENCHMARK(BM_ImplicitHydrogensCached);
}
