// Tautomer substructure search the way the cartridge runs it, without screening: queries
// kept as drawn (not aromatized), each drawn once with aromatic rings and once in Kekule
// form, against a fixed sample of aromatized drug-like targets. Items are query-target
// attempts (matcher built on the target, query set, find); the counters report hits, so
// the two forms can be compared both for cost and for rows.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "search/molecule_tautomer_matcher.h"
#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    const int TARGET_COUNT = 2000;

    // The same structures in the two ways a structure editor may write them.
    const char* const AROMATIC_QUERIES[] = {"c1ccc(cc1)-c1ccccc1", "Oc1ccccc1", "Oc1ccccn1", "Nc1ncccn1",
                                            "c1ccc2ccccc2c1",      "Cc1ccc(O)cc1"};
    const char* const KEKULE_QUERIES[] = {"C1=CC=C(C=C1)C1=CC=CC=C1", "OC1=CC=CC=C1", "OC1=NC=CC=C1",
                                          "NC1=NC=CC=N1",             "C1=CC=C2C=CC=CC2=C1", "CC1=CC=C(O)C=C1"};

    std::vector<std::unique_ptr<Molecule>>& targets()
    {
        static std::vector<std::unique_ptr<Molecule>> list;
        if (list.empty())
        {
            for (const std::string& smiles : bench_support::drugLikeSmiles(TARGET_COUNT))
            {
                try
                {
                    auto target = std::make_unique<Molecule>();
                    BufferScanner input(smiles.c_str());
                    SmilesLoader(input).loadMolecule(*target);
                    target->aromatize(AromaticityOptions());
                    list.push_back(std::move(target));
                }
                catch (const Exception&)
                {
                    continue;
                }
            }
        }
        return list;
    }

    template <size_t N>
    void runQueries(benchmark::State& state, const char* const (&texts)[N])
    {
        std::vector<std::unique_ptr<QueryMolecule>> queries;
        for (const char* text : texts)
        {
            auto query = std::make_unique<QueryMolecule>();
            BufferScanner input(text);
            SmilesLoader(input).loadQueryMolecule(*query);
            queries.push_back(std::move(query));
        }
        std::vector<std::unique_ptr<Molecule>>& sample = targets();

        long long attempts = 0;
        long long hits = 0;
        for (auto _ : state)
        {
            hits = 0;
            for (auto& query : queries)
                for (auto& target : sample)
                {
                    MoleculeTautomerMatcher matcher(*target, true);
                    matcher.setRules(0, false, false, TautomerMethod::RSMARTS, false);
                    matcher.setQuery(*query);
                    if (matcher.find())
                        hits++;
                    attempts++;
                }
        }
        state.SetItemsProcessed(attempts);
        state.counters["queries"] = static_cast<double>(queries.size());
        state.counters["targets"] = static_cast<double>(sample.size());
        state.counters["hits"] = static_cast<double>(hits);
    }

    void BM_TautomerAromaticQueries(benchmark::State& state)
    {
        runQueries(state, AROMATIC_QUERIES);
    }

    void BM_TautomerKekuleQueries(benchmark::State& state)
    {
        runQueries(state, KEKULE_QUERIES);
    }
}

BENCHMARK(BM_TautomerAromaticQueries)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_TautomerKekuleQueries)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
