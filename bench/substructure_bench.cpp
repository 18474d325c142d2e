// Substructure search the way the cartridge runs it, without screening: every query of a
// ZINC query set against a fixed sample of drug-like targets. Each query is aromatized,
// ordered by its neighbourhood counts and rebuilt in that order; each target is aromatized
// and has its counts computed once. Items are query-target attempts (matcher built, query
// set, find); the counters report hits and the slowest single pair.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "search/molecule_neighbourhood_counters.h"
#include "search/molecule_substructure_matcher.h"
#include "search/query_molecule.h"

using namespace velmor;

namespace
{
    // Counts the targets kept, not the lines read; a file that ends earlier gives a smaller
    // sample.
    const int TARGET_COUNT = 1000;

    // The counters describe the atoms of this very molecule, in its final order, so a change to
    // the molecule calls for calculating them again. The pointer keeps the molecule at one address
    // while the vector grows and moves its elements.
    struct Query
    {
        std::unique_ptr<QueryMolecule> molecule;
        MoleculeAtomNeighbourhoodCounters counters;
    };

    struct Target
    {
        std::unique_ptr<Molecule> molecule;
        MoleculeAtomNeighbourhoodCounters counters;
    };

    std::vector<Query> loadQueries(const char* name)
    {
        std::vector<Query> queries;
        FileScanner file("%s", bench_support::sharedData(name).c_str());
        Array<char> line;
        while (!file.isEOF())
        {
            file.readLine(line, true);
            const std::string smiles = bench_support::querySmiles(line.ptr());
            // A line that yields no SMILES is passed over before any loader is built.
            if (smiles.empty())
                continue;
            try
            {
                QueryMolecule loaded;
                BufferScanner input(smiles.c_str());
                SmilesLoader loader(input);
                loader.loadQueryMolecule(loaded);
                // The steps depend on each other: the counts are taken from the aromatized query,
                // the order comes from those counts, and the rebuilt molecule comes from the
                // order.
                loaded.aromatize(AromaticityOptions());
                MoleculeAtomNeighbourhoodCounters counters;
                counters.calculate(loaded);
                Array<int> order;
                counters.makeTranspositionForSubstructure(loaded, order);
                Query query;
                query.molecule = std::make_unique<QueryMolecule>();
                query.molecule->makeSubmolecule(loaded, order, nullptr);
                // Calculated afresh, because the earlier counts follow the atom numbering of the
                // loaded molecule and the rebuilt one is numbered by the order array.
                query.counters.calculate(*query.molecule);
                queries.push_back(std::move(query));
            }
            catch (const Exception&)
            {
                // A query that fails at any step is left out whole, since it is appended only at
                // the end; the "queries" counter shows how many remained.
                continue;
            }
        }
        return queries;
    }

    // Filled on the first call and shared by both benchmarks, so the fragment and lead queries
    // meet the same targets.
    std::vector<Target>& targets()
    {
        static std::vector<Target> list;
        if (list.empty())
        {
            FileScanner file("%s", bench_support::sharedData("znp.50k.smi.gz").c_str());
            GZipScanner scanner(file);
            Array<char> line;
            // The limit tests the list's size, so failing lines do not use up places: with 12
            // failures among them, 1,012 lines are read to reach 1,000 targets.
            while (!scanner.isEOF() && static_cast<int>(list.size()) < TARGET_COUNT)
            {
                scanner.readLine(line, true);
                const std::string smiles = bench_support::querySmiles(line.ptr());
                try
                {
                    Target target;
                    target.molecule = std::make_unique<Molecule>();
                    BufferScanner input(smiles.c_str());
                    SmilesLoader loader(input);
                    loader.loadMolecule(*target.molecule);
                    target.molecule->aromatize(AromaticityOptions());
                    target.counters.calculate(*target.molecule);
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

    void runSet(benchmark::State& state, const char* name)
    {
        static std::vector<Query> frags;
        static std::vector<Query> leads;
        // Each set has its own static vector, chosen by the file name. A name without "frags"
        // lands in the leads vector, so a third set needs a vector of its own, or it would run on
        // lead queries already loaded.
        std::vector<Query>& queries = std::string(name).find("frags") != std::string::npos ? frags : leads;
        if (queries.empty())
            queries = loadQueries(name);
        std::vector<Target>& sample = targets();
        MoleculeSubstructureMatcher::FragmentMatchCache cache;

        long long attempts = 0;
        long long hits = 0;
        double slowest = 0;
        for (auto _ : state)
        {
            // Hits start again with each iteration while attempts add up: two passes over 500
            // queries and 1,000 targets give 1,000,000 attempts, but the hits of one pass.
            hits = 0;
            for (Query& query : queries)
                for (Target& target : sample)
                {
                    const auto start = std::chrono::steady_clock::now();
                    // One cache object serves the whole run, but it is emptied for each pair, so
                    // no pair gains from matches stored by another. The clearing counts toward the
                    // pair's time.
                    cache.clear();
                    MoleculeSubstructureMatcher matcher(*target.molecule);
                    matcher.fragmentMatchCache = &cache;
                    // Both counters are passed by address and must belong to the same query and
                    // target the matcher works on; the static vectors keep them alive beyond it.
                    matcher.setNeiCounters(&query.counters, &target.counters);
                    matcher.setQuery(*query.molecule);
                    if (matcher.find())
                        hits++;
                    const double seconds =
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                    if (seconds > slowest)
                        slowest = seconds;
                    attempts++;
                }
        }
        state.SetItemsProcessed(attempts);
        // kIsRate makes the library divide the total by the elapsed time when it reports.
        state.counters["attempts_per_s"] = benchmark::Counter(static_cast<double>(attempts), benchmark::Counter::kIsRate);
        state.counters["queries"] = static_cast<double>(queries.size());
        state.counters["targets"] = static_cast<double>(sample.size());
        state.counters["hits"] = static_cast<double>(hits);
        state.counters["slowest_pair_ms"] = slowest * 1000;
    }

    void BM_SubstructureFragmentQueries(benchmark::State& state)
    {
        runSet(state, "zinc.frags.500.q.smi");
    }

    void BM_SubstructureLeadQueries(benchmark::State& state)
    {
        runSet(state, "zinc.leads.500.q.smi");
    }
}

// One iteration is already a full pass over every pair, 500,000 searches for 500 queries and 1,000
// targets, so the library is kept from repeating it.
BENCHMARK(BM_SubstructureFragmentQueries)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_SubstructureLeadQueries)->Unit(benchmark::kMillisecond)->Iterations(1);
