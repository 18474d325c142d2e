// Molecule search speed of the core on stored targets: the first 10,000 drug-like molecules
// of the ZINC 50k file prepared as index records (compact forms with the shared dictionary),
// then matched one by one as an index scan does, for substructure, exact and similarity
// queries. Items are stored targets matched.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "base/array.h"
#include "bench_support.h"
#include "core_bench_config.h"
#include "pexal_context.h"
#include "zolta_context.h"
#include "zolta_core.h"

using namespace velmor;
using namespace zolta;

namespace
{
    constexpr size_t RECORDS = 10000;

    struct Session
    {
        Session() : context(1), pexal(context)
        {
            core.bound_context = &context;
            core.bound_pexal = &pexal;
            bench_support::configureCartridgeDefaults(core);
            core.setConfigInt("timeout", 0);
            _prepare();
        }

        void _prepare()
        {
            core.indexBegin();
            for (const std::string& smiles : bench_support::drugLikeSmiles())
            {
                if (records.size() >= RECORDS)
                    break;
                core.setIndexRecordData(static_cast<int>(records.size()), smiles.data(),
                                        static_cast<int>(smiles.size()));
                if (core.pexalIndexProcessSingleRecord() != 1)
                    continue;
                const char* cmf = nullptr;
                int length = 0;
                core.pexalIndexReadPreparedMolecule(nullptr, &cmf, &length, nullptr, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr, nullptr, nullptr);
                records.emplace_back(cmf, static_cast<size_t>(length));
                texts.push_back(smiles);
            }
            core.indexEnd();
        }

        ZoltaContext context;
        PexalContext pexal;
        ZoltaCore core;
        std::vector<std::string> records;
        std::vector<std::string> texts;
    };

    Session& session()
    {
        static Session instance;
        return instance;
    }

    // Matches every stored record against the query set up last; gives the matches found.
    int matchStored(benchmark::State& state, Session& s)
    {
        int64_t count = 0;
        int found = 0;
        for (auto _ : state)
        {
            for (const std::string& record : s.records)
                found += s.core.pexalMatchTargetBinary(record.data(), static_cast<int>(record.size()), nullptr, 0);
            count += static_cast<int64_t>(s.records.size());
        }
        benchmark::DoNotOptimize(found);
        state.SetItemsProcessed(count);
        return found;
    }

    void run(benchmark::State& state, const char* type, const char* query, const char* options)
    {
        Session& s = session();
        s.core.pexalSetupMatch(type, query, options);
        const int found = matchStored(state, s);
        state.counters["found"] = static_cast<double>(found) / static_cast<double>(state.iterations());
    }

    void BM_StoredSubstructureBenzene(benchmark::State& state)
    {
        run(state, "SUB", "c1ccccc1", "");
    }

    void BM_StoredSubstructureAmide(benchmark::State& state)
    {
        run(state, "SUB", "NC(=O)c1ccccc1", "");
    }

    void BM_StoredSmarts(benchmark::State& state)
    {
        run(state, "SMARTS", "[#7;R]~[#6](=O)", "");
    }

    void BM_StoredExact(benchmark::State& state)
    {
        run(state, "EXACT", session().texts[17].c_str(), "");
    }

    void BM_StoredSimilarity(benchmark::State& state)
    {
        Session& s = session();
        s.core.pexalSetupMatch("SIM", s.texts[17].c_str(), "");
        s.core.pexalSimilaritySetMinMaxBounds(0.5f, 1.0f);
        matchStored(state, s);
    }
}

BENCHMARK(BM_StoredSubstructureBenzene)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoredSubstructureAmide)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoredSmarts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoredExact)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StoredSimilarity)->Unit(benchmark::kMillisecond);
