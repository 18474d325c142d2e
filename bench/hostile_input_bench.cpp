// Hostile SMILES input, one core: the time to refuse or read it should grow linearly with
// its size (items per second stay flat across the sizes of one benchmark).

#include <benchmark/benchmark.h>

#include <string>

#include "base/buffer_scanner.h"
#include "base/exception.h"
#include "formats/molecule_auto_loader.h"
#include "formats/smiles_loader.h"
#include "molecule/molecule.h"
#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    std::string repeat(const std::string& text, int64_t times)
    {
        std::string out;
        out.reserve(text.size() * times);
        for (int64_t i = 0; i < times; i++)
            out += text;
        return out;
    }

    // R-group fragments nested as deep as the argument: refused at the nesting bound.
    void BM_NestedRGroupsThroughAutoLoader(benchmark::State& state)
    {
        const std::string text = repeat("C |RG:_R1={", state.range(0)) + "C" + repeat("}|", state.range(0));
        for (auto _ : state)
        {
            Molecule mol;
            MoleculeAutoLoader loader(text.c_str());
            try
            {
                loader.loadMolecule(mol);
            }
            catch (const Exception&)
            {
            }
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }
    BENCHMARK(BM_NestedRGroupsThroughAutoLoader)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

    // One R-group of many one-atom fragments (100,000 fragments: a megabyte of text).
    void BM_FlatRGroupFragments(benchmark::State& state)
    {
        const std::string text = "*C |$_R1;$,RG:_R1={C}" + repeat(",{C}", state.range(0) - 1) + "|";
        for (auto _ : state)
        {
            BufferScanner scanner(text.data(), static_cast<int>(text.size()));
            SmilesLoader loader(scanner);
            Molecule mol;
            loader.loadMolecule(mol);
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }
    BENCHMARK(BM_FlatRGroupFragments)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

    // One atom opens every ring with a bond symbol; each later atom closes one of them.
    void BM_ManyOpenRingsInAQuery(benchmark::State& state)
    {
        std::string text = "C";
        for (int64_t n = 1; n <= state.range(0); n++)
            text += "=%(" + std::to_string(n) + ")";
        text += "C";
        for (int64_t n = 1; n <= state.range(0); n++)
            text += "C=%(" + std::to_string(n) + ")";
        for (auto _ : state)
        {
            BufferScanner scanner(text.data(), static_cast<int>(text.size()));
            SmilesLoader loader(scanner);
            QueryMolecule query;
            loader.loadQueryMolecule(query);
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }
    BENCHMARK(BM_ManyOpenRingsInAQuery)->Arg(10000)->Arg(99999)->Unit(benchmark::kMillisecond);

    // A benzene ring continued by a run of aromatic phosphorus atoms, each of which may or
    // may not take a double bond: read with its hydrogens restored from its Kekule
    // structures. The run of aromatic carbon of the same length is the reference.
    void aromaticRun(benchmark::State& state, const char* atom)
    {
        const std::string text = "c1ccccc" + repeat(atom, state.range(0)) + "1";
        for (auto _ : state)
        {
            Molecule mol;
            MoleculeAutoLoader loader(text.c_str());
            loader.loadMolecule(mol);
            benchmark::DoNotOptimize(mol.vertexCount());
        }
        state.SetItemsProcessed(state.iterations() * state.range(0));
    }
    void BM_AromaticPhosphorusRing(benchmark::State& state)
    {
        aromaticRun(state, "p");
    }
    void BM_AromaticCarbonRing(benchmark::State& state)
    {
        aromaticRun(state, "c");
    }
    BENCHMARK(BM_AromaticPhosphorusRing)->Arg(1000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond);
    BENCHMARK(BM_AromaticCarbonRing)->Arg(1000)->Arg(16000)->Arg(64000)->Unit(benchmark::kMillisecond);
}
