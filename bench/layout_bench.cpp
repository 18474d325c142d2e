// 2D layout of molecules loaded from SMILES (no coordinates): layouts per second over
// nci-5k and znp.50k (loaded once, outside the timed loops; each run keeps one memo of ring
// drawings, as a caller that lays out a whole set does), and the drawing quality of
// nci-5k and znp.50k reported as counters (shares of molecules with atoms closer than 0.4
// bonds, with crossing bonds, with a bond length outside 0.95-1.05), for the simple and
// the smart layout; the smart quality is also reported for the molecules with a ring of
// ten or more atoms, and the smart layout's speed for those with a ring of twelve or more.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../tests/layout/layout_metrics.h"
#include "bench_support.h"
#include "layout/molecule_layout.h"
#include "layout/ring_drawing_memo.h"

using namespace velmor;

namespace
{
    std::vector<std::unique_ptr<Molecule>> loadNci()
    {
        std::vector<std::unique_ptr<Molecule>> set;
        std::ifstream in(bench_support::sharedData("nci-5k.smi"));
        std::string line;
        while (std::getline(in, line))
        {
            const size_t blank = line.find_first_of(" \t");
            if (blank != std::string::npos)
                line.resize(blank);
            auto mol = std::make_unique<Molecule>();
            try
            {
                BufferScanner scanner(line.c_str());
                SmilesLoader loader(scanner);
                loader.loadMolecule(*mol);
            }
            catch (const Exception&)
            {
                continue;
            }
            set.push_back(std::move(mol));
        }
        return set;
    }

    const std::vector<std::unique_ptr<Molecule>>& nci()
    {
        static const std::vector<std::unique_ptr<Molecule>> set = loadNci();
        return set;
    }

    // drawings: the run's, as a caller that lays out a whole set keeps one.
    void layOut(Molecule& mol, bool smart, RingDrawingMemo& drawings)
    {
        MoleculeLayout layout(mol, smart);
        layout.ring_drawings = &drawings;
        layout.make();
    }

    const std::vector<std::unique_ptr<Molecule>>& drugLike()
    {
        static const std::vector<std::unique_ptr<Molecule>> set = bench_support::loadDrugLikeSet([](Molecule&) {});
        return set;
    }

    bool hasRingOf(Molecule& mol, int atoms)
    {
        for (int i = 0; i < mol.sssrCount(); i++)
            if (mol.sssrVertices(i).size() >= atoms)
                return true;
        return false;
    }

    bool hasMacrocycle(Molecule& mol)
    {
        return hasRingOf(mol, 10);
    }

    std::vector<Molecule*> macrocycles(const std::vector<std::unique_ptr<Molecule>>& set)
    {
        std::vector<Molecule*> out;
        for (const auto& m : set)
            if (hasMacrocycle(*m))
                out.push_back(m.get());
        return out;
    }

    template <typename Set>
    void reportQuality(benchmark::State& state, const Set& set, bool smart = false)
    {
        int close = 0, crossing = 0, lengths = 0, failed = 0, total = 0;
        RingDrawingMemo drawings;
        for (auto _ : state)
        {
            close = crossing = lengths = failed = total = 0;
            for (const auto& m : set)
            {
                total++;
                try
                {
                    layOut(*m, smart, drawings);
                }
                catch (const Exception&)
                {
                    failed++;
                    continue;
                }
                if (layout_metrics::hasCloseAtoms(*m, 0.4f, true))
                    close++;
                if (layout_metrics::hasCrossingBonds(*m))
                    crossing++;
                if (!layout_metrics::bondLengthsWithin(*m, 0.95f, 1.05f))
                    lengths++;
            }
        }
        state.counters["molecules"] = total;
        state.counters["failed"] = failed;
        state.counters["close_pct"] = 100.0 * close / total;
        state.counters["crossing_pct"] = 100.0 * crossing / total;
        state.counters["length_pct"] = 100.0 * lengths / total;
    }
}

static void BM_LayoutNci5k(benchmark::State& state)
{
    const auto& set = nci();
    RingDrawingMemo drawings;
    for (auto _ : state)
        for (const auto& m : set)
            layOut(*m, false, drawings);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(set.size()));
}
BENCHMARK(BM_LayoutNci5k)->Unit(benchmark::kMillisecond);

static void BM_LayoutZnp50k(benchmark::State& state)
{
    const auto& set = drugLike();
    RingDrawingMemo drawings;
    for (auto _ : state)
        for (const auto& m : set)
            layOut(*m, false, drawings);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(set.size()));
}
BENCHMARK(BM_LayoutZnp50k)->Unit(benchmark::kMillisecond);

static void BM_LayoutQualityNci5k(benchmark::State& state)
{
    reportQuality(state, nci());
}
BENCHMARK(BM_LayoutQualityNci5k)->Unit(benchmark::kMillisecond)->Iterations(1);

static void BM_LayoutQualityZnp50k(benchmark::State& state)
{
    reportQuality(state, drugLike());
}
BENCHMARK(BM_LayoutQualityZnp50k)->Unit(benchmark::kMillisecond)->Iterations(1);

static void BM_SmartLayoutNci5k(benchmark::State& state)
{
    const auto& set = nci();
    RingDrawingMemo drawings;
    for (auto _ : state)
        for (const auto& m : set)
            layOut(*m, true, drawings);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(set.size()));
}
BENCHMARK(BM_SmartLayoutNci5k)->Unit(benchmark::kMillisecond);

static void BM_SmartLayoutZnp50k(benchmark::State& state)
{
    const auto& set = drugLike();
    RingDrawingMemo drawings;
    for (auto _ : state)
        for (const auto& m : set)
            layOut(*m, true, drawings);
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(set.size()));
}
BENCHMARK(BM_SmartLayoutZnp50k)->Unit(benchmark::kMillisecond);

// The molecules of znp.50k whose largest ring has twelve or more atoms: about half a
// percent of the set, whose lattice drawings take a large share of the smart layout's
// time. Each pass keeps its own memo, so every pass draws their rings anew.
static void BM_SmartLayoutZnp50kLargeRings(benchmark::State& state)
{
    std::vector<Molecule*> set;
    for (const auto& m : drugLike())
        if (hasRingOf(*m, 12))
            set.push_back(m.get());
    for (auto _ : state)
    {
        RingDrawingMemo drawings;
        for (Molecule* m : set)
            layOut(*m, true, drawings);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(set.size()));
}
BENCHMARK(BM_SmartLayoutZnp50kLargeRings)->Unit(benchmark::kMillisecond);

static void BM_SmartLayoutQualityNci5k(benchmark::State& state)
{
    reportQuality(state, nci(), true);
}
BENCHMARK(BM_SmartLayoutQualityNci5k)->Unit(benchmark::kMillisecond)->Iterations(1);

static void BM_SmartLayoutQualityZnp50k(benchmark::State& state)
{
    reportQuality(state, drugLike(), true);
}
BENCHMARK(BM_SmartLayoutQualityZnp50k)->Unit(benchmark::kMillisecond)->Iterations(1);

static void BM_SmartLayoutQualityMacrocycles(benchmark::State& state)
{
    std::vector<Molecule*> set = macrocycles(nci());
    const std::vector<Molecule*> more = macrocycles(drugLike());
    set.insert(set.end(), more.begin(), more.end());
    reportQuality(state, set, true);
}
BENCHMARK(BM_SmartLayoutQualityMacrocycles)->Unit(benchmark::kMillisecond)->Iterations(1);

static void BM_SimpleLayoutQualityMacrocycles(benchmark::State& state)
{
    std::vector<Molecule*> set = macrocycles(nci());
    const std::vector<Molecule*> more = macrocycles(drugLike());
    set.insert(set.end(), more.begin(), more.end());
    reportQuality(state, set, false);
}
BENCHMARK(BM_SimpleLayoutQualityMacrocycles)->Unit(benchmark::kMillisecond)->Iterations(1);
